/*
 * Installs the products through the window and compares what each run leaves behind: the files
 * requested and their order, the unpacked folders, the ini sections, the registry mark, PATH, the
 * registered components and the shortcuts. A test queues its answer, clicks a panel and reads the
 * results through the fixture at once; just the updater's record is waited for, as it comes from a
 * separate process. The last two tests answer No and so see what the installer does before the
 * confirmation.
 */
#include "ConnectionSettings.h"
#include "InstallFixture.h"
#include "InstallerState.h"
#include "SettingsStores.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Expected values are computed with the key the installer itself uses. The tests thus check that a
// value was scrambled with that key, not what the scrambling produces.
QString Scrambled(const QString& text) {
    return ScrambleText(text, ConnectionSettings.ScramblerKey);
}

// The 24 connection keys of a product. Keys such as FTPPORT are separate from FTP_PORT and its
// like, which are added when the install goes through.
const QStringList ProductKeys = {
    "VENDOR",    "DBINIP",       "DBOUTIP",    "DBNEWIP",   "DBREALIP",   "DBINPORT",
    "DBOUTPORT", "DBNEWPORT",    "DBINSID",    "DBOUTSID",  "DBNEWSID",   "DBUSER",
    "DBPW",      "FTPINIP",      "FTPOUTIP",   "FTPPORT",   "FTPUSER",    "FTPPASS",
    "FTPADMIN",  "FTPADMINPASS", "FTPPASSIVE", "WEBINADDR", "WEBOUTADDR", "INOUT"};

} // namespace

