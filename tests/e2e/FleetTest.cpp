// What IT staff need to put a product on many PCs: checksums made by
// sha256sum beside the files, a layout fetched once and installed from
// without the FTP server, a detection rule, one installation at a time, and
// a look before the install.
#include "InstallerTexts.h"
#include "Mount.h"
#include "UnattendedFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The order is the order of the downloads: the case without checksums compares the server's RETR
// commands with SHA256SUMS followed by this list. The list is also the default for both checksum
// helpers and the set ExpectInstalled looks for in the output.
const QStringList ErpFiles{QStringLiteral("DelZip190.dll"), QStringLiteral("kelo_System.Zip"),
                           QStringLiteral("kelo_ERP.Zip")};

// Lower-case hex, as toHex() writes it and as sha256sum prints it, so digests can be compared as
// plain text.
QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The digest sha256sum listed for `name` in `sumsFile`.
QString ListedHex(const QString& sumsFile, const QString& name) {
    // A line of the list is 64 hex digits, two separator characters and the name. The space put
    // before the name keeps a longer name with the same ending from matching, and left(64) then
    // cuts out the digest.
    for (const QByteArray& line : ReadFileBytes(sumsFile).split('\n'))
        if (line.endsWith(" " + name.toUtf8()))
            return QString::fromLatin1(line.left(64));
    // An unlisted name gives an empty string. ExpectRefused would then look for a message with no
    // expected sum in it and fail, so a missing entry does not go unnoticed.
    return {};
}

// The run log line of the window's refusal.
QString AnotherRunLine() {
    // The tabs belong to the text: it is a piece of a log line, not of what the user reads.
    // OneInstallationAtATime both waits for it and asserts it, so the two cannot drift apart.
    return QStringLiteral("\tdialog\tinformation\tAnother installation is running");
}

