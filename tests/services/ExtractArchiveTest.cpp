/*
 * Unpacks zip archives into temporary folders and checks what lands on disk, what the user is
 * shown and what a failure leaves behind. Archives come from Info-ZIP through zipOf, or entry by
 * entry from MakeZip where names, links, file types or order matter; ExtractArchive then runs on
 * them. The fixture's hooks collect error messages and cursor changes, and a test that passes its
 * own ArchiveExtractor can also set workers, pacer and kept files and read the last error. Tests
 * of refused archives, failed writes and stops share one rule: the archive lands as a whole or
 * leaves nothing of its own.
 */
#include "ExtractArchive.h"

#include "ArchiveExtractor.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "ServiceHooks.h"
#include "TempWorkspace.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <thread>

namespace {

// Holds the temporary folder and what the hooks recorded. Tests that loop over cases must clear
// shown, and cursor where they check it, because both only grow.
class ExtractArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceHooks().ShowError = [this](const QString& message) { shown << message; };
        ServiceHooks().SetBusyCursor = [this](bool busy) { cursor << busy; };
    }
    // The hooks capture this fixture, so they are reset before it is destroyed.
    void TearDown() override { ServiceHooks() = {}; }

    QString path(const QString& relative) const { return ws.file(relative); }
    // An archive made by Info-ZIP from these files.
    QString zipOf(const QList<std::pair<QString, QByteArray>>& files,
                  const QString& password = {}) {
        // The counter gives each call its own tree and archive, tree2 and archive2.zip for the
        // second, so files of an earlier call do not end up in a later archive.
        const QString tree = path(QStringLiteral("tree%1").arg(++trees));
        for (const auto& [name, bytes] : files)
            WriteFileBytes(tree + u'/' + name, bytes);
        const QString zip = path(QStringLiteral("archive%1.zip").arg(trees));
        ZipFolder(tree, zip, password);
        return zip;
    }

    TempWorkspace ws;
    QStringList shown;
    QList<bool> cursor;
    int trees = 0;
};

// Exactly one change to busy and one back. Failing runs are held to the same pair, otherwise the
// cursor would stay busy after an error.
const QList<bool> BusyThenDefault{true, false};

// What is in `folder`, hidden names included: an archive that fails leaves
// nothing of its own, not even a staged name.
QStringList Left(const QString& folder) {
    // A folder that does not exist also gives an empty list, so this holds whether a failed run
    // removed the folder, kept it empty or never made it.
    return QDir(folder).entryList(
        QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// A host that stops the extraction once `stopWhen` holds, and notes where it
// was paced and from which threads.
class StoppingPacer : public RunPacer {
public:
    explicit StoppingPacer(std::function<bool()> stopWhen) : stopWhen_(std::move(stopWhen)) {}
    // Notes the call before asking whether to stop, so the call that throws is recorded too. The
    // exception is the stop itself: it leaves through the extraction that called Pace.
    void Pace(PacePoint point) override {
        // Once true it stays true, so a single call from a foreign thread is enough to show.
        otherThread = otherThread || std::this_thread::get_id() != caller_;
        points.insert(point);
        if (stopWhen_())
            throw OperationAborted();
    }
    bool otherThread = false;
    std::set<PacePoint> points;

private:
    std::function<bool()> stopWhen_;
    // Taken when the pacer is built, which therefore has to happen on the thread that calls
    // ExtractArchive.
    std::thread::id caller_ = std::this_thread::get_id();
};

// A repeatable pattern that can be built again for comparing. The step of 7 runs through all 256
// values, and the shift adds one every 512 bytes so that neighbouring blocks differ: seed 3 gives
// 3, 10, 17 at the start and 4 at byte 512. A block written twice or in the wrong place is
// therefore likely to show.
QByteArray Bytes(int size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7 + (i >> 9));
    return b;
}

TEST_F(ExtractArchiveTest, UnpacksNestedFoldersIntoANewFolderChain) {
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("d.txt"), "top"},
        {QStringLiteral("a/b/c.txt"), "nested"},
        {QStringLiteral("e/f/g/h.bin"), Bytes(300000, 3)},
    };
    const QString zip = zipOf(files);
    // None of x, y and dest exists yet. The closing slash lets the checks join dest and a name
    // directly.
    const QString dest = path(QStringLiteral("x/y/dest/"));

    EXPECT_TRUE(ExtractArchive(zip, dest, {}, nullptr));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadFileBytes(dest + name), bytes) << name.toStdString();
    EXPECT_EQ(cursor, BusyThenDefault);
    EXPECT_EQ(shown, QStringList());
}