TEST_F(InstallTest, ErpFirstRunInstallsEverythingAndCloses) {
    PutStandardFiles();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")})
        << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->shown.value(0).text,
              QStringLiteral("본사ERP 프로그램을 설치 하시겠습니까?"));
    EXPECT_FALSE(window->isVisible());

    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    EXPECT_EQ(InstallerState.InstallFolder, install);
    EXPECT_EQ(InstallerState.ModulesFolder, install + QStringLiteral("Modules/"));
    // The checksum list first: the server has none.
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")),
              (QStringList{"SHA256SUMS", "DelZip190.dll", "kelo_System.Zip", "kelo_ERP.Zip"}));
    // System archive into Modules, product archive into the install folder.
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("Modules/Grid.OCX")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("Modules/Charts/Chart.OCX")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("Reports/Monthly/sales.txt")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("kelo_ERP.EXE")));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("DelZip190.dll")));
    // The archives are downloaded next to the installer and have to be gone once they are
    // unpacked.
    EXPECT_FALSE(QFile::exists(ExeFolder() + QStringLiteral("kelo_System.Zip")));
    EXPECT_FALSE(QFile::exists(ExeFolder() + QStringLiteral("kelo_ERP.Zip")));
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));

    const IniFile ini = ReadIni(install + QStringLiteral("kelo_Update.ini"));
    const auto& config = ini[QStringLiteral("CONFIG")];
    // 24 product keys plus FTP_EXEC, FTP_HOST, FTP_PORT, FTP_USER and FTP_PASS make 29; for this
    // product they share one section.
    EXPECT_EQ(config.keys().size(), ProductKeys.size() + 5);
    for (const QString& key : ProductKeys)
        EXPECT_TRUE(config.contains(key)) << key.toStdString();
    EXPECT_EQ(config[QStringLiteral("VENDOR")], QStringLiteral("[C001/KIM] 벨모라상사"));
    EXPECT_EQ(config[QStringLiteral("INOUT")], QStringLiteral("외부"));
    EXPECT_EQ(config[QStringLiteral("FTP_EXEC")], QStringLiteral("kelo_ERP.EXE"));
    EXPECT_EQ(config[QStringLiteral("FTP_HOST")], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config[QStringLiteral("FTP_PORT")], ftp->portText());
    // The user and password are scrambled, while the host, port and executable above are stored as
    // plain text.
    EXPECT_EQ(config[QStringLiteral("FTP_USER")], Scrambled(QStringLiteral("kelo")));
    EXPECT_EQ(config[QStringLiteral("FTP_PASS")], Scrambled(QStringLiteral("ftp-pass")));
    EXPECT_EQ(config[QStringLiteral("FTPPASSIVE")], Scrambled(QStringLiteral("True")));

    // The ERP updater gets no arguments, so the record ends with the bar. absolutePath() drops the
    // trailing slash, as the shell's $PWD does.
    EXPECT_EQ(UpdaterRecord(install), QDir(install).absolutePath() + u'|');
    // PATH is replaced and not extended: after the run it holds the Modules folder alone.
    EXPECT_EQ(QDir::toNativeSeparators(qEnvironmentVariable("PATH")),
              install + QStringLiteral("Modules/"));

    // Depth first: the subfolder's component is registered while the walk is in it.
    const QStringList registered = Registrations();
    // Exactly two, so Charts/readme.ocx.txt was passed over although its name contains ".ocx".
    EXPECT_EQ(registered.size(), 2);
    EXPECT_TRUE(registered.contains(install + QStringLiteral("Modules/Grid.OCX")));
    EXPECT_TRUE(registered.contains(install + QStringLiteral("Modules/Charts/Chart.OCX")));

    const QByteArray shortcut =
        ReadFileBytes(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop"));
    // The shortcut goes through the updater and names the product's executable along with RUN, so
    // starting the program also starts the updater.
    EXPECT_TRUE(shortcut.contains("kelo_Update.EXE")) << shortcut.toStdString();
    EXPECT_TRUE(shortcut.contains("RUN")) << shortcut.toStdString();
    EXPECT_TRUE(shortcut.contains("kelo_ERP.EXE")) << shortcut.toStdString();

    // Both bars end full: only what was transferred was counted.
    EXPECT_EQ(Find<FloatProgressBar>("pbFile")->Position(),
              Find<FloatProgressBar>("pbFile")->Max());
    EXPECT_EQ(Find<FloatProgressBar>("pbTotal")->Position(),
              Find<FloatProgressBar>("pbTotal")->Max());
    // The bar's maximum must equal the count of what was transferred, so a total estimated in
    // advance and not corrected would fail here.
    EXPECT_EQ(Find<FloatProgressBar>("pbTotal")->Max(), InstallerState.TransferredTotal);
}

TEST_F(InstallTest, EtsAndCtiInstallTheirWay) {
    PutStandardFiles();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_ETSInstall"));
    const QString ets = Drive(QStringLiteral("kelo_ETS9/"));
    // ETS asks for no system archive, unlike ERP; its component comes with the product archive and
    // is registered from the product's own folder.
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")),
              (QStringList{"SHA256SUMS", "DelZip190.dll", "kelo_Ets.Zip"}));
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_EQ(Registrations(), QStringList{ets + QStringLiteral("Ets.OCX")});
    EXPECT_EQ(UpdaterRecord(ets), QDir(ets).absolutePath() + u'|');
    EXPECT_TRUE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_Ets9.desktop")));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(InstallTest, CtiWritesItsOwnSectionAndGivesItsUpdaterParameters) {
    PutStandardFiles();
    prompts->answers = {PromptAnswer::Yes};
    // Entry 1 is the inside connection, written as INOUT below; the ERP test leaves the box alone
    // and gets the outside one.
    Find<QComboBox>("cmb_InOut")->setCurrentIndex(1);
    Click(Find<ClickableGroupBox>("pnl_CTIInstall"));
    const QString cti = Drive(QStringLiteral("kelo_CTI/"));
    const IniFile ini = ReadIni(cti + QStringLiteral("kelo_Update.ini"));
    // CTI keeps its 24 product keys in a section of its own, and just the five FTP_ keys go to
    // [CONFIG].
    EXPECT_EQ(ini[QStringLiteral("CTI_CONFIG")].size(), 24);
    EXPECT_EQ(ini[QStringLiteral("CTI_CONFIG")][QStringLiteral("INOUT")], QStringLiteral("내부"));
    // QMap returns its keys sorted, so the expected list has to be in alphabetical order.
    EXPECT_EQ(ini[QStringLiteral("CONFIG")].keys(),
              (QStringList{"FTP_EXEC", "FTP_HOST", "FTP_PASS", "FTP_PORT", "FTP_USER"}));
    EXPECT_EQ(ini[QStringLiteral("CONFIG")][QStringLiteral("FTP_EXEC")],
              QStringLiteral("kelo_Cti.exe"));
    // This updater is given RUN and the executable directly, whereas the ERP and ETS updaters
    // start without arguments.
    EXPECT_EQ(UpdaterRecord(cti), QDir(cti).absolutePath() + QStringLiteral("|RUN kelo_Cti.exe"));
    EXPECT_TRUE(Registrations().contains(cti + QStringLiteral("Phone.OCX")));
    EXPECT_TRUE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_CTI.desktop")));
}

