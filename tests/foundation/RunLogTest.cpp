/*
 * Checks how the run log hides registered secrets and who may read the log file. Each test
 * registers secrets first, then logs a step or redacts a text, and compares what comes out; the
 * fixture opens a fresh log in its own workspace.
 */
#include "RunLog.h"

#include "TempWorkspace.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The log of one test: opened in the workspace, closed at the end.
class RunLogTest : public testing::Test {
protected:
    RunLogTest() { path = OpenRunLog(ws.file(QStringLiteral("run.log")), QStringLiteral("test")); }
    // The body runs before the members are destroyed, so the log is closed while its workspace
    // still exists.
    ~RunLogTest() override { CloseRunLog(); }

    QString Logged() const { return QString::fromUtf8(ReadFileBytes(path)); }

    TempWorkspace ws;
    QString path;
};

TEST_F(RunLogTest, SecretsOfAnyLengthAndContentAreFoundAsTheyAre) {
    // Long enough that a pattern built from it would not compile, and full
    // of characters a pattern would read as syntax.
    QString huge;
    // The piece has 21 characters, so the loop stops after 1905 rounds at 40005.
    while (huge.size() < 40000)
        huge += QStringLiteral("(a|b)*[x-z]{3}\\Q.+?$^");
    RunLogSecret(huge);
    RunLogSecret(QStringLiteral("pw.*"));
    RunLogStep(QStringLiteral("login"), QStringLiteral("failed"),
               QStringLiteral("530 Login for ") + huge + QStringLiteral(" refused; pw.* pwXX"));

    const QString log = Logged();
    EXPECT_FALSE(log.contains(huge.left(40)));
    // "pw.*" is taken literally: read as a pattern it would also have swallowed "pwXX".
    EXPECT_TRUE(log.contains(QStringLiteral("530 Login for *** refused; *** pwXX"))) << log.size();
}

TEST_F(RunLogTest, AccountsAreHiddenOnlyAsWholeWords) {
    // With true the secret matches as a whole word only. Underscores and digits count as part of a
    // word, so kelo_ERP.Zip and 2kelo stay, while brackets, commas and the end of the text are
    // borders.
    RunLogSecret(QStringLiteral("kelo"), true);
    RunLogStep(QStringLiteral("download"), QStringLiteral("ok"),
               QStringLiteral("kelo_ERP.Zip for kelo, (kelo) 2kelo kelo"));
    EXPECT_TRUE(Logged().contains(QStringLiteral("kelo_ERP.Zip for ***, (***) 2kelo ***")))
        << Logged().toStdString();
}

TEST_F(RunLogTest, WhatIsShownHidesEverySecretButTheUsersOwnId) {
    RunLogSecret(QStringLiteral("PARK"), true, SecretScope::LogOnly);
    RunLogSecret(QStringLiteral("ftp-secret"));
    RunLogSecret(QStringLiteral("s"));
    const QString text = QStringLiteral("PARK님: 530 bad password ftp-secret. s");
    // The two results differ twice. The LogOnly secret stays visible in shown text, and the
    // one-letter secret is hidden there only where it stands alone. The log hides it inside words
    // too, so each s of "password" becomes its own "***".
    EXPECT_EQ(ShownRedacted(text), QStringLiteral("PARK님: 530 bad password ***. ***"));
    EXPECT_EQ(RunLogRedacted(text), QStringLiteral("***님: 530 bad pa******word ***. ***"));
}

TEST_F(RunLogTest, ANewLogIsReadableByItsOwnerOnly) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