TEST_F(ExtractArchiveTest, ReplacesExistingFilesWithAGivenComponent) {
    const QString zip = zipOf({{QStringLiteral("a/b/c.txt"), "new"}});
    const QString dest = path(QStringLiteral("dest"));
    // Longer than the new content, so a file overwritten without being cut to length would keep
    // the old end and fail the comparison.
    WriteFileBytes(dest + QStringLiteral("/a/b/c.txt"), "an older and longer content");
    WriteFileBytes(dest + QStringLiteral("/keep.txt"), "not in the archive");
    ArchiveExtractor component;

    // The second round meets the files of the first and reuses the same component, so state left
    // over from one run must not disturb the next.
    for (int call = 0; call < 2; ++call)
        EXPECT_TRUE(ExtractArchive(zip, dest, {}, &component));
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("/a/b/c.txt")), "new");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("/keep.txt")), "not in the archive");
    EXPECT_EQ(component.ExtrBaseDir, dest);
}

TEST_F(ExtractArchiveTest, MissingArchiveCreatesNothing) {
    const QString dest = path(QStringLiteral("never/made"));

    EXPECT_FALSE(ExtractArchive(path(QStringLiteral("absent.zip")), dest, {}, nullptr));
    // Looks at the parent and not just at dest, since making the folder chain before opening the
    // archive would leave it behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("never"))));
    EXPECT_EQ(cursor, BusyThenDefault);
    // A missing archive returns false without a message, unlike a damaged one, but the cursor
    // still goes to busy and back.
    EXPECT_EQ(shown, QStringList());
}

TEST_F(ExtractArchiveTest, EncryptedArchiveNeedsItsPassword) {
    const QString zip = zipOf({{QStringLiteral("secret.txt"), "inside"}}, QStringLiteral("pw"));
    const QString dest = path(QStringLiteral("dest/"));

    // The two failing attempts come first and share the folder with the good one, so the check
    // between them and the success sees only what they left.
    EXPECT_FALSE(ExtractArchive(zip, dest, {}, nullptr));
    EXPECT_FALSE(ExtractArchive(zip, dest, QStringLiteral("wrong"), nullptr));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("secret.txt")));
    EXPECT_TRUE(ExtractArchive(zip, dest, QStringLiteral("pw"), nullptr));
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("secret.txt")), "inside");
}

TEST_F(ExtractArchiveTest, DamagedArchivesFail) {
    const QByteArray good = ReadFileBytes(zipOf({{QStringLiteral("big.bin"), Bytes(400000, 9)}}));
    QByteArray flipped = good;
    // XOR with a value other than zero always changes the byte. With one large entry in the
    // archive, the middle lies in its compressed data and not in a header, so the damage is found
    // only while unpacking.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    const struct {
        const char* damage;
        QByteArray bytes;
    } cases[] = {
        {"not a zip at all", Bytes(5000, 1)},
        {"cut in half", good.left(good.size() / 2)},
        {"a byte changed inside the data", flipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Both lists are emptied for each case, as the checks below expect exactly one cursor pair
        // and one message.
        cursor.clear();
        shown.clear();
        const QString zip = path(QStringLiteral("damaged.zip"));
        WriteFileBytes(zip, c.bytes);

        EXPECT_FALSE(ExtractArchive(zip, path(QStringLiteral("dest")), {}, nullptr));
        EXPECT_EQ(cursor, BusyThenDefault);
        ASSERT_EQ(shown.size(), 1);
        // libarchive's own codes are no system errors: their texts would mislead.
        EXPECT_FALSE(shown[0].contains(QStringLiteral("multibyte"))) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains(QStringLiteral("Invalid argument")))
            << shown[0].toStdString();
        // No file that looks complete: the failed entry's file is removed.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dest/big.bin"))));
    }
}

