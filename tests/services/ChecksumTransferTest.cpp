// Checksums as sha256sum writes them, downloads and copies hashed as they
// are written and refused before they take their name when they differ, a
// small file read into memory from the server, and an archive's directory
// read from its last bytes.
#include "ChecksumList.h"
#include "FolderDownload.h"
#include "FtpServiceTest.h"
#include "InstallerError.h"
#include "RandomContent.h"
#include "ServiceHooks.h"
#include "ZipBuilder.h"
#include "ZipDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// What sha256sum prints when run in `folder` with `arguments`.
QByteArray Sha256sum(const QString& folder, const QStringList& arguments, int* status = nullptr) {
    // Only standard output is returned. The tool runs inside the folder so that the names it
    // prints are the bare ones it was given, the same keys the tests look up later.
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("/usr/bin/sha256sum"), arguments);
    tool.waitForFinished(60000);
    // The exit code matters only when the tool checks a list; callers that just want its lines
    // leave the pointer null.
    if (status)
        *status = tool.exitCode();
    return tool.readAllStandardOutput();
}

// Sha256 gives hex text, while the lists and checks compare raw bytes, so the text is turned back
// into its 32 bytes.
QByteArray Digest(const QByteArray& bytes) {
    return QByteArray::fromHex(Sha256(bytes).toLatin1());
}

