// What a full disk, a hostile archive, a lying server or a crashed earlier
// run leave behind: each row checks the message, how the run ends, what is
// left on disk and the registry mark. The small disks are tmpfs mounts, so
// the test runs as root in a private mount namespace (see CMakeLists.txt).
#include "ConnectionSettings.h"
#include "InstallFixture.h"
#include "InstallerState.h"
#include "InstallerTexts.h"
#include "Mount.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Declared ahead because the two types refer to each other: Row's functions take a FaultMatrix,
// and FaultMatrix takes Row as its parameter.
class FaultMatrix;

struct Row {
    const char* name;
    std::function<void(FaultMatrix&)> arrange;
    // Looked for as a part of all the dialogs joined with " / ". An empty message is found in any
    // text, so such a row checks only the other columns.
    QString message; // shown in one of the boxes
    // Must be one of the strings Result() returns, letter for letter.
    QString result;  // how the run ended
    QString mark;    // the registry mark afterwards
    // What is left on disk: empty when as expected, else what is wrong.
    std::function<QString(FaultMatrix&)> leftOnDisk;
    const char* left; // the same, in words, for the table
};

// The using lines make the inherited helpers public, since the functions in Rows are not members
// and could not reach them otherwise.
class FaultMatrix : public InstallTest, public ::testing::WithParamInterface<Row> {
public:
    using InstallTest::Drive;
    using InstallTest::ExeFolder;
    using InstallTest::ftpFolder;
    using InstallTest::PutArchive;
    using WindowTest::workspace;

    QString Install(const QString& relative = {}) const {
        return Drive(QStringLiteral("kelo_ERP8/") + relative);
    }
    // A mount hides what the folder held before, so a row that needs a file on the small disk
    // writes it after this call. A failed ASSERT leaves only this helper; the test body stops
    // later, through HasFatalFailure().
    void Disk(const QString& folder, const char* size) {
        mounts.push_back(Mount::SmallDisk(folder, size));
        ASSERT_TRUE(mounts.back()) << std::strerror(errno);
    }
    void ReadOnly(const QString& folder) {
        mounts.push_back(Mount::ReadOnly(folder));
        ASSERT_TRUE(mounts.back()) << std::strerror(errno);
    }
    // Files named n000.txt... of a few bytes each: little declared, a page
    // each on a tmpfs, so the disk fills while they are written.
    QStringList ManySmallFiles(int count) const {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        return files;
    }
    // Gives a process number that no running process holds. _exit keeps the child from running the
    // test program's exit handlers, and waitpid removes the ended child, which would otherwise
    // keep its number in the process table.
    static pid_t DeadProcess() {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }
    QString RegistryFolder() const {
        return workspace.configHome() +
               QStringLiteral("/belmora-registry/HKCU/Software/Belmora/Erp/");
    }
    // Hidden shows names that begin with a dot, such as staged files, and System shows links whose
    // target is missing. Without them, leftovers of both kinds would go unnoticed.
    static QStringList Entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                      QDir::NoDotAndDotDot);
    }

    // Held until the end of the test body, so the disks are still mounted when leftOnDisk looks at
    // them.
    std::vector<std::unique_ptr<Mount>> mounts;
    // Read when the server starts, so a row can change it only in its arrange step.
    FtpServerOptions serverOptions;
    QString outside;
};

// The order of the checks decides. A hidden window means success whatever was shown, as with the
// damaged registry store, which brings a message and still installs. A run with no "confirm" box
// stopped before the question was asked.
QString Result(const ScriptedPrompts& prompts, const TCMInstaller& window) {
    if (!window.isVisible())
        return QStringLiteral("installed");
    if (prompts.Texts().contains(RetryQuestion))
        return QStringLiteral("retry question");
    if (prompts.Texts().contains(LibraryMessage))
        return QStringLiteral("library message, run ends");
    if (!prompts.Kinds().contains(QStringLiteral("confirm")))
        return QStringLiteral("error box at the product click");
    return QStringLiteral("other");
}