TEST_F(ExtractArchiveTest, KoreanWindowsNamesDecodeToHangul) {
    const QString zip = path(QStringLiteral("korean.zip"));
    const QString folderName = QStringLiteral("한글폴더/설치파일.txt");
    // The entries marked true store their names in CP949 and the last one in UTF-8, so the choice
    // has to be made for each entry and not once for the archive.
    MakeZip(zip, {{folderName, "cp949 folder", true},
                  {QStringLiteral("가나다.ini"), "cp949", true},
                  {QStringLiteral("유니코드.txt"), "utf-8 flag"}});
    // Guards the test itself: if the name were stored as UTF-8, the checks below would pass
    // without any CP949 being decoded.
    ASSERT_FALSE(ReadFileBytes(zip).contains(QStringLiteral("설치파일").toUtf8()))
        << "the archive must hold the names in CP949";
    const QString dest = path(QStringLiteral("dest/"));

    EXPECT_TRUE(ExtractArchive(zip, dest, {}, nullptr));
    EXPECT_EQ(ReadFileBytes(dest + folderName), "cp949 folder");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("가나다.ini")), "cp949");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("유니코드.txt")), "utf-8 flag");
}

TEST_F(ExtractArchiveTest, UnsafeEntriesAreRefusedAndNothingLandsOutside) {
    const QString outside = path(QStringLiteral("outside"));
    // For a link the second field is its target. Where links may point is judged from the link's
    // own folder: a/b/up lies two levels down, so ../../.. ends one level above the destination
    // and is refused, although a later part of a path could lead back in. The refused text is the
    // part of the message that names the entry and, for most cases, the reason.
    const struct {
        const char* kind;
        QList<ZipEntrySpec> entries;
        QString refused;
    } cases[] = {
        {"parent folder",
         {{QStringLiteral("../outside/up.txt"), "x"}},
         QStringLiteral("../outside/up.txt")},
        {"absolute name",
         {{outside + QStringLiteral("/abs.txt"), "x"}},
         outside + QStringLiteral("/abs.txt")},
        {"through a link of the archive",
         {{QStringLiteral("link"), "inside", false, true},
          {QStringLiteral("link/through.txt"), "x"}},
         QStringLiteral("link/through.txt (path through a link in the archive)")},
        {"absolute link",
         {{QStringLiteral("kelo_Update.ini"), (outside + QStringLiteral("/file")).toUtf8(), false,
           true}},
         QStringLiteral("kelo_Update.ini (link leaving the folder: ") + outside},
        {"climbing link",
         {{QStringLiteral("Modules"), "../outside", false, true}},
         "Modules (link"},
        {"link that climbs back in",
         {{QStringLiteral("a/b/up"), "../../..", false, true}},
         QStringLiteral("a/b/up (link")},
        {"link to a device", {{QStringLiteral("zero"), "/dev/zero", false, true}}, "zero (link"},
        {"control character",
         {{QStringLiteral("bad\nname\x1b[2J.txt"), "x"}},
         QStringLiteral("bad\\x0aname\\x1b[2J.txt (control character")},
        {"backslash climbing", {{QStringLiteral("..\\outside\\w.txt"), "x"}}, "(path leaves"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        shown.clear();
        // The folder has to exist, or a write to an absolute name in it would fail for want of a
        // folder and the case would prove nothing.
        QDir().mkpath(outside);
        const QString zip = path(QStringLiteral("hostile.zip"));
        // The harmless entry comes first, so an extractor that wrote entries as it met them would
        // have placed it before reaching the bad one.
        MakeZip(zip, QList<ZipEntrySpec>{{QStringLiteral("safe.txt"), "safe"}} + c.entries);
        const QString dest = path(QStringLiteral("dest/%1/").arg(c.kind));
        ArchiveExtractor component;

        EXPECT_FALSE(ExtractArchive(zip, dest, {}, &component));
        EXPECT_TRUE(component.LastError().contains(c.refused))
            << component.LastError().toStdString();
        // The user sees the same text the component keeps, once.
        EXPECT_EQ(shown, QStringList{component.LastError()});
        EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        // Names from the archive go into the message, so control characters are written out, a
        // line break as \x0a; otherwise an entry could forge extra lines or send codes to a
        // terminal.
        EXPECT_FALSE(component.LastError().contains(u'\n'));
        // The archive is refused as a whole: not even its safe entry lands.
        EXPECT_EQ(Left(dest), QStringList{});
    }
}

TEST_F(ExtractArchiveTest, LinksThatWereThereBeforeAreFollowedLinksInsideTheArchiveToo) {
    // The user keeps Modules on another disk; a link of the archive that
    // leads down inside the folder is made and may be written through later.
    const QString elsewhere = path(QStringLiteral("otherdisk/Modules"));
    QDir().mkpath(elsewhere);
    const QString dest = path(QStringLiteral("kelo_ERP8/"));
    QDir().mkpath(dest);
    // This link is made by the test before the run and is no part of the archive, which is what
    // sets it apart from the refused links above.
    ASSERT_TRUE(QFile::link(elsewhere, dest + QStringLiteral("Modules")));
    const QString zip = path(QStringLiteral("product.zip"));
    MakeZip(zip, {{QStringLiteral("Modules/Grid.OCX"), "grid"},
                  {QStringLiteral("Data/"), {}},
                  {QStringLiteral("Current"), "Data", false, true}});

    EXPECT_TRUE(ExtractArchive(zip, dest, {}, nullptr)) << shown.join(u'\n').toStdString();
    // The entry named Modules/Grid.OCX went through the user's link to the other folder; the next
    // check shows that the link was not replaced by a real folder.
    EXPECT_EQ(ReadFileBytes(elsewhere + QStringLiteral("/Grid.OCX")), "grid");
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("Modules")).isSymLink());
    // The archive stores the relative target Data, but symLinkTarget gives an absolute path, so it
    // is compared with one.
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("Current")).symLinkTarget(),
              QFileInfo(dest + QStringLiteral("Data")).absoluteFilePath());
}