// Helpers shared by the tests below. They put checksums into the served folder, extend argument
// lists, and look at what a run left on the drive, beside the installer and in its log. Members
// are protected, which is why the parameterized suite has to open them again for its cases.
class FleetTest : public UnattendedTest {
protected:
    // SHA256SUMS for `files` in the FTP folder, as sha256sum writes it.
    void PutChecksumList(const QStringList& files = ErpFiles) { PutSha256Sums(ftpFolder, files); }
    // NAME.sha256 beside each file.
    void PutChecksumFiles(const QStringList& files = ErpFiles) {
        for (const QString& file : files) {
            // Each file is summed on its own, so its .sha256 holds a single line for that file.
            // The digest is therefore the first 64 bytes, which the altered library case relies
            // on.
            const auto [sum, status] = Sha256sum(ftpFolder, {file});
            // ASSERT_EQ leaves only this helper, not the calling test. After a failure the
            // remaining files get no .sha256 and the test goes on, already marked as failed.
            ASSERT_EQ(status, 0) << sum.toStdString();
            WriteFileBytes(ftpFolder + file + QStringLiteral(".sha256"), sum);
        }
    }
    // The first list is taken by value, so appending never changes the caller's list, and one base
    // list can serve several runs.
    QStringList With(QStringList arguments, const QStringList& more) const {
        return arguments << more;
    }
    QString RunLog() const { return QString::fromUtf8(ReadFileBytes(logFile)); }
    // Nothing of the product unpacked, and nothing of the refused file (nor a
    // part of any) left next to the installer; an archive fetched before it
    // waits there for the retry, as after any failed download.
    void ExpectNothingUnpacked(const QString& refused) const {
        EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/Modules"))));
        EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/kelo_ERP.EXE"))));
        // Hidden files are included so that a partial download cannot escape the check by its
        // attribute. The refused name and *.part are the only filters: with kelo_ERP.Zip refused,
        // a complete kelo_System.Zip may stay. A folder that does not exist also gives an empty
        // list and passes.
        EXPECT_EQ(QDir(ExeFolder())
                      .entryList({refused, QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                  QStringList{});
    }
};

// Needed because of a circle: ChecksumCase names this class in its callbacks, while the class
// takes ChecksumCase as its parameter type.
class ChecksumInstallTest;

// One row of the checksum table. `arrange` prepares the server folder or the settings before the
// run, `exitCode` is what the run must return, and `expect` looks at the output and at what was
// left behind.
struct ChecksumCase {
    const char* name;
    std::function<void(ChecksumInstallTest&)> arrange;
    int exitCode;
    std::function<void(ChecksumInstallTest&, const RunResult&)> expect;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be
// described by the raw bytes of the struct instead of its name.
void PrintTo(const ChecksumCase& c, std::ostream* out) {
    *out << c.name;
}

// The case callbacks are plain lambdas, not members, so they can reach only public names through
// the reference they get. A fixture member that a new case needs must be added to these
// declarations.
class ChecksumInstallTest : public FleetTest, public testing::WithParamInterface<ChecksumCase> {
public:
    using FleetTest::Drive;
    using FleetTest::ExeFolder;
    using FleetTest::ExpectNothingUnpacked;
    using FleetTest::extraSettings;
    using FleetTest::FtpCommands;
    using FleetTest::ftpFolder;
    using FleetTest::PutChecksumFiles;
    using FleetTest::PutChecksumList;
    using FleetTest::RegistryMark;
    using FleetTest::RunLog;
};

TEST_P(ChecksumInstallTest, AnInstallMeetsTheChecksumsBesideItsFiles) {
    Arrange();
    // The case comes after the common Arrange() and before the run, because it sums or alters the
    // files that are in the FTP folder by then.
    GetParam().arrange(*this);
    const RunResult run = Run(InstallArguments());
    // EXPECT rather than ASSERT: with a wrong exit code the case's own checks still run and tell
    // more about what happened.
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out.toStdString() << run.err.toStdString();
    GetParam().expect(*this, run);
}

// `listedIn` is either the name of the common list or the bare suffix ".sha256", which stands for
// a file of its own per download. For DelZip190.dll the suffix makes the pattern end in "matches
// DelZip190\.dll\.sha256", while SHA256SUMS goes in as it is.
void ExpectInstalled(ChecksumInstallTest& t, const RunResult& run, const QString& listedIn) {
    EXPECT_EQ(t.RegistryMark(), QStringLiteral("Y"));
    EXPECT_TRUE(QFile::exists(t.Drive(QStringLiteral("kelo_ERP8/kelo_ERP.EXE"))));
    for (const QString& file : ErpFiles)
        EXPECT_TRUE(run.out.contains(QRegularExpression(
            QStringLiteral("\tok\t%1, SHA-256 matches %2")
                .arg(QRegularExpression::escape(file),
                     listedIn == QStringLiteral(".sha256")
                         ? QRegularExpression::escape(file) + QStringLiteral("\\.sha256")
                         : listedIn))))
            << file.toStdString() << "\n"
            << run.out.toStdString();
}

// A file changed on the server after its checksum was made: refused by name,
// with both sums, before anything is unpacked.
void ExpectRefused(ChecksumInstallTest& t, const RunResult& run, const QString& file,
                   const QString& listedIn, const QString& listedHex) {
    // Hashes the file as it is on the server now, so the received sum is that of the altered
    // bytes. Call this only while the altered file is still in place.
    const QString received = Hex(ReadFileBytes(t.ftpFolder + file));
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 does not match its checksum in %2: expected "
                                                "SHA-256 %3, received %4. The file on the server "
                                                "changed after its checksum was made, or it was "
                                                "altered on the way")
                                     .arg(file, listedIn, listedHex, received)))
        << run.err.toStdString();
    t.ExpectNothingUnpacked(file);
}

