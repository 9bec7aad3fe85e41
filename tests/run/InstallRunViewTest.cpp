// The installation run driven through its view alone: no window, no widget.
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "ExtractArchive.h"
#include "FtpClient.h"
#include "FtpTestServer.h"
#include "InstallRun.h"
#include "InstallView.h"
#include "InstallerState.h"
#include "InstallerTexts.h"
#include "ProductConfig.h"
#include "RunPacer.h"
#include "ScopedEnvironment.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempWorkspace.h"
#include "ZipBuilder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Takes the window's place: it records the modes, phases and closing the run asks for, answers
// prompts from a script, and owns the FTP client and extractor that the run works with.
class FakeView : public InstallView {
public:
    // Kept in order and with repeats, so a test can count how many times the steps were started.
    void SetScreenMode(ScreenMode mode) override { modes.push_back(mode); }
    ProgressMeter& FileBar() override { return file; }
    ProgressMeter& TotalBar() override { return total; }
    void ShowPhase(const QString& text) override { phases << text; }
    // Fits the fixture, which fills in FTPOUTIP and leaves FTPINIP empty.
    bool OutsideChosen() const override { return true; }
    bool PassiveChosen() const override { return true; }
    Prompts& prompts() override { return scripted; }
    void CloseMainWindow() override { closed = true; }
    FtpClient& RunFtpClient() override { return ftp; }
    ArchiveExtractor& RunArchiveComponent() override { return zip; }

    std::vector<ScreenMode> modes;
    QStringList phases;
    HeldMeter file, total;
    ScriptedPrompts scripted;
    bool closed = false;
    FtpClient ftp;
    ArchiveExtractor zip;
};

// The host's turns while the run waits, nothing more: no window to keep
// alive, no stop.
class IdlePacer : public RunPacer {
public:
    void Pace(PacePoint) override {}
};

class InstallRunViewTest : public ::testing::Test {
protected:
    InstallRunViewTest() {
        // These settings are global and outlive a test, so each test starts by resetting them;
        // otherwise values from an earlier one would leak in.
        ConnectionSettings = TConnectionSettings{};
        InstallerState = TInstallerState{};
        Deployment() = DeploymentSettings{};
        Deployment().ScramblerMultiplier = 0x3A5B;
        Deployment().ScramblerAddend = 0x1F2E;
        ConnectionSettings.ScramblerKey = 0x5C71;
        ConnectionSettings.FTPOUTIP = QStringLiteral("127.0.0.1");
        ConnectionSettings.FTPUSER = QStringLiteral("kelo");
        ConnectionSettings.FTPPASS = QStringLiteral("ftp-pass");
        // The folder names end in a slash because file names are appended to them directly.
        InstallerState.ExeFolder = ws.file(QStringLiteral("exe/"));
        InstallerState.InstallFolder = ws.file(QStringLiteral("drive/kelo_ERP8/"));
        InstallerState.ModulesFolder = InstallerState.InstallFolder + QStringLiteral("Modules/");
        // The Modules folder is not made here: a run has to create it, and a dry run can be
        // checked to leave InstallFolder empty.
        QDir().mkpath(InstallerState.ExeFolder);
        QDir().mkpath(InstallerState.InstallFolder);
    }

    // Lays out the three files a run fetches, then starts a server over them that expects the
    // login from the settings. Call it before InstallRun, since FTPPORT is known only once the
    // server is up.
    void PutFtpFiles() {
        const QString folder = ws.file(QStringLiteral("ftp/ftpdown/ASP/kelo_Install/"));
        QDir().mkpath(folder);
        // Filler, not a real library; the dry run test relies on the size of 5000.
        WriteFileBytes(folder + QStringLiteral("DelZip190.dll"), QByteArray(5000, 'L'));
        MakeZip(folder + QStringLiteral("kelo_System.Zip"),
                {{QStringLiteral("common.txt"), "shared modules"}});
        MakeZip(folder + QStringLiteral("kelo_ERP.Zip"),
                {{QStringLiteral("kelo_ERP.EXE"), "the program"},
                 {QStringLiteral("kelo_Update.EXE"), "#!/bin/sh\nexit 0\n"}});
        FtpServerOptions options;
        options.user = ConnectionSettings.FTPUSER;
        options.password = ConnectionSettings.FTPPASS;
        server.emplace(ws.file(QStringLiteral("ftp")), options);
        ConnectionSettings.FTPPORT = server->portText();
    }

    ProductFolders Folders() const {
        return {InstallerState.InstallFolder, InstallerState.ModulesFolder};
    }

    TempWorkspace ws;
    ScopedEnvironment path{"PATH", qgetenv("PATH")};
    // Optional, so that it can start after its files exist and a test can shut it down early.
    // Declared after ws, it is destroyed before the folder it serves.
    std::optional<FtpTestServer> server;
    FakeView view;
    IdlePacer pacer;
};