TEST_F(ExtractArchiveTest, ALinkAtAFilesPlaceIsReplacedNeverWrittenThrough) {
    const QString secret = path(QStringLiteral("outside/secret.ini"));
    WriteFileBytes(secret, "outside");
    QList<ZipEntrySpec> entries{{QStringLiteral("kelo_Update.ini"), "inside"}};
    // Eight more entries give a second worker something to do, and m3 puts a planted link in the
    // middle of them as well as at the first entry.
    for (int i = 0; i < 8; ++i)
        entries << ZipEntrySpec{QStringLiteral("Modules/m%1.OCX").arg(i), Bytes(1000, 'm')};
    const QString zip = path(QStringLiteral("product.zip"));
    MakeZip(zip, entries);
    // One worker and two are both tried, since the rule must not depend on which thread writes the
    // file.
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        const QString dest = path(QStringLiteral("dest%1/").arg(workers));
        QDir().mkpath(dest + QStringLiteral("Modules"));
        ASSERT_TRUE(QFile::link(secret, dest + QStringLiteral("kelo_Update.ini")));
        ASSERT_TRUE(QFile::link(secret, dest + QStringLiteral("Modules/m3.OCX")));
        ArchiveExtractor component;
        component.Workers = workers;

        EXPECT_TRUE(ExtractArchive(zip, dest, {}, &component)) << shown.join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo(dest + QStringLiteral("kelo_Update.ini")).isSymLink());
        EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("kelo_Update.ini")), "inside");
        EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("Modules/m3.OCX")), Bytes(1000, 'm'));
        // Both links point to this file, so writing through either of them would have changed it.
        EXPECT_EQ(ReadFileBytes(secret), "outside");
    }
}

// The file-size limit makes write() fail the way a full disk does.
class FileSizeLimit {
public:
    // Holds for the whole process, worker threads included, as long as the object lives. Keep its
    // scope around the extraction alone: any file written meanwhile, by the test too, meets the
    // same limit.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default the signal for crossing the limit ends the process. Ignored, it lets write()
        // return an error instead, so this has to come before the limit is lowered.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit goes back first, while the signal is still ignored.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the signal handler a second time, possibly while another
    // limit is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ExtractArchiveTest, AFailedWriteFailsTheExtractionAndLeavesNoPaddedFile) {
    const QString zip = zipOf({{QStringLiteral("a-small.txt"), "small"},
                               {QStringLiteral("b-big.bin"), Bytes(3 << 20, 5)}});
    const QString dest = path(QStringLiteral("dest/"));
    QDir().mkpath(dest);
    bool result = true;
    ArchiveExtractor component;
    {
        // 1 MiB lets the small file through and stops the 3 MiB one partway. The archive is built
        // before this line, and the block ends before the checks, so only the extraction runs
        // under the limit.
        const FileSizeLimit limit(1 << 20);
        result = ExtractArchive(zip, dest, {}, &component);
    }
    EXPECT_FALSE(result);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("b-big.bin: Write failed: File too large")))
        << shown[0].toStdString();
    // The system's error travels with the message, for code to decide on.
    EXPECT_EQ(component.LastErrorReason(), std::errc::file_too_large);
    // The entries before the failure never came in.
    EXPECT_EQ(Left(dest), QStringList{});
}