// The last argument turns each case's name into the end of the test's name. GoogleTest accepts
// only letters, digits and underscores there, and no name may occur twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumInstallTest,
    testing::Values(
        ChecksumCase{"ListInTheFolder", [](ChecksumInstallTest& t) { t.PutChecksumList(); }, 0,
                     [](ChecksumInstallTest& t, const RunResult& run) {
                         ExpectInstalled(t, run, QStringLiteral("SHA256SUMS"));
                     }},
        ChecksumCase{"FileBesideEachFile", [](ChecksumInstallTest& t) { t.PutChecksumFiles(); }, 0,
                     [](ChecksumInstallTest& t, const RunResult& run) {
                         ExpectInstalled(t, run, QStringLiteral(".sha256"));
                         // The list was asked for once; no file's own sum was refused.
                         EXPECT_EQ(
                             t.FtpCommands(QStringLiteral("<- RETR")),
                             (QStringList{"SHA256SUMS", "DelZip190.dll.sha256", "DelZip190.dll",
                                          "kelo_System.Zip.sha256", "kelo_System.Zip",
                                          "kelo_ERP.Zip.sha256", "kelo_ERP.Zip"}));
                     }},
        ChecksumCase{"ArchiveAlteredAfterItsSum",
                     [](ChecksumInstallTest& t) {
                         // The sum has to be made before the byte changes. The other way round,
                         // the list would describe the altered file and the install would succeed.
                         t.PutChecksumList();
                         AlterOneByte(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
                     },
                     6,
                     [](ChecksumInstallTest& t, const RunResult& run) {
                         // The expected digest comes from the list, not from the file: hashing the
                         // file at this point would give the received sum, and the two halves of
                         // the message could not be told apart.
                         const QString listed =
                             ListedHex(t.ftpFolder + QStringLiteral("SHA256SUMS"),
                                       QStringLiteral("kelo_ERP.Zip"));
                         ExpectRefused(t, run, QStringLiteral("kelo_ERP.Zip"),
                                       QStringLiteral("SHA256SUMS"), listed);
                         // The question is compared with its carriage returns turned into line
                         // feeds, the form in which the command line prints it. The " -> no" after
                         // it shows that the run declined the retry by itself and did not loop on
                         // a file that cannot match.
                         EXPECT_TRUE(run.err.contains(QString(RetryQuestion).replace(u'\r', u'\n') +
                                                      QStringLiteral(" -> no")))
                             << run.err.toStdString();
                         // The mark as before the run: there was none.
                         EXPECT_EQ(t.RegistryMark(), QStringLiteral("(none)"));
                     }},
        ChecksumCase{
            "LibraryAlteredAfterItsSum",
            [](ChecksumInstallTest& t) {
                // Sums for all three files, then one changed byte in the library only, so the
                // refusal has to come from the library's own .sha256.
                t.PutChecksumFiles();
                AlterOneByte(t.ftpFolder + QStringLiteral("DelZip190.dll"));
            },
            6,
            [](ChecksumInstallTest& t, const RunResult& run) {
                // The .sha256 was written before the change and still holds the old digest in its
                // first 64 characters.
                const QString listed = QString::fromLatin1(
                    ReadFileBytes(t.ftpFolder + QStringLiteral("DelZip190.dll.sha256")).left(64));
                ExpectRefused(t, run, QStringLiteral("DelZip190.dll"),
                              QStringLiteral("DelZip190.dll.sha256"), listed);
                // Never loaded: it is not where the unpacking would load it from.
                EXPECT_FALSE(QFile::exists(t.Drive(QStringLiteral("kelo_ERP8/DelZip190.dll"))));
            }},
        ChecksumCase{"RequiredAndMissing",
                     [](ChecksumInstallTest& t) {
                         // No checksum of either kind is put on the server here, so the setting
                         // alone decides between this refusal and the plain success of
                         // NoneAndNotRequired.
                         t.extraSettings = QStringLiteral("RequireChecksums = yes\n");
                     },
                     6,
                     [](ChecksumInstallTest& t, const RunResult& run) {
                         EXPECT_TRUE(run.err.contains(QStringLiteral(
                             "DelZip190.dll has no checksum: neither SHA256SUMS nor "
                             "DelZip190.dll.sha256 on the server lists it, and RequireChecksums = "
                             "yes refuses a file without one.")))
                             << run.err.toStdString();
                         // The refusal comes before the download, not after it. The list is
                         // searched for the exact name, so a request for DelZip190.dll.sha256
                         // would not count as a fetch of the library.
                         EXPECT_FALSE(t.FtpCommands(QStringLiteral("<- RETR"))
                                          .contains(QStringLiteral("DelZip190.dll")));
                         t.ExpectNothingUnpacked(QStringLiteral("DelZip190.dll"));
                     }},
        ChecksumCase{
            "NoneAndNotRequired", [](ChecksumInstallTest&) {}, 0,
            [](ChecksumInstallTest& t, const RunResult& run) {
                EXPECT_EQ(t.RegistryMark(), QStringLiteral("Y"));
                // One refused request, logged and not shown.
                EXPECT_EQ(t.FtpCommands(QStringLiteral("<- RETR")),
                          QStringList{QStringLiteral("SHA256SUMS")} + ErpFiles);
                // Looks for the word in any case, so no message about checksums in whatever
                // wording may reach the user. The run log, checked next, is where the absence is
                // recorded.
                EXPECT_FALSE(run.err.contains(QStringLiteral("checksum"), Qt::CaseInsensitive))
                    << run.err.toStdString();
                EXPECT_TRUE(t.RunLog().contains(QStringLiteral("\tchecksums\tnone\tno "
                                                               "SHA256SUMS on the server")))
                    << t.RunLog().toStdString();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// One download for many PCs: the layout, then installs from it with the
// FTP server gone, which leave exactly what an install from the server
// leaves.
TEST_F(FleetTest, AnInstallFromALayoutEqualsOneFromTheServer) {
    Arrange();
    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    // Taken before ForgetInstall() clears the installation. Both the snapshot and the INI bytes
    // are the measure for the later install from the layout.
    const InstallSnapshot fromServer = Snapshot();
    const QByteArray iniFromServer =
        ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    ForgetInstall();

    const QString layout = workspace.file(QStringLiteral("layout"));
    const RunResult made = Run(With(InstallArguments(false), {QStringLiteral("--layout"), layout}));
    ASSERT_EQ(made.exitCode, 0) << made.out.toStdString() << made.err.toStdString();
    EXPECT_EQ(QDir(layout).entryList(QDir::Files, QDir::Name),
              (QStringList{"DelZip190.dll", "SHA256SUMS", "kelo_ERP.Zip", "kelo_System.Zip"}));
    // sha256sum itself checks the list the installer wrote: the status is 0 only if each listed
    // file is present and matches, which also proves the format is one the standard tool reads.
    const auto [checked, status] =
        Sha256sum(layout, {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")});
    EXPECT_EQ(status, 0) << checked.toStdString();
    EXPECT_FALSE(QDir(Drive()).exists()) << "a layout installs nothing";
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));

    // Another product's layout in the same folder adds to its list.
    ASSERT_EQ(Run(With(InstallArguments(false),
                       {QStringLiteral("--layout"), layout, QStringLiteral("--product=POS")}))
                  .exitCode,
              0);
    const auto [both, bothStatus] =
        Sha256sum(layout, {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")});
    EXPECT_EQ(bothStatus, 0);
    // Three files of ERP and one more for POS. A list written anew for the second product, or one
    // that names a shared file twice, would give a different count.
    EXPECT_EQ(both.count(": OK\n"), 4) << both.toStdString();

    // Destroys the server once both layouts are made. From here on a run that still tried to fetch
    // from it would fail.
    ftp.reset();
    const RunResult installed = Run(With(InstallArguments(), {QStringLiteral("--source"), layout}));
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString() << installed.err.toStdString();
    EXPECT_TRUE(installed.out.contains(QStringLiteral("step\tserver check\tskipped\t")));
    // The \1 demands that the second figure repeat the first, as in "1000, 1000, 100%", so the
    // file's line must reach its full size. Multiline mode lets ^ and $ match at each line of the
    // output.
    EXPECT_TRUE(installed.out.contains(
        QRegularExpression(QStringLiteral("^file\tkelo_System.Zip\t(\\d+)\t\\1\t100%(\t|$)"),
                           QRegularExpression::MultilineOption)))
        << installed.out.toStdString();
    const InstallSnapshot fromLayout = Snapshot();
    ExpectSameInstall(fromLayout, fromServer);
    EXPECT_EQ(ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini"))), iniFromServer);
    // The four product files and SHA256SUMS: the install neither moved files out of the folder nor
    // left any of its own there.
    EXPECT_EQ(QDir(layout).entryList(QDir::Files).size(), 5) << "the layout stays as it was";

    // A layout file changed after the layout was made is refused.
    ForgetInstall();
    // The list in the layout keeps the old sum, so the changed archive must be refused just as a
    // changed file on the server is, with the same exit code 6.
    AlterOneByte(layout + QStringLiteral("/kelo_System.Zip"));
    const RunResult refused = Run(With(InstallArguments(), {QStringLiteral("--source"), layout}));
    EXPECT_EQ(refused.exitCode, 6) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("kelo_System.Zip does not match its checksum in SHA256SUMS")))
        << refused.err.toStdString();
    // With a source folder the message has to name that folder instead of the server, written with
    // native separators.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The file in %1 changed after its checksum")
                                         .arg(QDir::toNativeSeparators(layout))))
        << refused.err.toStdString();
    ExpectNothingUnpacked(QStringLiteral("kelo_System.Zip"));

    // A source folder that was never created. The run must stop with its own message about the
    // folder, not with a checksum refusal.
    const RunResult nowhere = Run(With(
        InstallArguments(), {QStringLiteral("--source"), workspace.file(QStringLiteral("none"))}));
    EXPECT_EQ(nowhere.exitCode, 6);
    EXPECT_TRUE(nowhere.err.contains(QStringLiteral("설치 파일 폴더를 열 수 없습니다.")))
        << nowhere.err.toStdString();
}

// The window, logging in as its user does, with PackageSource set and the
// FTP server gone: no server check, the files from the layout, and what an
// install from the server leaves.
TEST_F(FleetTest, TheWindowInstallsFromThePackageSourceWithoutTheServer) {
    Arrange();
    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    const InstallSnapshot fromServer = Snapshot();
    ForgetInstall();
    const QString layout = workspace.file(QStringLiteral("layout"));
    ASSERT_EQ(Run(With(InstallArguments(false), {QStringLiteral("--layout"), layout})).exitCode, 0);
    ftp.reset();

    // The window lives in the test's own process, so its settings are assigned directly instead of
    // being passed as arguments. This must precede the login, which already works with them.
    Deployment().CustomerInfoHost = customerHost;
    Deployment().PackageSource = layout;
    Find<QLineEdit>("txt_UserID")->setText(UserId);
    Find<QLineEdit>("txt_Password")->setText(Password);
    window->btn_LoginClick();
    ASSERT_TRUE(window->isVisible()) << "the server check would have closed it";
    // Must be set before the click: the installation runs inside mouseClick() and asks its
    // question there.
    prompts->answers = {PromptAnswer::Yes};
    QTest::mouseClick(Find<ClickableGroupBox>("pnl_CorpInstall"), Qt::LeftButton);
    // The window closes after a successful install. If it is still visible, the texts of the
    // prompts tell why, and comparing snapshots would be pointless.
    ASSERT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    ExpectSameInstall(Snapshot(), fromServer);
}

// A detection rule: no login, no network, no run log; and an install that
// finds its product there does nothing.
TEST_F(FleetTest, StatusTellsInstalledFromNotAndAnInstallSkipsAnInstalledProduct) {
    Arrange();
    // Only the product is given, with no user, password or setting, since a detection rule has
    // nothing else to offer. The same list is used for all three states: before, after, and with
    // the updater gone.
    const QStringList status{QStringLiteral("--status"), QStringLiteral("--product"),
                             QStringLiteral("ERP")};
    const RunResult before = Run(status);
    EXPECT_EQ(before.exitCode, 1);
    // Compared as a whole, not searched, so any extra line on standard output would fail the test.
    // Tools that parse the output depend on this single line.
    EXPECT_EQ(before.out,
              QStringLiteral(
                  "status\tERP\tnot installed\tthe registry mark \"시스템설치\" is not set\n"));

    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    const RunResult after = Run(status);
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.out, QStringLiteral("status\tERP\tinstalled\tkelo_ERP in %1\n")
                             .arg(Drive(QStringLiteral("kelo_ERP8/"))));
    EXPECT_EQ(Run({QStringLiteral("--status"), QStringLiteral("--product=CTI")}).exitCode, 1)
        << "another product's folder holds no updater";

    // A copy of the commands so far. If the list is the same after the skipped run, that run sent
    // the server nothing at all, not even a login.
    const QStringList commands = FtpCommands(QStringLiteral("<-"));
    const RunResult skipped =
        Run(With(InstallArguments(), {QStringLiteral("--skip-if-installed")}));
    // A code of its own, so a fleet tool can tell "already there" from a fresh install (0) and
    // from "not installed" (1 from --status).
    EXPECT_EQ(skipped.exitCode, 13) << skipped.err.toStdString();
    EXPECT_TRUE(skipped.out.contains(QStringLiteral("nothing to do\tkelo_ERP in ")));
    EXPECT_EQ(FtpCommands(QStringLiteral("<-")), commands) << "nothing fetched";
    EXPECT_FALSE(LastLogLine(QStringLiteral("end\tfailed")).isEmpty());

    // Only the updater goes, while the registry mark stays set. Status must therefore look at the
    // file as well as the mark, and --skip-if-installed must then install again instead of
    // trusting the mark.
    QFile::remove(Drive(QStringLiteral("kelo_ERP8/kelo_Update.EXE")));
    const RunResult gone = Run(status);
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.out.contains(QStringLiteral("kelo_Update.EXE is not there")));
    EXPECT_EQ(Run(With(InstallArguments(), {QStringLiteral("--skip-if-installed")})).exitCode, 0);

    EXPECT_FALSE(QDir(workspace.file(QStringLiteral("state/belmora"))).exists())
        << "--status writes no run log (the installs log to --log)";
    // --yes answers questions, and --status asks none. The combination is refused as wrong usage
    // with code 2, which a detection rule can tell from "not installed".
    const RunResult bad = Run({QStringLiteral("--status"), QStringLiteral("--product"),
                               QStringLiteral("ERP"), QStringLiteral("--yes")});
    EXPECT_EQ(bad.exitCode, 2);
}

// Two installs at once would each write the configuration file and the
// registry: the second is refused at once, and a run that was killed never
// leaves the lock behind.
TEST_F(FleetTest, OneInstallationAtATime) {
    Arrange({.rate = 600000}); // the system archive takes about five seconds

    const std::unique_ptr<QProcess> first = Start(InstallArguments());
    // Declared outside the callback, which fills them while the first run is still going; the
    // assertions follow after it has ended.
    RunResult second, window;
    bool started = false;
    // The callback gets each output line of the first run. Starting the others from here, at the
    // first line about the system archive, guarantees that the first is in the middle of its work.
    // `started` keeps later progress lines of the same file from starting them again.
    const RunResult firstRun = Finish(*first, [&](QProcess&, const QString& line) {
        if (started || !line.startsWith(QStringLiteral("file\tkelo_System.Zip")))
            return;
        started = true;
        second = Run(InstallArguments());
        // The window as the user starts it: its message box is logged
        // before it shows.
        const std::unique_ptr<QProcess> shown = Start({});
        // An upper limit only: the loop ends as soon as the message is logged. Each pass appends
        // the log files again in full, so `logged` holds repeats, which does no harm to a search
        // for one line.
        const QDeadlineTimer deadline(60000);
        QString logged;
        while (!deadline.hasExpired() && !logged.contains(AnotherRunLine())) {
            QTest::qWait(50);
            for (const QFileInfo& file :
                 QDir(workspace.file(QStringLiteral("state/belmora"))).entryInfoList(QDir::Files))
                logged += QString::fromUtf8(ReadFileBytes(file.filePath()));
        }
        window.out = logged;
        // The message box would wait for a user who is not there, so the process is ended by force
        // once its log has been read.
        shown->kill();
        shown->waitForFinished(5000);
    });
    // If the line never came, `second` and `window` are still empty and the checks below would
    // mislead.
    ASSERT_TRUE(started) << firstRun.out.toStdString();
    EXPECT_EQ(second.exitCode, 14);
    EXPECT_EQ(second.err, QStringLiteral("Another installation is running\n"));
    EXPECT_TRUE(window.out.contains(AnotherRunLine())) << window.out.toStdString();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err.toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));

    // Killed outright in the middle of its download, the first leaves the
    // lock to the system, which lets go of it.
    ForgetInstall();
    // The mark is cleared just before this, so the "Y" at the end can come only from the third
    // run. The flag limits the kill to one signal and later proves that it was sent. SIGKILL
    // cannot be caught, so the installer gets no chance to tidy up.
    bool killed = false;
    const RunResult victim = Run(InstallArguments(), [&](QProcess& process, const QString& line) {
        if (!killed && line.startsWith(QStringLiteral("file\tkelo_System.Zip"))) {
            killed = true;
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        }
    });
    ASSERT_TRUE(killed);
    EXPECT_EQ(victim.exitCode, -1);
    // The third run gets a fresh server instead of the one whose client vanished. ServeCustomer
    // has to follow, because it hands out the new server's port.
    ftp.reset();
    StartFtp();
    ServeCustomer(ftp->portText());
    const RunResult third = Run(InstallArguments());
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
}