TEST_F(InstallRunViewTest, AnErpInstallationRunsAgainstTheViewAlone) {
    PutFtpFiles();
    // Execute returns when the run is over, so the checks can follow directly.
    InstallRun(view, pacer, 0).Execute(Folders());

    // An error would show up as a prompt; its text is printed if this fails.
    EXPECT_TRUE(view.scripted.shown.isEmpty()) << view.scripted.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(view.modes, (std::vector{ScreenMode::Working, ScreenMode::Transferring}));
    EXPECT_EQ(view.phases, (QStringList{QStringLiteral("시스템 파일 다운로드 중...."),
                                        QStringLiteral("ERP프로그램 다운로드 중...."),
                                        QStringLiteral("시스템 파일 설치 중 입니다."),
                                        QStringLiteral("ERP프로그램 설치 중 입니다.")}));
    // The total counts the library and the two archives the run fetched.
    const QString ftp = ws.file(QStringLiteral("ftp/ftpdown/ASP/kelo_Install/"));
    // The archive sizes depend on how they were packed, so they are read from the served folder,
    // not written down here.
    double fetched = 0;
    for (const char* name : {"DelZip190.dll", "kelo_System.Zip", "kelo_ERP.Zip"})
        fetched += static_cast<double>(QFileInfo(ftp + QString::fromLatin1(name)).size());
    EXPECT_EQ(view.total.Max(), fetched);
    EXPECT_TRUE(QFile::exists(InstallerState.ModulesFolder + QStringLiteral("common.txt")));
    EXPECT_TRUE(QFile::exists(InstallerState.InstallFolder + QStringLiteral("kelo_ERP.EXE")));
    EXPECT_EQ(RegReadString(QStringLiteral("시스템설치"), {}, {},
                            ConnectionSettings.RegistryKeyPath, false),
              QStringLiteral("Y"));
    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "the run made a widget";
}

// The retry question is answered in the run itself, once per failure.
TEST_F(InstallRunViewTest, EachYesToTheRetryQuestionRunsTheStepsAgain) {
    PutFtpFiles();
    // With this archive gone, every attempt fails at the same place, however often it is repeated.
    QFile::remove(ws.file(QStringLiteral("ftp/ftpdown/ASP/kelo_Install/kelo_ERP.Zip")));
    // The first attempt and the two after a Yes all fail, so the question comes three times, and
    // the No ends the run.
    view.scripted.answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::No};
    InstallRun(view, pacer, 0).Execute(Folders());

    EXPECT_EQ(view.scripted.Texts().count(RetryQuestion), 3);
    EXPECT_FALSE(view.closed);
    // Connected once: the retries reuse the connection.
    EXPECT_EQ(std::count(view.modes.begin(), view.modes.end(), ScreenMode::Working), 3);
    // The two retries leave no count behind.
    EXPECT_EQ(InstallerState.FtpRetryCount, 0);
}

} // namespace

namespace {

// Hidden entries and folders are listed too, so an empty result means that nothing at all was
// written.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Connect and size, as the command line's dry run shows it: a file the
// server cannot size is -1, and nothing is written anywhere.
TEST_F(InstallRunViewTest, ADryRunSizesWhatARunWouldFetchAndWritesNothing) {
    PutFtpFiles();
    const QString ftp = ws.file(QStringLiteral("ftp/ftpdown/ASP/kelo_Install/"));
    QFile::remove(ftp + QStringLiteral("kelo_ERP.Zip"));
    const std::optional<QList<RemoteFile>> files = InstallRun(view, pacer, 0).DryRun();

    ASSERT_TRUE(files);
    QStringList seen;
    // Name and size go into one string, so a single comparison covers the order of the files as
    // well.
    for (const RemoteFile& file : *files)
        seen << QStringLiteral("%1 %2").arg(file.name).arg(file.size);
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("DelZip190.dll 5000"),
                        QStringLiteral("kelo_System.Zip %1")
                            .arg(QFileInfo(ftp + QStringLiteral("kelo_System.Zip")).size()),
                        QStringLiteral("kelo_ERP.Zip -1"),
                    }));
    EXPECT_TRUE(view.scripted.shown.isEmpty()) << view.scripted.Texts().join(u'\n').toStdString();
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(EntriesOf(InstallerState.ExeFolder), QStringList());
    EXPECT_EQ(EntriesOf(InstallerState.InstallFolder), QStringList());
    // The fallback text comes back only if the value is absent, which an empty fallback could not
    // tell from an empty value.
    EXPECT_EQ(RegReadString(QStringLiteral("시스템설치"), {}, QStringLiteral("(none)"),
                            ConnectionSettings.RegistryKeyPath, false),
              QStringLiteral("(none)"));
}

TEST_F(InstallRunViewTest, ADryRunThatCannotConnectSaysSoAndSizesNothing) {
    // The server is started first so that FTPPORT names a real port, which nobody listens on after
    // the reset.
    PutFtpFiles();
    server.reset(); // the port is closed now
    // Without a connection there is no list at all, unlike a file that cannot be sized, which
    // stays in the list with -1.
    EXPECT_FALSE(InstallRun(view, pacer, 0).DryRun());
    // ASSERT, because shown[0] below needs at least one prompt to exist.
    ASSERT_EQ(view.scripted.Kinds(), QStringList{QStringLiteral("information")});
    EXPECT_TRUE(view.scripted.shown[0].text.startsWith(
        QStringLiteral("파일 서버에 연결 할 수 없습니다.\r")));
}