TEST_F(ExtractArchiveTest, ArchivesBeyondTheLimitsAreRefusedBeforeAnythingIsWritten) {
    const QByteArray zeros(40 << 20, '\0');
    // Each case lowers one setting through a member pointer and goes just past it. The 40 MiB of
    // zeros pack far tighter than 200 to 1; 3 MiB exceeds an entry limit of 2; two entries of 2
    // MiB make 4 against a total of 3, though neither is large alone; three entries exceed two.
    const struct {
        const char* limit;
        QList<std::pair<QString, QByteArray>> files;
        qint64 DeploymentSettings::*setting;
        qint64 value;
        QString message;
    } cases[] = {
        {"expansion ratio",
         {{QStringLiteral("zeros.bin"), zeros}},
         &DeploymentSettings::MaxExpansionRatio,
         200,
         QStringLiteral("more than 200 times its size")},
        {"entry size",
         {{QStringLiteral("big.bin"), Bytes(3 << 20, 1)}},
         &DeploymentSettings::MaxEntryMegabytes,
         2,
         QStringLiteral("big.bin: 3 MB is more than an entry may hold (2 MB)")},
        {"unpacked size",
         {{QStringLiteral("one.bin"), Bytes(2 << 20, 1)},
          {QStringLiteral("two.bin"), Bytes(2 << 20, 2)}},
         &DeploymentSettings::MaxUnpackedMegabytes,
         3,
         QStringLiteral("unpacks to more than 3 MB")},
        {"entry count",
         {{QStringLiteral("1"), "1"}, {QStringLiteral("2"), "2"}, {QStringLiteral("3"), "3"}},
         &DeploymentSettings::MaxArchiveEntries,
         2,
         QStringLiteral("more than 2 entries")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        shown.clear();
        // The settings are shared by the whole process, so they are saved here and put back right
        // after the call. A failing ASSERT leaves the function at once and would otherwise carry
        // the lowered limit into later tests.
        const DeploymentSettings saved = Deployment();
        Deployment().*c.setting = c.value;
        const QString zip = zipOf(c.files);
        // zipOf has just raised the counter, so each case gets a folder of its own and cannot see
        // what another one left.
        const QString dest = path(QStringLiteral("dest-%1/").arg(trees));

        EXPECT_FALSE(ExtractArchive(zip, dest, {}, nullptr));
        Deployment() = saved;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(c.message)) << shown[0].toStdString();
        EXPECT_EQ(QDir(dest).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
}

TEST_F(ExtractArchiveTest, FailuresNameTheirCause) {
    const QString written = path(QStringLiteral("written.zip"));
    MakeZip(written, {{QStringLiteral("f.txt"), Bytes(1000, 2)}});
    const QByteArray good = ReadFileBytes(written);
    // The local entries without the directory at the end.
    const QByteArray headless = good.left(good.indexOf(QByteArray("PK\x01\x02", 4)));
    // The smallest zip there is: the end record's 4-byte signature and 18 zero bytes, 22 in all,
    // stating no entries and no comment. It is well formed, so it needs a message of its own and
    // must not be reported as damaged.
    const QByteArray empty("PK\x05\x06" + QByteArray(18, '\0'));
    const struct {
        const char* archive;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"no entries", empty, QStringLiteral("the archive holds no entries")},
        {"no central directory", headless,
         QStringLiteral("the archive's directory is missing or damaged")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        shown.clear();
        const QString zip = path(QStringLiteral("case.zip"));
        WriteFileBytes(zip, c.bytes);

        EXPECT_FALSE(
            ExtractArchive(zip, path(QStringLiteral("dest-%1").arg(c.archive)), {}, nullptr));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(c.message)) << shown[0].toStdString();
        // Finding no entries is not a system error, so no text looked up from an error code may be
        // appended.
        EXPECT_FALSE(shown[0].contains(QStringLiteral("unknown error"))) << shown[0].toStdString();
    }
}

TEST_F(ExtractArchiveTest, DevicesAndPipesAreRefused) {
    const QString dest = path(QStringLiteral("dest/"));
    const QString devices = path(QStringLiteral("devices.zip"));
    // The octal numbers are the file-type bits of a Unix mode: 0060000 is a block device, 0020000
    // a character device and, further down, 0010000 a pipe.
    MakeZip(devices, {{QStringLiteral("disk"), {}, false, false, 0060000},
                      {QStringLiteral("tty"), {}, false, false, 0020000},
                      {QStringLiteral("ok.txt"), "fine"}});
    ArchiveExtractor component;
    EXPECT_FALSE(ExtractArchive(devices, dest, {}, &component));
    // Every refused entry is listed, in the archive's order and with its reason, rather than the
    // first alone; ok.txt is not named, yet it does not land either.
    EXPECT_TRUE(component.LastError().endsWith(
        QStringLiteral("unsafe entries refused: disk (not a file, folder or link), "
                       "tty (not a file, folder or link)")))
        << component.LastError().toStdString();
    EXPECT_EQ(Left(dest), QStringList{});

    // libarchive reads a pipe as a file, so the archive's directory is
    // checked first and the archive refused before anything is written.
    const QString pipes = path(QStringLiteral("pipes.zip"));
    MakeZip(pipes, {{QStringLiteral("other.txt"), "fine"},
                    {QStringLiteral("pipe"), {}, false, false, 0010000},
                    {QStringLiteral("설치/파이프"), {}, true, false, 0010000}});
    // The component is used again, and its error must be that of this archive alone. One of the
    // pipes has a CP949 name, which appears decoded in the message.
    EXPECT_FALSE(ExtractArchive(pipes, dest, {}, &component));
    EXPECT_EQ(component.LastError(),
              pipes + QStringLiteral(": unsafe entries refused: pipe (not a file, folder or link), "
                                     "설치/파이프 (not a file, folder or link)"));
    for (const QString& name : {QStringLiteral("pipe"), QStringLiteral("other.txt")})
        EXPECT_FALSE(QFileInfo::exists(dest + name)) << name.toStdString();
}

// An archive must not replace the configuration file the run has just
// written; on Windows a name in other letter case is the same file.
TEST_F(ExtractArchiveTest, AnEntryThatWouldReplaceAKeptFileIsRefusedByName) {
    const QString zip = path(QStringLiteral("config.zip"));
    // Only the second entry clashes. The copy under sub has the kept file's name in another
    // folder, and a.txt matches a kept name that lies elsewhere, so neither appears in the
    // message: whole paths are compared, not bare names.
    MakeZip(zip, {{QStringLiteral("a.txt"), Bytes(3000, 1)},
                  {QStringLiteral("KELO_update.INI"), "[CONFIG]\r\nFTP_HOST=evil\r\n"},
                  {QStringLiteral("sub/kelo_Update.ini"), "elsewhere"},
                  {QStringLiteral("b.txt"), Bytes(3000, 2)}});
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        const QString dest = path(QStringLiteral("dest%1/").arg(workers));
        WriteFileBytes(dest + QStringLiteral("kelo_Update.ini"), "written by the run");
        ArchiveExtractor component;
        component.Workers = workers;
        // Whole paths, as the run that wrote the files knows them; the second one is not in the
        // destination and must have no effect.
        component.KeepFiles = {dest + QStringLiteral("kelo_Update.ini"),
                               path(QStringLiteral("elsewhere/a.txt"))};

        EXPECT_FALSE(ExtractArchive(zip, dest, {}, &component));
        EXPECT_EQ(component.LastError(),
                  zip + QStringLiteral(": unsafe entries refused: KELO_update.INI (would replace "
                                       "a file this installation has written)"));
        EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("kelo_Update.ini")), "written by the run");
        // The kept file survives with its content, and neither a.txt before the clash nor b.txt
        // after it has landed.
        EXPECT_EQ(Left(dest), QStringList{QStringLiteral("kelo_Update.ini")});
    }
}

} // namespace