// A fleet tool collects one line per PC, whatever stopped the look.
TEST_F(FleetTest, PreflightSaysOkWithItsFiguresOrWhyNot) {
    Arrange();
    const QStringList preflight = With(InstallArguments(false), {QStringLiteral("--preflight")});
    const RunResult ok = Run(preflight);
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString() << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("would fetch\tkelo_ERP.Zip\t")))
        << ok.out.toStdString();
    // Both figures must stand on the same line, as "." does not match a line break. The text "(its
    // directory)" shows that the size was read from the archive and not estimated.
    EXPECT_TRUE(ok.out.contains(
        QRegularExpression(QStringLiteral("^preflight\tok\t.*kelo_ERP.Zip unpacks to \\d+ MB "
                                          "\\(its directory\\).*space: needs \\d+ MB "
                                          "in .*, where \\d+ MB are free"),
                           QRegularExpression::MultilineOption)))
        << ok.out.toStdString();
    // Exactly one summary line, which is what a tool that gathers one line per PC counts on.
    EXPECT_EQ(ok.out.count(QRegularExpression(QStringLiteral("^preflight\t"),
                                              QRegularExpression::MultilineOption)),
              1);
    EXPECT_FALSE(QDir(Drive()).exists()) << "the look makes nothing";
    // The filter keeps only the archives and ignores requests for checksums. Each archive is asked
    // for once, although nothing is installed.
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")).filter(QStringLiteral(".Zip")),
              (QStringList{"kelo_System.Zip", "kelo_ERP.Zip"}))
        << "only archive tails and directories";

    // A server that starts no download part-way gives no directory.
    ftp.reset();
    StartFtp({.noRest = true});
    ServeCustomer(ftp->portText());
    // Without the directory the preflight still succeeds, but on a guess of three times the
    // archive's size: 2 MB would count as 6 MB. The words "about" and "estimated" must tell the
    // reader so.
    const RunResult estimated = Run(preflight);
    EXPECT_EQ(estimated.exitCode, 0) << estimated.out.toStdString();
    EXPECT_TRUE(estimated.out.contains(QStringLiteral("kelo_ERP.Zip unpacks to about")))
        << estimated.out.toStdString();
    EXPECT_TRUE(estimated.out.contains(QStringLiteral("(estimated: 3 times its size")));

    // Takes effect on the next run although the argument list was built earlier. An install with
    // this setting ends with 6, while the preflight reports the same reason with its own code 15.
    extraSettings = QStringLiteral("RequireChecksums = yes\n");
    const RunResult unchecked = Run(preflight);
    EXPECT_EQ(unchecked.exitCode, 15);
    EXPECT_TRUE(
        unchecked.out.contains(QStringLiteral("preflight\tfail\tDelZip190.dll has no checksum")))
        << unchecked.out.toStdString();

    // Cleared first, so that the wrong password is the only thing left to stop the run.
    extraSettings.clear();
    password = QStringLiteral("wrong");
    const RunResult refused = Run(preflight);
    // A refused login keeps its own code 3 instead of the preflight's 15, and the summary line
    // must still come last.
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.out.endsWith(QStringLiteral("preflight\tfail\tlogin refused (exit 3)\n")))
        << refused.out.toStdString();
}

