// The installer without a window against the test servers: an install that
// matches a window run, the dry run, the exit status of each class of
// failure, a stop by signal and the run log.
#include "InstallerTexts.h"
#include "Mount.h"
#include "UnattendedFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

TEST_F(UnattendedTest, ErpInstallLeavesWhatAWindowRunLeaves) {
    Arrange();
    const RunResult run = Run(InstallArguments());
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")),
              (QStringList{"SHA256SUMS", "DelZip190.dll", "kelo_System.Zip", "kelo_ERP.Zip"}));
    EXPECT_FALSE(QFile::exists(ExeFolder() + QStringLiteral("kelo_ERP.Zip")));
    const InstallSnapshot unattended = Snapshot();
    EXPECT_EQ(unattended.mark, QStringLiteral("Y"));
    EXPECT_EQ(unattended.registrations.size(), 2);
    EXPECT_EQ(unattended.ini[QStringLiteral("CONFIG")][QStringLiteral("VENDOR")],
              QStringLiteral("[C001/KIM] 벨모라상사"));
    EXPECT_TRUE(unattended.files.contains(QStringLiteral("kelo_ERP8/kelo_ERP.EXE 12")))
        << unattended.files.join(u'\n').toStdString();

    // Steps and per-file progress on standard output, the dialogs on standard error.
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("step\tdownload product archive\tok\tkelo_ERP.Zip")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(
        QRegularExpression(QStringLiteral("^file\tkelo_System.Zip\t(\\d+)\t\\1\t100%\t\\d+\t0$"),
                           QRegularExpression::MultilineOption)))
        << run.out.toStdString();
    EXPECT_LE(run.out.count(QStringLiteral("file\tkelo_ERP.Zip")), 12);
    EXPECT_TRUE(run.err.contains(QStringLiteral("본사ERP 프로그램을 설치 하시겠습니까? -> yes")))
        << run.err.toStdString();

    // The same login, product click and run in the window, from a clean slate.
    ForgetInstall();
    InstallInTheWindow();
    ASSERT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    const InstallSnapshot windowed = Snapshot();
    ExpectSameInstall(windowed, unattended);
}

TEST_F(UnattendedTest, RunLogHasEveryStepAndNoSecret) {
    Arrange();
    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    const QString log = QString::fromUtf8(ReadFileBytes(logFile));
    for (const char* step :
         {"login\tok", "server check\tok", "configuration\tok", "connect\tok",
          "download library\tok", "download system archive\tok", "unpack product archive\tok",
          "register components\tok", "desktop shortcut\tok", "end\tok\texit 0"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(step))) << step << "\n" << log.toStdString();
    EXPECT_TRUE(
        log.contains(QRegularExpression(QStringLiteral("kelo_ERP.Zip, \\d+ bytes, [0-9.]+ s, "
                                                       "[0-9.]+ MB/s"))))
        << log.toStdString();

    const IniFile ini = ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    const auto config = ini[QStringLiteral("CONFIG")];
    QStringList secrets{Password,
                        QStringLiteral("ftp-pass"),
                        QStringLiteral("tiger"),
                        config[QStringLiteral("FTP_USER")],
                        config[QStringLiteral("FTP_PASS")],
                        config[QStringLiteral("DBPW")],
                        config[QStringLiteral("FTPPASS")]};
    for (const QString& secret : secrets) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
    for (const QString& account : {UserId, QStringLiteral("kelo"), QStringLiteral("scott")})
        EXPECT_FALSE(log.contains(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])") + account +
                                                     QStringLiteral("(?![A-Za-z0-9_])"))))
            << account.toStdString() << "\n"
            << log.toStdString();
}