// Every form sha256sum writes reads back, and what we write it checks.
TEST(ChecksumList, ReadsWhatSha256sumWritesAndWritesWhatItChecks) {
    TempWorkspace ws;
    const QString folder = ws.file(QStringLiteral("files"));
    // The backslash and the line break make sha256sum escape the name and mark the line with a
    // leading backslash; the last name adds a space and Hangul, so a parser that splits at blanks
    // or assumes ASCII fails here.
    const QStringList names{QStringLiteral("kelo_ERP.Zip"), QStringLiteral("back\\slash.bin"),
                            QStringLiteral("line\nbreak.bin"), QStringLiteral("빈 칸.Zip")};
    QHash<QString, QByteArray> content;
    for (const QString& name : names) {
        content[name] = RandomContent(1000 + name.size(), static_cast<quint32>(name.size()));
        WriteFileBytes(folder + u'/' + name, content[name]);
    }
    // The three forms differ in layout: two blanks before the name, a blank and an asterisk, or
    // the name in brackets ahead of the sum.
    const struct {
        const char* form;
        QStringList options;
    } forms[] = {{"text", {}},
                 {"binary", {QStringLiteral("--binary")}},
                 {"tagged", {QStringLiteral("--tag")}}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        const ChecksumList list = ChecksumList::Parse(Sha256sum(folder, form.options + names));
        // Together with the lookups below this shows that no line was passed over, even one whose
        // name happens not to be asked for.
        EXPECT_EQ(list.Skipped(), 0);
        for (const QString& name : names)
            EXPECT_EQ(list.Find(name), Digest(content[name])) << name.toStdString();
    }

    // The other direction: our own text goes to the tool, which has to undo our escaping to find
    // the files at all.
    ChecksumList written;
    for (const QString& name : names)
        written.Set(name, Digest(content[name]));
    WriteFileBytes(folder + QStringLiteral("/SHA256SUMS"), written.Text());
    int status = -1;
    const QByteArray checked =
        Sha256sum(folder, {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")}, &status);
    EXPECT_EQ(status, 0) << checked.toStdString();
    // The exit code alone is not enough, since the tool checks just the lines it is given: a name
    // left out of the list would still end in status 0. One OK for each name closes that gap.
    EXPECT_EQ(checked.count(": OK\n"), names.size()) << checked.toStdString();
}

TEST(ChecksumList, NamesMatchExactlyThenInAnyLetterCaseAndOtherLinesAreSkipped) {
    // Any 32 bytes will do as a digest here; three different ones show which line an answer came
    // from.
    const QByteArray a(32, 'a'), b(32, 'b'), c(32, 'c');
    // Five lines with text: a, b and c are taken, the HTML line and the sum of 60 digits instead
    // of 64 are skipped, which makes two. The empty line at the end is not counted. The second
    // entry also carries a carriage return, which must not become part of its name.
    const ChecksumList list = ChecksumList::Parse(
        a.toHex() + "  kelo_Pos.ZIp\n" + b.toHex() + "  ./kelo_System.Zip\r\n" + c.toHex() +
        "  KELO_POS.ZIP\n<html>not a list</html>\n" + a.toHex().left(60) + "  short.Zip\n\n");
    EXPECT_EQ(list.Find(QStringLiteral("kelo_Pos.ZIp")), a);
    EXPECT_EQ(list.Find(QStringLiteral("KELO_POS.ZIP")), c);
    // No line has exactly this spelling, and ignoring case both a and c fit. The answer is empty,
    // because picking either could check a file against the wrong sum.
    EXPECT_EQ(list.Find(QStringLiteral("kelo_pos.zip")), QByteArray()) << "two could be meant";
    EXPECT_EQ(list.Find(QStringLiteral("kelo_system.zip")), b) << "one in any case, ./ dropped";
    EXPECT_EQ(list.Find(QStringLiteral("short.Zip")), QByteArray());
    EXPECT_EQ(list.Skipped(), 2);
}

class ChecksumDownloadTest : public FtpServiceTest {
protected:
    void SetUp() override {
        FtpServiceTest::SetUp();
        // The content is kept so that the expected digest is worked out from the same 3 MiB the
        // server hands out. The file is placed before the server starts and the client connects.
        content = putRemote(QStringLiteral("pub/kelo_ERP.Zip"), 3 << 20);
        start();
        ASSERT_TRUE(connect(client));
    }
    // Runs over the fixture's client, which is connected already, so the leading arguments stay
    // empty. The result says whether the file arrived, and check.received holds the sum of what
    // came in.
    bool Fetch(ChecksumCheck& check) {
        return FtpDownload({}, {}, {}, {}, QStringLiteral("/pub/"), QStringLiteral("kelo_ERP.Zip"),
                           target, true, true, &client, &check);
    }

    FtpClient client;
    QByteArray content;
    QString target = ws.file(QStringLiteral("local/kelo_ERP.Zip"));
};

TEST_F(ChecksumDownloadTest, AMatchingFileArrivesAndItsSumIsKnown) {
    ChecksumCheck check;
    check.expected = ExpectedChecksum{Digest(content), QStringLiteral("SHA256SUMS"),
                                      QStringLiteral("on the server")};
    ASSERT_TRUE(Fetch(check)) << shown.join(u'\n').toStdString();
    EXPECT_EQ(check.received, Digest(content));
    EXPECT_EQ(ReadFileBytes(target), content);

    ChecksumCheck unchecked; // a layout hashes without an expected sum
    ASSERT_TRUE(Fetch(unchecked));
    EXPECT_EQ(unchecked.received, Digest(content));
}

// The file changed on the server, or on the way: it never takes its name,
// and the copy that was there before is gone too (the download replaces it).
TEST_F(ChecksumDownloadTest, AFileThatDiffersIsRefusedAndNamedWithBothSums) {
    WriteFileBytes(target, "an older copy");
    // A well-formed digest of other bytes, so the refusal comes from the comparison and not from
    // an unreadable sum.
    const QByteArray listed = Digest("what the sum was made of");
    ChecksumCheck check;
    check.expected = ExpectedChecksum{listed, QStringLiteral("kelo_ERP.Zip.sha256"),
                                      QStringLiteral("on the server")};
    EXPECT_FALSE(Fetch(check));
    // The folder listing, rather than a test for the one name, also catches a partial file left
    // under another name.
    EXPECT_EQ(FilesIn(ws.file(QStringLiteral("local"))), QStringList{});
    ASSERT_EQ(shown.size(), 1);
    // The expected sum is stored raw and needs toHex, while Sha256 returns hex already; both must
    // show up as the same kind of text.
    EXPECT_EQ(shown[0],
              QStringLiteral("kelo_ERP.Zip does not match its checksum in kelo_ERP.Zip.sha256: "
                             "expected SHA-256 %1, received %2. The file on the server changed "
                             "after its checksum was made, or it was altered on the way; the copy "
                             "received was deleted.")
                  .arg(QString::fromLatin1(listed.toHex()), Sha256(content)));
}

TEST_F(ChecksumDownloadTest, ASmallFileIsReadIntoMemoryWholeOrFromAByte) {
    putRemote(QStringLiteral("pub/SHA256SUMS"), 300);
    const QByteArray sums = ReadFileBytes(root() + QStringLiteral("/pub/SHA256SUMS"));
    client.ChangeDir(QStringLiteral("/pub/"));
    // The limit of 1000 bytes is above the file's 300, so it comes back whole; starting at byte
    // 200 the next call gives the last 100.
    EXPECT_EQ(client.Read(QStringLiteral("SHA256SUMS"), 1000), sums);
    EXPECT_EQ(client.Read(QStringLiteral("SHA256SUMS"), 1000, 200), sums.mid(200));
    // A missing file is an ordinary answer, an empty optional, whereas a file over the limit
    // throws. Callers can so tell "no checksum offered" from "something is wrong".
    EXPECT_EQ(client.Read(QStringLiteral("nothing.sha256"), 1000), std::nullopt);
    EXPECT_THROW(client.Read(QStringLiteral("kelo_ERP.Zip"), 1000), InstallerError);

    // The connection serves on after a refusal and an overlong file.
    ChecksumCheck check;
    EXPECT_TRUE(Fetch(check)) << shown.join(u'\n').toStdString();
    EXPECT_EQ(check.received, Digest(content));
}

// The members are public because the lambdas in the case table below reach them through a
// FolderDownloadTest reference, which protected access would not allow from a derived test class.
class FolderDownloadTest : public testing::Test {
public:
    TempWorkspace ws;
    QString source = ws.file(QStringLiteral("layout/kelo_ERP.Zip"));
    QString target = ws.file(QStringLiteral("exe/kelo_ERP.Zip"));
    QByteArray content = RandomContent(5 << 20);
    QStringList shown;
    // Starting at -1 tells a begin that was never reported from one that reported a size of 0.
    std::int64_t begun = -1, last = 0;
    int ended = 0;
    CopyEvents events;

    void SetUp() override {
        WriteFileBytes(source, content);
        ServiceHooks().ShowError = [this](const QString& message) { shown << message; };
        events.begin = [this](std::int64_t size) { begun = size; };
        events.work = [this](std::int64_t count) {
            // The counts are running totals, not block sizes, so they may stand still but never
            // fall.
            EXPECT_GE(count, last);
            last = count;
        };
        events.end = [this] { ++ended; };
    }
    // The hook and the events capture this fixture, so the hook is cleared before the fixture is
    // gone.
    void TearDown() override { ServiceHooks() = {}; }
};

TEST_F(FolderDownloadTest, ACopyReportsItsProgressAndItsSum) {
    ChecksumCheck check;
    check.expected = ExpectedChecksum{Digest(content), QStringLiteral("SHA256SUMS"),
                                      QStringLiteral("in layout")};
    ASSERT_TRUE(FolderDownload(source, target, events, true, &check))
        << shown.join(u'\n').toStdString();
    EXPECT_EQ(ReadFileBytes(target), content);
    EXPECT_EQ(check.received, Digest(content));
    EXPECT_EQ(begun, content.size());
    // The last count has to reach the full 5 MiB; a copy that reports before each block but not
    // after the final one would stop short.
    EXPECT_EQ(last, content.size());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(FilesIn(ws.file(QStringLiteral("exe"))), QStringList{QStringLiteral("kelo_ERP.Zip")});
}

TEST_F(FolderDownloadTest, ADifferentFileAStopAndAMissingOneLeaveNothing) {
    const struct {
        const char* name;
        // Runs after the files are written and before the copy, so a case can spoil the sum, swap
        // a callback or delete the source.
        std::function<void(FolderDownloadTest&, ChecksumCheck&)> arrange;
        const char* shown;
    } cases[] = {
        {"altered",
         [](FolderDownloadTest&, ChecksumCheck& c) {
             c.expected = ExpectedChecksum{QByteArray(32, '\0'), QStringLiteral("SHA256SUMS"),
                                           QStringLiteral("in layout")};
         },
         "The file in layout changed after its checksum was made"},
        {"stopped",
         [](FolderDownloadTest& t, ChecksumCheck&) {
             t.events.work = [](std::int64_t) { throw OperationAborted(); };
         },
         "Operation aborted"},
        {"missing", [](FolderDownloadTest& t, ChecksumCheck&) { QFile::remove(t.source); },
         "Cannot open"},
    };
    // The stopped case replaces the work callback with one that throws; the saved set is put back
    // before each case so that the next one does not inherit it.
    const CopyEvents reporting = events;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        events = reporting;
        WriteFileBytes(source, content);
        // An older copy stands at the target in every case, so the empty folder afterwards means
        // that it went too, even where the source could not be opened.
        WriteFileBytes(target, "an older copy");
        ChecksumCheck check;
        c.arrange(*this, check);
        EXPECT_FALSE(FolderDownload(source, target, events, true, &check));
        EXPECT_EQ(FilesIn(ws.file(QStringLiteral("exe"))), QStringList{});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.shown))) << shown[0].toStdString();
    }
}