// Small disks and a read-only one: in a private mount namespace.
using FleetPreflightDisks = FleetTest;

TEST_F(FleetPreflightDisks, TooLittleSpaceOrAReadOnlyDriveFailsWithTheFigures) {
    // The variable is only a promise by whoever starts the tests that the mounts stay private;
    // nothing here verifies it. The skip leaves before Arrange().
    if (qEnvironmentVariableIsEmpty("BELMORA_PRIVATE_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "needs root in a private mount namespace (unshare -m) for a small disk";
    Arrange();
    const QStringList preflight = With(InstallArguments(false), {QStringLiteral("--preflight")});
    {
        // Each disk is a local of its own block, so its lifetime ends before the next block mounts
        // something else at the same folder.
        const auto disk = Mount::SmallDisk(Drive(), "2m");
        // errno is read only when the mount failed, right after the call, before anything else can
        // overwrite it.
        ASSERT_TRUE(disk) << std::strerror(errno);
        const RunResult small = Run(preflight);
        EXPECT_EQ(small.exitCode, 15) << small.out.toStdString() << small.err.toStdString();
        // Ranges instead of exact figures: a 2 MB disk loses a little to the file system, so 1 or
        // 2 MB are free, and the need may shift slightly with the size of the test files.
        EXPECT_TRUE(small.out.contains(
            QRegularExpression(QStringLiteral("^preflight\tfail\tnot enough space: needs [6-9] MB "
                                              "in .*kelo_ERP8/, where [12] MB are "
                                              "free$"),
                               QRegularExpression::MultilineOption)))
            << small.out.toStdString();
    }
    {
        const auto disk = Mount::SmallDisk(Drive(), "64m");
        ASSERT_TRUE(disk) << std::strerror(errno);
        const RunResult roomy = Run(preflight);
        EXPECT_EQ(roomy.exitCode, 0) << roomy.out.toStdString();
        EXPECT_TRUE(roomy.out.contains(QStringLiteral("\npreflight\tok\t")));
        // And the install the look promised.
        EXPECT_EQ(Run(InstallArguments()).exitCode, 0);
    }
    {
        // Has to come before the mount: once the drive is read-only, nothing on it can be removed.
        ForgetInstall();
        const auto readOnly = Mount::ReadOnly(Drive());
        ASSERT_TRUE(readOnly) << std::strerror(errno);
        const RunResult refused = Run(preflight);
        EXPECT_EQ(refused.exitCode, 15);
        EXPECT_TRUE(
            refused.out.contains(QStringLiteral("cannot be written: Read-only file system")))
            << refused.out.toStdString();
    }
}

} // namespace