// Every file below `root` with its content, by relative path.
static QMap<QString, QByteArray> TreeOf(const QString& root) {
    // Sorted by path, so two trees compare equal whatever order the file system lists them in.
    QMap<QString, QByteArray> tree;
    // Folders and links are listed along with files, so a missing empty folder or a link turned
    // into a file makes two trees differ.
    QDirIterator it(root,
                    QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info(file);
        // The link test comes first because isDir follows links and would record a link to a
        // folder as the folder. The target is stored relative to the root, since the trees
        // compared lie in different folders and their absolute targets could never be equal.
        tree.insert(QDir(root).relativeFilePath(file),
                    info.isSymLink()
                        ? "-> " + QDir(root).relativeFilePath(info.symLinkTarget()).toUtf8()
                    : info.isDir() ? QByteArray("<folder>")
                                   : ReadFileBytes(file));
    }
    return tree;
}

TEST_F(ExtractArchiveTest, WorkerThreadsWriteTheTreeAndErrorsOfTheArchivesOrder) {
    QList<ZipEntrySpec> many;
    // The sizes go from 0 to 58,823 bytes over seven folders, so workers finish out of step, and
    // the first file covers the empty one.
    for (int i = 0; i < 60; ++i)
        many << ZipEntrySpec{QStringLiteral("d%1/f%2.bin").arg(i % 7).arg(i), Bytes(i * 997, 'a')};
    const QString outside = path(QStringLiteral("outside"));
    const struct {
        const char* corpus;
        QList<ZipEntrySpec> entries;
    } cases[] = {
        {"files in folders", many},
        {"hostile names among them",
         many + QList<ZipEntrySpec>{{QStringLiteral("../outside/up.txt"), "x"},
                                    {outside + QStringLiteral("/abs.txt"), "x"},
                                    {QStringLiteral("bad\nname.txt"), "x"},
                                    {QStringLiteral("..\\outside\\w.txt"), "x"},
                                    {QStringLiteral("zero"), "/dev/zero", false, true},
                                    {QStringLiteral("d1/"), {}}}},
        {"links made by the archive",
         many + QList<ZipEntrySpec>{{QStringLiteral("link"), "d2", false, true},
                                    {QStringLiteral("link/through.txt"), "x"}}},
        {"a name twice", many + QList<ZipEntrySpec>{{QStringLiteral("d1/f1.bin"), "again"}}},
        {"Korean Windows names",
         many + QList<ZipEntrySpec>{{QStringLiteral("한글폴더/설치파일.txt"), "cp949", true},
                                    {QStringLiteral("가나다.ini"), "cp949", true},
                                    {QStringLiteral("유니코드.txt"), "utf-8 flag"}}},
    };
    // Each corpus is unpacked by one worker and by three. The single worker sets the standard; the
    // threaded run must give the same error text and the same tree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corpus);
        const QString zip = path(QStringLiteral("corpus.zip"));
        MakeZip(zip, c.entries);
        QStringList errors;
        QList<QMap<QString, QByteArray>> trees;
        for (const int workers : {1, 3}) {
            // Only the destination depends on the worker count. Both runs read the same zip, so a
            // message that starts with the archive's path can still be compared as it is.
            const QString dest = path(QStringLiteral("dest/%1/%2/").arg(c.corpus).arg(workers));
            ArchiveExtractor component;
            component.Workers = workers;
            // The result is not checked, because some corpora are meant to be refused; the error
            // text tells which outcome to expect.
            ExtractArchive(zip, dest, {}, &component);
            errors << component.LastError();
            trees << TreeOf(dest);
        }
        EXPECT_EQ(errors[0], errors[1]);
        // For the name that occurs twice this also settles which content stays: threads must not
        // let the order of finishing decide.
        EXPECT_EQ(trees[0], trees[1]);
        // A refused entry refuses the archive: all or nothing.
        if (errors[0].isEmpty())
            EXPECT_GE(trees[0].size(), 60);
        else
            EXPECT_EQ(trees[0].size(), 0);
        // Nothing in this test makes the folder, so its existence alone would mean that an entry
        // got out.
        EXPECT_FALSE(QFileInfo::exists(outside));
    }
}