// A look before an install reads only an archive's last bytes: the end
// record, and the directory from its start when that lies further back.
TEST(ZipDirectoryTail, TheEntriesAndSizesComeFromTheLastBytes) {
    TempWorkspace ws;
    const QString folder = ws.file(QStringLiteral("tree"));
    qint64 total = 0;
    // Each directory record has 46 fixed bytes plus a name of at least 34, so 1500 of them take
    // more than 120,000 bytes. That is meant to push the start of the directory out of the tail,
    // which the assertion further down confirms.
    for (int i = 0; i < 1500; ++i) {
        // The sizes run from 100 to 1599 bytes, 1,274,250 in all, so an entry lost or read twice
        // shows in the sum.
        const QByteArray bytes = RandomContent(100 + i, static_cast<quint32>(i));
        WriteFileBytes(QStringLiteral("%1/sub%2/a-rather-long-file-name-%3.dat")
                           .arg(folder)
                           .arg(i / 100)
                           .arg(i),
                       bytes);
        total += bytes.size();
    }
    const QString zip = ws.file(QStringLiteral("kelo_ERP.Zip"));
    ZipFolder(folder, zip);
    const QByteArray whole = ReadFileBytes(zip);

    const QByteArray tail = whole.right(ZipEndSearch);
    // Only the tail is passed, but the start found is an offset into the whole file; the full size
    // is needed to convert between the two.
    const auto span = ZipDirectorySpanIn(tail, whole.size());
    ASSERT_TRUE(span);
    ASSERT_LT(span->start, whole.size() - tail.size()) << "the directory starts before the tail";
    const auto entries = ZipDirectoryEntries(whole.mid(span->start, span->size), 100000);
    ASSERT_TRUE(entries);
    qint64 files = 0, bytes = 0;
    for (const ZipEntrySize& entry : *entries)
        if (!entry.folder) {
            ++files;
            bytes += entry.size;
        }
    EXPECT_EQ(files, 1500);
    EXPECT_EQ(bytes, total);
    // Over the limit there is no result at all, not a list cut off at 1000 that could pass for
    // complete.
    EXPECT_FALSE(ZipDirectoryEntries(whole.mid(span->start, span->size), 1000))
        << "more entries than allowed";
    // Bytes without an end record give no span, which the caller has to handle before it reads a
    // directory.
    EXPECT_FALSE(ZipDirectorySpanIn(RandomContent(ZipEndSearch), whole.size()));
}

} // namespace