// The standard files and the outside file come first, because a row's arrange step replaces or
// links to them. The server starts after it, with the options the row may have changed.
TEST_P(FaultMatrix, EndsAsItShould) {
    if (qEnvironmentVariableIsEmpty("BELMORA_PRIVATE_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "needs root in a private mount namespace (unshare -m), which this "
                        "machine does not give: the small disks cannot be mounted";
    const Row& row = GetParam();
    PutStandardFiles();
    outside = workspace.file(QStringLiteral("outside"));
    WriteFileBytes(outside + QStringLiteral("/file.ini"), "not the installer's");
    row.arrange(*this);
    // An ASSERT that fails in a helper or in a row's function returns from that function only.
    // Without this check the run would go on without its fault and report misleading results.
    if (HasFatalFailure())
        return;
    StartFtp(serverOptions);
    // Both answers are queued for all rows. An installation that succeeds uses only the Yes, and
    // one stopped at the product click uses neither.
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    const QString shown = prompts->Texts().join(QStringLiteral(" / "));
    const QString result = Result(*prompts, *window);
    const QString mark = RegistryMark();
    const QString wrong = row.leftOnDisk(*this);
    EXPECT_TRUE(shown.contains(row.message)) << shown.toStdString();
    EXPECT_EQ(result, row.result) << shown.toStdString();
    EXPECT_EQ(mark, row.mark);
    EXPECT_EQ(wrong, QString());
    EXPECT_FALSE(window->RunInProgress());
    // Prints one line of a Markdown table, also when a check above failed. The result and the mark
    // are what was found, while the message and the words on what is left are the row's own.
    std::cout << "| " << row.name << " | " << row.message.toStdString() << " | "
              << result.toStdString() << " | " << row.left << " | " << mark.toStdString() << " |\n";
    mounts.clear();
}

// A failed run puts the mark back as it was: there was none.
const QString None = QStringLiteral("(none)");

// Filled during static initialization, which follows the order of definition within a file, so
// None has to stay above it. Most leftOnDisk functions join the names they find, so a failure
// message lists the leftovers.
const Row Rows[] = {
    {"disk full during a download", [](FaultMatrix& t) { t.Disk(t.ExeFolder(), "2m"); },
     QStringLiteral("No space left on device"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         return FaultMatrix::Entries(t.ExeFolder()).join(u' '); // no archive, no part file
     },
     "nothing in the installer's folder"},
    {"disk full during the system archive's extraction",
     [](FaultMatrix& t) {
         // Each file takes a whole page: with pages of 4096 bytes, 400 files need 1,638,400 bytes,
         // while the disk holds 1,048,576 and is full after at most 256.
         t.PutArchive(QStringLiteral("kelo_System.Zip"), t.ManySmallFiles(400));
         t.Disk(t.Install(QStringLiteral("Modules")), "1m");
     },
     QStringLiteral("Write failed: No space left on device"), QStringLiteral("retry question"),
     None,
     [](FaultMatrix& t) {
         return FaultMatrix::Entries(t.Install(QStringLiteral("Modules"))).join(u' ');
     },
     "nothing of the archive, no staged name"},
    {"disk full during the product archive's extraction",
     [](FaultMatrix& t) {
         // The system archive is tiny here, so it unpacks and the disk fills only during the
         // product archive. That lets the row check that files already unpacked are taken back
         // too.
         t.PutArchive(QStringLiteral("kelo_System.Zip"), {QStringLiteral("Grid.txt")});
         t.PutArchive(QStringLiteral("kelo_ERP.Zip"), t.ManySmallFiles(400));
         t.Disk(t.Install(), "1m");
     },
     QStringLiteral("No space left on device"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         const QString ini = QString::fromLatin1(ReadFileBytes(t.Install("kelo_Update.ini")));
         QStringList left = FaultMatrix::Entries(t.Install());
         // The configuration file and the library come before the downloads.
         for (const char* before : {"kelo_Update.ini", "DelZip190.dll", "Modules"})
             left.removeAll(QString::fromLatin1(before));
         // The Modules folder itself may stay, but what is in it counts as left over, Grid.txt for
         // example.
         left += FaultMatrix::Entries(t.Install(QStringLiteral("Modules")));
         return left.join(u' ') +
                (ini.contains(QStringLiteral("FTP_HOST")) ? QStringLiteral("FTP entries") : "");
     },
     "nothing of either archive (the system archive's files put back too); no FTP entries "
     "in the configuration file"},
    {"disk full during the configuration write",
     [](FaultMatrix& t) {
         t.Disk(t.Install(), "64k");
         // Written while there is still room; the filler then takes the rest of the disk.
         WriteFileBytes(t.Install(QStringLiteral("kelo_Update.ini")), "[CONFIG]\r\nVENDOR=old\r\n");
         QFile filler(t.Install(QStringLiteral("filler")));
         ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
         const QByteArray page(4096, 'f');
         // 64 pages of 4096 bytes are 256 KiB, four times the disk, so the loop ends on a failed
         // write. flush() is part of the condition because QFile buffers: write() alone could
         // succeed with the disk already full.
         for (int i = 0; i < 64 && filler.write(page) == page.size() && filler.flush(); ++i) {
         }
     },
     QStringLiteral("kelo_Update.ini: No space left on device"),
     QStringLiteral("error box at the product click"), QStringLiteral("(none)"),
     [](FaultMatrix& t) {
         const QByteArray ini = ReadFileBytes(t.Install(QStringLiteral("kelo_Update.ini")));
         return ini == "[CONFIG]\r\nVENDOR=old\r\n" ? QString() : QString::fromLatin1(ini);
     },
     "the configuration file as it was"},
    {"archive larger than the free space", [](FaultMatrix& t) { t.Disk(t.Install(), "2m"); },
     QStringLiteral(" MB are free"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         return FaultMatrix::Entries(t.Install(QStringLiteral("Modules"))).join(u' ');
     },
     "nothing of the archive"},
    {"zip bomb",
     [](FaultMatrix& t) {
         const QString stage = t.workspace.file(QStringLiteral("bomb"));
         // 64 << 20 is 67,108,864 zero bytes. At 200 times, the archive would have to be about
         // 335,500 bytes, and deflate packs zeros far smaller than that.
         WriteFileBytes(stage + QStringLiteral("/zeros.bin"), QByteArray(64 << 20, '\0'));
         QFile::remove(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
         ZipFolder(stage, t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
         // The unpacked file would not fit on this disk either, so the expected message tells a
         // refusal for the ratio from a plain lack of space.
         t.Disk(t.Install(), "16m");
     },
     QStringLiteral("more than 200 times its size"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         return QFileInfo::exists(t.Install(QStringLiteral("zeros.bin"))) ? QStringLiteral("zeros")
                                                                          : QString();
     },
     "nothing of the archive"},
    {"links out of the folder in the product archive",
     [](FaultMatrix& t) {
         QFile::remove(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
         // The targets cover an absolute path, a relative path that climbs out and a device. The
         // first link bears the configuration file's name, so a write through it would change the
         // outside file.
         MakeZip(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"),
                 {{QStringLiteral("kelo_ERP.EXE"), "exe"},
                  {QStringLiteral("kelo_Update.ini"),
                   (t.outside + QStringLiteral("/file.ini")).toUtf8(), false, true},
                  {QStringLiteral("Reports"), "../../outside", false, true},
                  {QStringLiteral("zero.ini"), "/dev/zero", false, true}});
     },
     QStringLiteral("unsafe entries refused"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         QString wrong;
         for (const QString& name : FaultMatrix::Entries(t.Install()))
             if (QFileInfo(t.Install(name)).isSymLink())
                 wrong += name + u' ';
         if (ReadFileBytes(t.outside + QStringLiteral("/file.ini")) != "not the installer's")
             wrong += QStringLiteral("outside file changed");
         // isFile() follows links, so a link to the outside file would pass here; the loop above
         // is what catches it.
         if (!QFileInfo(t.Install(QStringLiteral("kelo_Update.ini"))).isFile())
             wrong += QStringLiteral("configuration file gone");
         return wrong;
     },
     "no link; the outside file untouched; the configuration file in place"},
    {"read-only install folder",
     [](FaultMatrix& t) { t.ReadOnly(t.Install(QStringLiteral("Modules"))); },
     QStringLiteral("Read-only file system"), QStringLiteral("retry question"), None,
     [](FaultMatrix& t) {
         return FaultMatrix::Entries(t.Install(QStringLiteral("Modules"))).join(u' ');
     },
     "nothing in Modules"},
    {"short SIZE answer", [](FaultMatrix& t) { t.serverOptions.sizeDelta = -1000; },
     QStringLiteral("Received 6000 of 5000 bytes of DelZip190.dll."),
     QStringLiteral("library message, run ends"), QStringLiteral("(none)"),
     [](FaultMatrix& t) {
         // The library has 6000 bytes and the server's SIZE answer is 1000 lower, hence "6000 of
         // 5000" in the message. The mismatch must not leave the file in place.
         return QFileInfo::exists(t.Install(QStringLiteral("DelZip190.dll")))
                    ? QStringLiteral("dll")
                    : QString();
     },
     "no library file"},
    {"stale temporary files of a killed run",
     [](FaultMatrix& t) {
         // With process number 4321 the name becomes ".kelo_Update.ini.4321.1.tmp". The dot after
         // %1 also keeps the number's digits from being read as part of the placeholder.
         const QString stale = QStringLiteral(".%1.") +
                               QString::number(FaultMatrix::DeadProcess()) +
                               QStringLiteral(".1.tmp");
         WriteFileBytes(t.Install(stale.arg(QStringLiteral("kelo_Update.ini"))), "half");
         WriteFileBytes(t.RegistryFolder() + stale.arg(QStringLiteral(".values")), "half");
     },
     QString(), QStringLiteral("installed"), QStringLiteral("Y"),
     [](FaultMatrix& t) {
         return (FaultMatrix::Entries(t.Install()) + FaultMatrix::Entries(t.RegistryFolder()))
             .filter(QStringLiteral(".tmp"))
             .join(u' ');
     },
     "no temporary file"},
    {"damaged registry store",
     [](FaultMatrix& t) {
         WriteFileBytes(t.RegistryFolder() + QStringLiteral(".values"), "sz\tno line end");
     },
     QStringLiteral("The registry store was damaged; it is kept as "), QStringLiteral("installed"),
     QStringLiteral("Y"),
     [](FaultMatrix& t) {
         // Exactly one kept copy is asked for: none would mean the damaged data was lost.
         return FaultMatrix::Entries(t.RegistryFolder())
                            .filter(QStringLiteral(".values.damaged-"))
                            .size() == 1
                    ? QString()
                    : QStringLiteral("damaged store not kept");
     },
     "the damaged store kept beside the new one"},
};

// GoogleTest finds this through Row's namespace, so it must stay beside the type. Without it, a
// failure would print the row as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique.
// Other characters are dropped and the next letter is raised: "short SIZE answer" becomes
// "ShortSIZEAnswer". Two rows differing only in spaces or punctuation could therefore clash.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        // The cast matters because isalnum and toupper are undefined for negative values, which a
        // plain char can hold.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// A row then runs as Faults/FaultMatrix.EndsAsItShould/ZipBomb, a name that can be used to filter
// for it alone.
INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(Rows), RowName);

} // namespace
