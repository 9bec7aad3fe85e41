/*
 * Drives the installer window into failures (a closed FTP port, missing or damaged downloads, a
 * component that is no library, absent scrambler constants) and checks the dialogs, the run log,
 * the registry mark and what is left on the drive. Answers are queued in prompts->answers before
 * the click and prompts->shown is read straight after it, so the tests rely on the click returning
 * when the run has ended. One test shows the opposite: a server that refuses listings still gives
 * a full install.
 */
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallFixture.h"
#include "InstallerState.h"
#include "InstallerTexts.h"
#include "RunLog.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

namespace {

// The ERP panel clicked (the confirmation answered Yes) with the FTP port
// pointing where nothing listens.
class NoFtpServerTest : public InstallTest {
protected:
    void ClickErp() {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        // The port has to be read before close(), because serverPort() gives 0 once the server no
        // longer listens. listen() without a port lets the system choose a free one, so the
        // installer's connection is refused at once instead of timing out.
        ConnectionSettings.FTPPORT = QString::number(closed.serverPort());
        closed.close();
        prompts->answers = {PromptAnswer::Yes};
        // Clicks through QTest and not through Click(), which would start the test server and
        // overwrite FTPPORT with a port that answers.
        QTest::mouseClick(Find<ClickableGroupBox>("pnl_CorpInstall"), Qt::LeftButton);
    }
};

} // namespace

TEST_F(NoFtpServerTest, TheConnectionFailureShowsTheFourAttempts) {
    ClickErp();

    // shown[0] is the confirmation and shown[1] the failure; the assertion stops the test before
    // an index runs past the end.
    ASSERT_EQ(prompts->shown.size(), 2);
    const QString message = prompts->shown[1].text;
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("파일 서버에 연결 할 수 없습니다.\r지속적으로 문제 발생 시 본사에 문의 "
                       "하시기 바랍니다.\rException [retry 1] ")))
        << message.toStdString();
    qsizetype at = 0;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        const qsizetype next =
            message.indexOf(QStringLiteral("Exception [retry %1] ").arg(attempt));
        // indexOf gives -1 for an absent attempt, so one check covers both absence and order: for
        // attempt 1 the bound is 0 - 1 = -1, which a hit at 0 passes and a -1 fails. Later
        // attempts may not start before the previous one.
        EXPECT_GT(next, at - 1) << attempt;
        at = next;
    }
    // A run that connects at once leaves 1 here, as ADownloadOnlyAccountInstalls shows; after the
    // last attempt the count is back at 0.
    EXPECT_EQ(InstallerState.FtpRetryCount, 0);
    EXPECT_TRUE(window->isVisible());
}

// Every dialog that reports a failure says in the log where the log is.
TEST_F(NoFtpServerTest, TheConnectionFailuresLineInTheRunLogNamesTheLog) {
    const QString logFile = workspace.file(QStringLiteral("run.log"));
    ASSERT_EQ(OpenRunLog(logFile, QStringLiteral("window")), logFile);
    ClickErp();
    CloseRunLog();

    ASSERT_EQ(prompts->shown.size(), 2);
    // The path is added to the log's copy of the message, not to the text the user sees.
    EXPECT_FALSE(prompts->shown[1].text.contains(QStringLiteral("Run log:")));
    QString dialog;
    // Without a matching line `dialog` stays empty and the endsWith check below fails, so a
    // missing log entry cannot pass.
    for (const QString& line : QString::fromUtf8(ReadFileBytes(logFile)).split(u'\n'))
        if (line.contains(
                QStringLiteral("\tdialog\tinformation\t파일 서버에 연결 할 수 없습니다.")))
            dialog = line;
    EXPECT_TRUE(dialog.endsWith(QStringLiteral(" / Run log: ") + logFile)) << dialog.toStdString();
}