TEST_F(UnattendedTest, WithoutYesListsTheFilesAndWritesNothing) {
    Arrange();
    const RunResult run = Run(InstallArguments(false));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const qint64 system = QFileInfo(ftpFolder + QStringLiteral("kelo_System.Zip")).size();
    EXPECT_TRUE(run.out.contains(QStringLiteral("would fetch\tDelZip190.dll\t6000\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("would fetch\tkelo_System.Zip\t%1\n").arg(system)));
    EXPECT_TRUE(run.out.contains(QStringLiteral("would fetch\tkelo_ERP.Zip\t")));
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")), QStringList{});
    EXPECT_FALSE(QDir(Drive()).exists());
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
}

// A customer's name or an ID may hold control characters: on the console
// they would drive the terminal or break the tab-separated lines.
TEST_F(UnattendedTest, ControlCharactersReachTheConsoleEscaped) {
    replyItems[QStringLiteral("Vendor_NM")] =
        QStringLiteral("벨\x1b[2J모라\a\t\b\x7f") + QChar(0x9b) + QStringLiteral("상사");
    Arrange();
    const RunResult dryRun = Run(InstallArguments(false));
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err.toStdString();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral(
        "step\tlogin\tok\t[C001/KIM] 벨\\x1b[2J모라\\x07\\x09\\x08\\x7f\\x9b상사\n")))
        << dryRun.out.toStdString();

    QStringList arguments = InstallArguments(false);
    arguments[3] = QStringLiteral("kim\x1b]0;x\a");
    const RunResult refused = Run(arguments);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("KIM\\x1b]0;X\\x07님 사용자 인증을 할 수 없습니다.")))
        << refused.err.toStdString();

    for (const RunResult* run : {&dryRun, &refused})
        for (const QString& text : {run->out, run->err})
            for (const QChar c : text)
                ASSERT_TRUE(
                    c == u'\n' || c == u'\t' ||
                    (c >= u' ' && c != QChar(0x7f) && (c.unicode() < 0x80 || c.unicode() >= 0xa0)))
                    << "raw control character " << int(c.unicode()) << " in\n"
                    << text.toStdString();
}

// The environment a process started with stays readable in
// /proc/PID/environ for as long as it runs, whatever unsetenv does.
TEST_F(UnattendedTest, ThePasswordVariableIsWipedFromTheProcessOnceRead) {
    extraSettings = QStringLiteral("HttpTimeoutSeconds = 2\n");
    ServeCustomer(ClosedPort(), {QStringLiteral("--mode"), QStringLiteral("hang")});
    QByteArray environment;
    const RunResult run = Run(InstallArguments(false), [&](QProcess& process, const QString& line) {
        // The login waits for the page now: the password has been read.
        if (line.startsWith(QStringLiteral("log\t")))
            environment =
                ReadFileBytes(QStringLiteral("/proc/%1/environ").arg(process.processId()));
    });
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    ASSERT_FALSE(environment.isEmpty());
    EXPECT_FALSE(environment.contains(Password.toUtf8()));
    EXPECT_TRUE(environment.contains("XDG_STATE_HOME=")) << "the rest stays";
}

// A value pasted with its line keeps the CR of a Windows line end.
TEST_F(UnattendedTest, EveryPasswordSourceDropsOneTrailingCr) {
    Arrange();
    password = Password + QStringLiteral("\r");
    EXPECT_EQ(Run(InstallArguments(false)).exitCode, 0) << "--password-env";

    const QString file = workspace.file(QStringLiteral("password.txt"));
    WriteFileBytes(file, (Password + QStringLiteral("\r\nsecond line\n")).toUtf8());
    QStringList arguments = InstallArguments(false);
    arguments[arguments.indexOf(QStringLiteral("--password-env"))] =
        QStringLiteral("--password-file");
    arguments[arguments.indexOf(PasswordVariable)] = file;
    EXPECT_EQ(Run(arguments).exitCode, 0) << "--password-file";
}

// A password with a line break would reach the FTP server as a command of
// its own after the login: the record is refused before anything connects.
TEST_F(UnattendedTest, AReplyFieldThatWouldInjectACommandEndsTheLogin) {
    replyItems[QStringLiteral("FTPPASS")] = QStringLiteral("ftp-pass\r\nMKD /injected");
    Arrange();
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("FTPPASS in the reply holds a line break or NUL")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("MKD"))) << run.err.toStdString();
    EXPECT_EQ(FtpCommands(QStringLiteral("<-")), QStringList{}) << "the server never saw a login";
    EXPECT_FALSE(QFile::exists(ftpFolder + QStringLiteral("injected")));
}

// A server that repeats the login in its refusal must not put the FTP
// password, which the user never sees, on the console, in a dialog or in
// the log.
TEST_F(UnattendedTest, AServerEchoingThePasswordIsShownWithoutIt) {
    PutStandardFiles();
    FtpServerOptions echoing;
    echoing.echoLogin = true;
    StartFtp(echoing);
    ServeCustomer(ftp->portText());
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("530 Login incorrect for *** with password ***.")))
        << run.err.toStdString();
    const QString log = QString::fromUtf8(ReadFileBytes(logFile));
    for (const QString& text : {run.err, run.out, log})
        EXPECT_FALSE(text.contains(QStringLiteral("ftp-pass"))) << text.toStdString();

    // The window's dialog, from the same login.
    InstallInTheWindow();
    const QString shown = prompts->Texts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("with password ***."))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("ftp-pass"))) << shown.toStdString();
}

