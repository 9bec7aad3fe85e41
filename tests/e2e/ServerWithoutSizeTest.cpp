#include "InstallFixture.h"

#include <QFileInfo>

namespace {

// Servers that cannot size a file answer SIZE with 550: the downloads are
// RETR alone and the installation goes through.
TEST_F(InstallTest, AServerThatCannotSizeFilesStillInstalls) {
    PutStandardFiles();
    StartFtp({.size550 = true});
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")),
              (QStringList{QStringLiteral("SHA256SUMS"), QStringLiteral("DelZip190.dll"),
                           QStringLiteral("kelo_System.Zip"), QStringLiteral("kelo_ERP.Zip")}));
    EXPECT_TRUE(QFileInfo::exists(Drive(QStringLiteral("kelo_ERP8/Modules/Grid.OCX"))));
}

} // namespace