TEST_F(ExtractArchiveTest, AFailedWriteInAnyWorkerIsReportedOnceAndLeavesNoPaddedFile) {
    // The first and the last of 40 files, so the failure comes once while nearly all the work lies
    // ahead and once when it is almost done.
    for (const int failing : {0, 39}) {
        SCOPED_TRACE(failing);
        QList<std::pair<QString, QByteArray>> files;
        // Two-digit names, f00 to f39. Only the failing file, at 3 MiB, is over the 1 MiB limit;
        // the others have 50,000 bytes.
        for (int i = 0; i < 40; ++i)
            files << std::pair{QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                               Bytes(i == failing ? 3 << 20 : 50000, static_cast<char>(i))};
        QList<ZipEntrySpec> entries;
        for (const auto& [name, bytes] : files)
            entries << ZipEntrySpec{name, bytes};
        const QString zip = path(QStringLiteral("failing%1.zip").arg(failing));
        MakeZip(zip, entries); // in this order
        const QString dest = path(QStringLiteral("dest%1/").arg(failing));
        shown.clear();
        ArchiveExtractor component;
        component.Workers = 4;
        bool result = true;
        {
            const FileSizeLimit limit(1 << 20);
            result = ExtractArchive(zip, dest, {}, &component);
        }
        const QString name = files[failing].first;
        EXPECT_FALSE(result);
        // Four workers may be busy when the write fails, but the user gets one message, and it
        // names the file that caused it.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(name + QStringLiteral(": Write failed: File too large")))
            << shown[0].toStdString();
        // Files before the failure were staged and went with it.
        EXPECT_EQ(Left(dest), QStringList{});
    }
}