// The configuration file the run wrote is the run's: an archive may not
// replace it (on Windows, whatever the letter case of its name).
TEST_F(UnattendedTest, AnArchiveEntryThatWouldReplaceTheConfigurationFileIsRefused) {
    Arrange();
    PutArchive(QStringLiteral("kelo_ERP.Zip"),
               {QStringLiteral("kelo_ERP.EXE"), QStringLiteral("KELO_UPDATE.INI")});
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("KELO_UPDATE.INI (would replace a file this installation has written)")))
        << run.err.toStdString();
    const IniFile ini = ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    EXPECT_EQ(ini[QStringLiteral("CONFIG")][QStringLiteral("VENDOR")],
              QStringLiteral("[C001/KIM] 벨모라상사"));
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)")); // as before the run
}

// A fresh account has no desktop folder yet: it is made as the desktop
// makes it. Where none can be made, the step says the shortcut was not
// saved; the product is installed all the same.
TEST_F(UnattendedTest, TheShortcutIsReportedSavedOnlyWhenItWas) {
    Arrange();
    QDir(workspace.desktop()).removeRecursively();
    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    EXPECT_TRUE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop")));
    EXPECT_TRUE(
        LastLogLine(QStringLiteral("desktop shortcut\tok")).contains(QStringLiteral("kelo_ERP")));

    ForgetInstall();
    QDir(workspace.desktop()).removeRecursively();
    WriteFileBytes(workspace.desktop(), "a file where the desktop folder belongs");
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_TRUE(run.out.contains(QRegularExpression(
        QStringLiteral("step\tdesktop shortcut\tfailed\tnot saved: .*/kelo_ERP.desktop: Not a "
                       "directory\n"))))
        << run.out.toStdString();
    EXPECT_TRUE(LastLogLine(QStringLiteral("desktop shortcut\tfailed"))
                    .contains(QStringLiteral("not saved: ")));
}

TEST_F(UnattendedTest, HelpAndVersion) {
    const RunResult help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: belmora-installer ")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("Exit status")));
    const RunResult version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("belmora-installer 1.")))
        << version.out.toStdString();
}

TEST_F(UnattendedTest, WithoutLogOptionEachRunGetsAFileAndTheFolderKeepsTheLastTen) {
    QStringList arguments = InstallArguments(false);
    arguments.remove(arguments.indexOf(QStringLiteral("--log")), 2);
    for (int run = 0; run < 12; ++run)
        ASSERT_EQ(Run(arguments).exitCode, 4); // the page is not there: quick
    const QDir folder(workspace.file(QStringLiteral("state/belmora")));
    const QStringList logs = folder.entryList({QStringLiteral("run-*.log")}, QDir::Files);
    EXPECT_EQ(logs.size(), 10) << logs.join(u' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(folder.filePath(logs.value(0))))
                    .contains(QStringLiteral("\tend\tfailed\texit 4")));
}

TEST_F(UnattendedTest, SigtermStopsTheDownloadAndLeavesNothingHalfWritten) {
    Arrange({.rate = 300000}); // the system archive takes about ten seconds
    ExpectASigtermDuringTheDownloadLeavesNothingHalfWritten();
}

// The signal while an archive is unpacked ends the unpacking at its next
// entry or block, as the stop button does in the window: what was unpacked
// is whole, the mark stays "N" and the retry question was asked (and
// answered No).
TEST_F(UnattendedTest, SigtermStopsTheUnpackingAndLeavesNoPartialFile) {
    PutStandardFiles();
    const QStringList entries = PutSystemArchiveOfManyEntries();
    StartFtp();
    ServeCustomer(ftp->portText());
    bool signalled = false;
    const RunResult run = Run(InstallArguments(), [&](QProcess& process, const QString& line) {
        if (!signalled && line.startsWith(QStringLiteral("step\tunpack system archive\tstart"))) {
            signalled = true;
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        }
    });
    ASSERT_TRUE(signalled) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("step\tunpack system archive\tfailed")))
        << run.out.toStdString();
    EXPECT_TRUE(
        run.err.contains(QString(RetryQuestion).replace(u'\r', u'\n') + QStringLiteral(" -> no")))
        << run.err.toStdString();
    ExpectUnpackingStoppedCleanly(entries);
}

class UnattendedExitTest;

