// The window with checksums beside the files: a retry fetches again only
// what did not arrive whole and matching; and with a package source it
// installs from a folder without the FTP server.
#include "DeploymentSettings.h"
#include "InstallFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

class FleetWindowTest : public InstallTest {
protected:
    // SHA256SUMS in `folder` for the files of an ERP installation, by sha256sum.
    void ListChecksums(const QString& folder) {
        QProcess tool;
        tool.setWorkingDirectory(folder);
        tool.setStandardOutputFile(folder + QStringLiteral("/SHA256SUMS"));
        tool.start(QStringLiteral("/usr/bin/sha256sum"), files);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0);
    }

    const QStringList files{QStringLiteral("DelZip190.dll"), QStringLiteral("kelo_System.Zip"),
                            QStringLiteral("kelo_ERP.Zip")};
};

// The product archive is missing at first; by the retry it is back. What
// arrived whole and matched its checksum the first time is not fetched again.
TEST_F(FleetWindowTest, ARetryDoesNotFetchAgainWhatArrivedAndMatched) {
    PutStandardFiles();
    ListChecksums(ftpFolder);
    const QByteArray product = ReadFileBytes(ftpFolder + QStringLiteral("kelo_ERP.Zip"));
    RemoveFromFtp(QStringLiteral("kelo_ERP.Zip"));
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    prompts->onShown = [&](const ScriptedPrompts::Shown& shown) {
        if (shown.kind == QStringLiteral("question"))
            PutFile(QStringLiteral("kelo_ERP.Zip"), product);
    };
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")),
              (QStringList{"SHA256SUMS", "DelZip190.dll", "kelo_System.Zip", "kelo_ERP.Zip",
                           "SHA256SUMS", "kelo_ERP.Zip"}));
    EXPECT_TRUE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/Modules/common.bin"))));
}

// The window takes PackageSource as the command line takes --source: no
// connection, the same checks, the same steps.
TEST_F(FleetWindowTest, TheWindowInstallsFromThePackageSource) {
    PutStandardFiles();
    const QString layout = workspace.file(QStringLiteral("layout"));
    QDir().mkpath(layout);
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(ftpFolder + file, layout + u'/' + file));
    ListChecksums(layout);
    Deployment().PackageSource = layout;
    StartFtp(); // there, but never asked
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_EQ(FtpCommands(QStringLiteral("<-")), QStringList{});
    EXPECT_EQ(Registrations().size(), 2);
    const auto config =
        ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")))[QStringLiteral("CONFIG")];
    EXPECT_EQ(config[QStringLiteral("FTP_HOST")], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config[QStringLiteral("FTP_PORT")], ftp->portText());
}

} // namespace
