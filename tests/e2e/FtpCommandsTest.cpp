#include "InstallFixture.h"

#include <QSet>
#include <algorithm>

namespace {

// Against a server that sizes files and one that answers SIZE with 550.
class FtpCommandsTest : public InstallTest, public ::testing::WithParamInterface<bool> {};

// Each file is sized once, for the bars, and its download uses that answer;
// only the data connections repeat. A server without checksums costs one
// refused RETR of the list, and one SIZE for each file's own checksum file.
TEST_P(FtpCommandsTest, AnInstallationSizesEachFileOnceAndRepeatsNoCommand) {
    PutStandardFiles();
    StartFtp({.size550 = !GetParam()});
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_FALSE(window->isVisible()) << prompts->Texts().join(u'\n').toStdString();
    const QStringList files{QStringLiteral("DelZip190.dll"), QStringLiteral("kelo_System.Zip"),
                            QStringLiteral("kelo_ERP.Zip")};
    QStringList sized = FtpCommands(QStringLiteral("<- SIZE"));
    const QStringList ownSums = sized.filter(QStringLiteral(".sha256"));
    sized.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".sha256")); });
    EXPECT_EQ(sized, files);
    EXPECT_EQ(ownSums, (QStringList{"DelZip190.dll.sha256", "kelo_System.Zip.sha256",
                                    "kelo_ERP.Zip.sha256"}));
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")), QStringList{"SHA256SUMS"} + files);
    const QStringList all = FtpCommands(QStringLiteral("<-"));
    const auto count = [&all](const QString& command) {
        return std::count_if(all.begin(), all.end(), [&](const QString& line) {
            return line.section(u' ', 0, 0) == command;
        });
    };
    EXPECT_EQ(count(QStringLiteral("EPSV")), files.size() + 1);
    for (const char* once : {"USER", "PWD", "TYPE"})
        EXPECT_EQ(count(QString::fromLatin1(once)), 1) << once;
    // After a refused SIZE libcurl may no longer trust its folder and go
    // there again, depending on timing; it never goes anywhere else.
    const QStringList cwd = FtpCommands(QStringLiteral("<- CWD"));
    if (GetParam()) {
        EXPECT_EQ(cwd.size(), 1) << all.join(u'|').toStdString();
    }
    EXPECT_LE(cwd.size(), 1 + files.size()) << all.join(u'|').toStdString();
    EXPECT_EQ(QSet<QString>(cwd.begin(), cwd.end()).size(), 1) << all.join(u'|').toStdString();
    EXPECT_LE(all.size(), 17 + 2 + 3) << all.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpCommandsTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "SizesFiles" : "AnswersSize550";
});

} // namespace