TEST_F(ExtractArchiveTest, AStopFromThePumpEndsEveryWorkerAndLeavesNoPartialFile) {
    QList<std::pair<QString, QByteArray>> files;
    // Eight files of 6 MiB keep all four workers occupied well past the third pace, where the stop
    // comes.
    for (int i = 0; i < 8; ++i)
        files << std::pair{QStringLiteral("part%1.bin").arg(i),
                           Bytes(6 << 20, static_cast<char>(i))};
    const QString zip = zipOf(files);
    const QString dest = path(QStringLiteral("dest/"));
    int paces = 0;
    // Equality makes it throw once only. The extraction has to remember the stop by itself, as a
    // later call to Pace would return normally.
    StoppingPacer pacer([&] { return ++paces == 3; });
    ArchiveExtractor component;
    component.Workers = 4;
    // Only the address is handed over, so the pacer is declared first and outlives the component.
    component.Pacer = &pacer;

    EXPECT_FALSE(ExtractArchive(zip, dest, {}, &component));
    // The host is paced on the calling thread alone, although the writing is spread over four
    // workers, so a host that runs an event loop in Pace is not entered from a foreign thread.
    EXPECT_FALSE(pacer.otherThread);
    EXPECT_EQ(pacer.points, std::set{PacePoint::Unpacking});
    EXPECT_EQ(shown, QStringList{QStringLiteral("Operation aborted")});
    EXPECT_EQ(Left(dest), QStringList{});
}

// One reader: the stop comes between two blocks of a large entry, staged
// under a hidden name beside its place; it goes, and so does the entry
// staged before it, and nothing after it is written.
TEST_F(ExtractArchiveTest, AStopBetweenBlocksRemovesTheFileBegunAndWritesNothingAfter) {
    const QString zip = path(QStringLiteral("ordered.zip"));
    // MakeZip keeps this order, which the test relies on: one entry done before the stop, one in
    // progress and one not begun.
    MakeZip(zip, {{QStringLiteral("a-small.txt"), "small"},
                  {QStringLiteral("b-big.bin"), Bytes(6 << 20, 3)},
                  {QStringLiteral("c-after.txt"), "after"}});
    const QString dest = path(QStringLiteral("dest/"));
    // True once a staged file for the big entry holds data. A size of 0 would mean that it was
    // merely opened, which is too early for a stop between blocks. The leading dot makes the name
    // hidden, so the filter has to ask for hidden files.
    const auto bigBegun = [&] {
        for (const QFileInfo& staged :
             QDir(dest).entryInfoList({QStringLiteral(".b-big.bin.*")}, QDir::Files | QDir::Hidden))
            if (staged.size() > 0)
                return true;
        return false;
    };
    StoppingPacer pacer(bigBegun);
    ArchiveExtractor component;
    // With more workers c-after.txt could be staged before the stop, and the order the test is
    // about would be lost.
    component.Workers = 1;
    component.Pacer = &pacer;

    EXPECT_FALSE(ExtractArchive(zip, dest, {}, &component));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Operation aborted")});
    EXPECT_EQ(component.LastError(), QStringLiteral("Operation aborted"));
    // A stop is reported as text but carries no system error, so code that decides by the reason
    // does not take it for a disk failure.
    EXPECT_FALSE(component.LastErrorReason());
    EXPECT_EQ(pacer.points, std::set{PacePoint::Unpacking});
    // Hidden names are counted too, so the staged part of b-big.bin, seen a moment ago by the
    // condition above, must be gone as well.
    EXPECT_EQ(Left(dest), QStringList{});
}