TEST_F(InstallTest, PosAfterErpSharesTheErpFolder) {
    PutStandardFiles();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    ASSERT_FALSE(window->isVisible());

    // A finished install closes the window, so it has to be shown again before the second panel
    // can be clicked.
    window->show();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_ShopInstall"));
    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    EXPECT_EQ(InstallerState.InstallFolder, install);
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("kelo_POS.EXE")));
    const IniFile ini = ReadIni(install + QStringLiteral("kelo_Update.ini"));
    // The second product writes to the same file and section: FTP_EXEC changes from kelo_ERP.EXE
    // to kelo_POS.EXE, and no further section appears.
    EXPECT_EQ(ini.size(), 1);
    EXPECT_EQ(ini[QStringLiteral("CONFIG")][QStringLiteral("FTP_EXEC")],
              QStringLiteral("kelo_POS.EXE"));
    EXPECT_TRUE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_POS.desktop")));
}

TEST_F(InstallTest, NoAtTheConfirmationLeavesTheSectionWithoutTheExecutable) {
    PutStandardFiles();
    prompts->answers = {PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    const IniFile ini = ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    // The 24 product keys are written before the question is asked; the five FTP_ keys would
    // follow after a Yes.
    EXPECT_EQ(ini[QStringLiteral("CONFIG")].size(), 24);
    EXPECT_FALSE(ini[QStringLiteral("CONFIG")].contains(QStringLiteral("FTP_EXEC")));
    EXPECT_TRUE(FtpCommands(QStringLiteral("<- USER")).isEmpty());
    EXPECT_TRUE(window->isVisible());
    // At this point PATH is the install folder; a run that goes through moves it on to Modules.
    EXPECT_EQ(QDir::toNativeSeparators(qEnvironmentVariable("PATH")),
              Drive(QStringLiteral("kelo_ERP8/")));
}

TEST_F(InstallTest, TheLabelsClickLikeTheirPanels) {
    struct Case {
        ClickableLabel* label;
        QString folder;
    };
    const Case cases[] = {{Find<ClickableLabel>("lbl_CorpMsg2"), QStringLiteral("kelo_ERP8/")},
                          {Find<ClickableLabel>("lbl_CtiMsg1"), QStringLiteral("kelo_CTI/")},
                          {Find<ClickableLabel>("lbl_EtsMsg1"), QStringLiteral("kelo_ETS9/")}};
    for (const Case& c : cases) {
        // No is enough, because the install folder is already chosen when the question appears. It
        // also keeps the window open for the next label, and no FTP server is needed.
        prompts->answers = {PromptAnswer::No};
        QTest::mouseClick(c.label, Qt::LeftButton);
        EXPECT_EQ(InstallerState.InstallFolder, Drive(c.folder));
    }
}