// One row per class of failure: what goes wrong and the exit status it gives.
struct ExitCase {
    const char* name;
    int exitCode;
    std::function<void(UnattendedExitTest&, QStringList&)> arrange;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class UnattendedExitTest : public UnattendedTest, public testing::WithParamInterface<ExitCase> {
public:
    using UnattendedTest::Arrange;
    using UnattendedTest::customerHost;
    using UnattendedTest::ftpFolder;
    using UnattendedTest::password;
    using UnattendedTest::PutFile;
    using UnattendedTest::PutStandardFiles;
    using UnattendedTest::scrambler;
    using UnattendedTest::ServeCustomer;
    using UnattendedTest::StartFtp;
    using UnattendedTest::workspace;
};

TEST_P(UnattendedExitTest, ExitStatusNamesTheFailure) {
    QStringList arguments = InstallArguments();
    GetParam().arrange(*this, arguments);
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out.toStdString() << run.err.toStdString();
    if (GetParam().exitCode > 2) {
        EXPECT_TRUE(
            QString::fromUtf8(ReadFileBytes(logFile))
                .contains(QStringLiteral("\tend\tfailed\texit %1").arg(GetParam().exitCode)));
    }
}

// A system archive whose component refuses to register.
void PutFailingComponent(UnattendedExitTest& t) {
    const QString stage = t.workspace.file(QStringLiteral("stage-failing"));
    QDir().mkpath(stage);
    QFile::copy(QStringLiteral(BELMORA_TEST_COMPONENT_FAILING), stage + QStringLiteral("/Bad.OCX"));
    QFile::remove(t.ftpFolder + QStringLiteral("kelo_System.Zip"));
    QProcess zip;
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-q"), t.ftpFolder + QStringLiteral("kelo_System.Zip"),
               QStringLiteral("Bad.OCX")});
    zip.waitForFinished(60000);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, UnattendedExitTest,
    testing::Values(
        ExitCase{"BadArguments", 2,
                 [](UnattendedExitTest&, QStringList& a) { a[1] = QStringLiteral("XYZ"); }},
        ExitCase{"PasswordOnTheCommandLine", 2,
                 [](UnattendedExitTest&, QStringList& a) {
                     a = QStringList{QStringLiteral("--product"),  QStringLiteral("ERP"),
                                     QStringLiteral("--user"),     QStringLiteral("KIM"),
                                     QStringLiteral("--password"), QStringLiteral("x")};
                 }},
        ExitCase{"LoginRefused", 3,
                 [](UnattendedExitTest& t, QStringList&) {
                     t.Arrange();
                     t.password = QStringLiteral("secret1!");
                 }},
        ExitCase{"AuthenticationPageUnreachable", 4, [](UnattendedExitTest&, QStringList&) {}},
        ExitCase{"FtpServerUnreachable", 5,
                 [](UnattendedExitTest& t, QStringList&) { t.ServeCustomer(ClosedPort()); }},
        ExitCase{"DownloadFailed", 6,
                 [](UnattendedExitTest& t, QStringList&) {
                     t.Arrange();
                     QFile::remove(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
                 }},
        ExitCase{"ExtractionFailed", 7,
                 [](UnattendedExitTest& t, QStringList&) {
                     t.Arrange();
                     t.PutFile(QStringLiteral("kelo_ERP.Zip"), "not an archive");
                 }},
        ExitCase{"ConfigurationFailed", 9,
                 [](UnattendedExitTest& t, QStringList&) {
                     t.Arrange();
                     t.scrambler = false;
                 }},
        ExitCase{"RegistrationFailed", 10,
                 [](UnattendedExitTest& t, QStringList&) {
                     t.Arrange();
                     PutFailingComponent(t);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk has its own exit status. The small disk is a tmpfs, so this
// runs as root in a private mount namespace (see CMakeLists.txt); elsewhere
// it says why it skips.
using UnattendedDiskFull = UnattendedTest;

TEST_F(UnattendedDiskFull, ExtractionThatFillsTheDiskExitsWithItsOwnStatus) {
    if (qEnvironmentVariableIsEmpty("BELMORA_PRIVATE_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "needs root in a private mount namespace (unshare -m) for a small disk";
    Arrange();
    // Files of a few bytes each: little declared, a page each on the tmpfs,
    // so the disk fills while the product archive unpacks.
    PutArchive(QStringLiteral("kelo_System.Zip"), {QStringLiteral("Grid.txt")});
    QStringList files;
    for (int i = 0; i < 400; ++i)
        files << QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    PutArchive(QStringLiteral("kelo_ERP.Zip"), files);
    const auto disk = Mount::SmallDisk(Drive(QStringLiteral("kelo_ERP8")), "1m");
    ASSERT_TRUE(disk) << std::strerror(errno);

    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 8) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("No space left on device")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("step\tunpack product archive\tfailed")))
        << run.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(logFile))
                    .contains(QStringLiteral("\tend\tfailed\texit 8")));
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)")); // as before the run
}

} // namespace