TEST_F(InstallTest, AMissingLibraryEndsTheRunWithoutTheRetryQuestion) {
    PutStandardFiles();
    // Has to follow PutStandardFiles, which would put the library back.
    RemoveFromFtp(QStringLiteral("DelZip190.dll"));
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    ASSERT_GE(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown.last().text, LibraryMessage)
        << prompts->Texts().join(u"\n").toStdString();
    EXPECT_FALSE(prompts->Texts().contains(RetryQuestion));
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/DelZip190.dll"))));
    // "(none)" is the default RegistryMark passes for an absent value, so the run has left no mark
    // at all.
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(InstallTest, AFailureDialogsLineInTheRunLogNamesTheLogAndTheDialogKeepsItsText) {
    const QString logFile = workspace.file(QStringLiteral("run.log"));
    ASSERT_EQ(OpenRunLog(logFile, QStringLiteral("window")), logFile);
    PutStandardFiles();
    RemoveFromFtp(QStringLiteral("DelZip190.dll"));
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    CloseRunLog();

    ASSERT_GE(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown.last().text, LibraryMessage);
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The log's fields are separated by tabs. Fields 1 and 2 joined are compared, so a line
    // "x\tdialog\terror\t..." is found by the outcome "error"; the first such line is returned.
    const auto dialogLine = [&](const QString& outcome) {
        for (const QString& line : lines)
            if (line.section(u'\t', 1, 2) == QStringLiteral("dialog\t") + outcome)
                return line;
        return QString();
    };
    EXPECT_TRUE(
        dialogLine(QStringLiteral("error")).endsWith(QStringLiteral(" / Run log: ") + logFile))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(dialogLine(QStringLiteral("confirm: yes")).contains(QStringLiteral("Run log:")))
        << "the question before the run is no failure";
}

TEST_F(InstallTest, AMissingOrDamagedProductArchiveAsksToRetryOnTheOpenConnection) {
    struct Case {
        const char* name;
        bool damaged;
    };
    // Both cases share one window and workspace, so each pass rebuilds the server files, the
    // server, its log and the prompts before clicking.
    for (const Case c : {Case{"missing", false}, Case{"damaged", true}}) {
        SCOPED_TRACE(c.name);
        PutStandardFiles();
        // The damaged file is there to download and begins with the signature of a zip entry, but
        // no archive follows; its failure therefore lies in the content and not in the transfer.
        if (c.damaged)
            PutFile(QStringLiteral("kelo_ERP.Zip"), QByteArray("PK\x03\x04") + " not really a zip");
        else
            RemoveFromFtp(QStringLiteral("kelo_ERP.Zip"));
        // Click starts a server only when `ftp` is null, so dropping the old one gives this pass a
        // fresh server. With the log removed too, the USER count below covers this pass alone.
        ftp.reset();
        QFile::remove(ftpLog);
        prompts->shown.clear();
        QString markAtQuestion;
        // The mark is read while the question is on screen, because its value after the run would
        // not show whether the rollback came first. The lambda refers to this pass's
        // markAtQuestion, so it has to be set anew in each pass.
        prompts->onShown = [&](const ScriptedPrompts::Shown& shown) {
            if (shown.text == RetryQuestion && markAtQuestion.isEmpty())
                markAtQuestion = RegistryMark();
        };
        // Yes to install, Yes to the first retry question, No to the second.
        prompts->answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::No};
        Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

        EXPECT_EQ(prompts->Texts().count(RetryQuestion), 2)
            << prompts->Texts().join(u'\n').toStdString();
        // The run was put back before the question: the mark as it was.
        EXPECT_EQ(markAtQuestion, QStringLiteral("(none)"));
        EXPECT_EQ(FtpCommands(QStringLiteral("<- USER")).size(), 1); // the retry did not reconnect
        // The second answer, No, leaves the window open, which also lets the next pass click the
        // same panel.
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->RunInProgress());
        // FTP_HOST is one of the keys a completed install adds to [CONFIG].
        EXPECT_FALSE(
            ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")))[QStringLiteral("CONFIG")]
                .contains(QStringLiteral("FTP_HOST")));
    }
}

TEST_F(InstallTest, AComponentThatIsNotALibraryStopsBeforeTheShortcut) {
    PutStandardFiles();
    // StageFile would turn a name ending in ".OCX" into the working test component. The archive is
    // therefore made with a harmless text name first, and the bad component is added by hand
    // below.
    PutArchive(QStringLiteral("kelo_System.Zip"), {QStringLiteral("Broken/Bad.OCX.txt")});
    // A text file named like a component.
    const QString stage = workspace.file(QStringLiteral("stage/bad"));
    WriteFileBytes(stage + QStringLiteral("/Bad.OCX"), "not a library");
    QProcess zip;
    zip.setWorkingDirectory(stage);
    // Run on an archive that exists, zip adds the entry and keeps the others. The working
    // directory makes the entry plain "Bad.OCX", so it unpacks directly into Modules.
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-q"), ftpFolder + QStringLiteral("kelo_System.Zip"),
               QStringLiteral("Bad.OCX")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    ASSERT_FALSE(prompts->shown.isEmpty());
    const ScriptedPrompts::Shown& last = prompts->shown.last();
    EXPECT_EQ(last.kind, QStringLiteral("error"));
    EXPECT_TRUE(last.text.endsWith(QStringLiteral(": ") +
                                   Drive(QStringLiteral("kelo_ERP8/Modules/Bad.OCX"))))
        << last.text.toStdString();
    EXPECT_FALSE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop")));
    EXPECT_TRUE(window->isVisible());
    // Unlike after a failed download, the mark is already "Y" when registering the component
    // fails; the shortcut is what has not been made yet.
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
}

TEST_F(InstallTest, ADownloadOnlyAccountInstalls) {
    // Started by hand so that Click finds a running server and does not start one with default
    // options.
    StartFtp({.noList = true});
    PutStandardFiles();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    // The confirmation is the one dialog: being refused a listing would show up here as a second
    // one.
    EXPECT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")})
        << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(InstallerState.FtpRetryCount, 1);
    EXPECT_TRUE(FtpCommands(QStringLiteral("<- LIST")).isEmpty());
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(InstallTest, NoScramblerConstantsRefusesBeforeWritingAnything) {
    PutStandardFiles();
    // Clears the multiplier and addend that the fixture's constructor set. DriveRoot goes with
    // them and must be set again before the click, or the run would not be aimed at the workspace.
    // The key lives in ConnectionSettings and is cleared separately.
    Deployment() = DeploymentSettings{};
    Deployment().DriveRoot = workspace.file(QStringLiteral("drive"));
    Deployment().SourceFile = QStringLiteral("/opt/belmora/belmora-installer.conf");
    ConnectionSettings.ScramblerKey = 0;
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    // No confirmation appears and no answer is queued: the refusal comes before the question.
    ASSERT_EQ(prompts->Kinds(), QStringList{QStringLiteral("information")});
    const QString text = prompts->Texts().value(0);
    for (const char* name : {"/opt/belmora/belmora-installer.conf", "ScramblerKey",
                             "ScramblerMultiplier", "ScramblerAddend"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8"))));
    // Click has started the server, so an empty list means that the installer did not log in, not
    // that nothing was listening.
    EXPECT_TRUE(FtpCommands(QStringLiteral("<- USER")).isEmpty());
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
    EXPECT_TRUE(window->isVisible());
}
