#include "DeploymentSettings.h"
#include "InstallFixture.h"
#include "InstallerState.h"
#include "InstallerTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

class StopTest : public InstallTest {
protected:
    // Clicks the stop button once, as soon as the file bar moves while
    // lblFile shows `phase`.
    void StopDuring(const QString& phase) {
        QObject::connect(Find<FloatProgressBar>("pbFile"), &QProgressBar::valueChanged,
                         window.get(), [this, phase] {
                             if (!stopped && Find<FloatProgressBar>("pbFile")->Position() > 0 &&
                                 Find<QLabel>("lblFile")->text() == phase) {
                                 stopped = true;
                                 QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
                             }
                         });
    }
    // Installs ERP with a system archive of many entries, the confirmation
    // and the retry question answered `retry`, and clicks the stop button
    // once, from the event loop that the unpacking runs between its entries,
    // as soon as a file of that archive is out. Its files, by name.
    QStringList InstallAndStopDuringTheSystemUnpacking(PromptAnswer retry) {
        PutStandardFiles();
        const QStringList entries = PutSystemArchiveOfManyEntries();
        const QString modules = Drive(QStringLiteral("kelo_ERP8/Modules/"));
        QObject::connect(&watch, &QTimer::timeout, window.get(), [this, modules] {
            if (!stopped &&
                Find<QLabel>("lblFile")->text() == QStringLiteral("시스템 파일 설치 중 입니다.") &&
                // Entries are staged under hidden names until the archive is
                // whole; the moves in at its end are over too fast to catch.
                QDirIterator(modules, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories)
                    .hasNext()) {
                stopped = true;
                QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
            }
        });
        watch.start(0);
        prompts->answers = {PromptAnswer::Yes, retry};
        Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
        watch.stop();
        return entries;
    }
    bool stopped = false;
    QTimer watch;
};

} // namespace

TEST_F(StopTest, StopDuringTheSystemArchiveAsksToRetryAndRetriesWithoutReconnecting) {
    PutStandardFiles();
    StopDuring(QStringLiteral("시스템 파일 다운로드 중...."));
    struct Seen {
        QString file, status, button;
        double fileMax = -1, totalMax = -1, filePos = -1;
    } atQuestion;
    prompts->onShown = [&](const ScriptedPrompts::Shown& shown) {
        if (shown.text == RetryQuestion && atQuestion.fileMax < 0)
            atQuestion = {Find<QLabel>("lblFile")->text(),
                          Find<QLabel>("lblStatus")->text(),
                          Find<TagButton>("btn_Stop")->text(),
                          Find<FloatProgressBar>("pbFile")->Max(),
                          Find<FloatProgressBar>("pbTotal")->Max(),
                          Find<FloatProgressBar>("pbFile")->Position()};
    };
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    ASSERT_TRUE(stopped) << prompts->Texts().join(u'\n').toStdString();
    const QStringList texts = prompts->Texts();
    const qsizetype aborted = texts.indexOf(QStringLiteral("Operation aborted"));
    ASSERT_GE(aborted, 0) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.value(aborted + 1), RetryQuestion);
    EXPECT_EQ(atQuestion.file, QString());
    EXPECT_EQ(atQuestion.status, QString());
    EXPECT_EQ(atQuestion.fileMax, 100);
    EXPECT_EQ(atQuestion.totalMax, 100);
    EXPECT_EQ(atQuestion.filePos, 0);
    EXPECT_EQ(atQuestion.button, QStringLiteral("재시도(&R)"));
    // The retry finished the install without connecting through the four
    // attempts (those leave the counter at 1); the client logged in again by
    // itself, as the abort closed its connection.
    EXPECT_EQ(InstallerState.FtpRetryCount, 0);
    EXPECT_EQ(FtpCommands(QStringLiteral("<- RETR")).count(QStringLiteral("kelo_System.Zip")), 2);
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(QFile::exists(ExeFolder() + QStringLiteral("kelo_System.Zip")));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StopTest, StopDuringTheLibraryEndsTheRunAndTheRetryButtonReconnects) {
    PutStandardFiles();
    PutFile(QStringLiteral("DelZip190.dll"), QByteArray(4 << 20, 'L'));
    StopDuring(QStringLiteral("설치정보")); // no phase text yet
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    ASSERT_TRUE(stopped) << prompts->Texts().join(u'\n').toStdString();
    const QStringList texts = prompts->Texts();
    EXPECT_EQ(texts.mid(1), (QStringList{QStringLiteral("Operation aborted"), LibraryMessage}));
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/DelZip190.dll"))));
    EXPECT_EQ(Find<TagButton>("btn_Stop")->text(), QStringLiteral("재시도(&R)"));
    EXPECT_TRUE(window->isVisible());

    // The retry button installs the last product again, with a new connection.
    QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
    EXPECT_EQ(InstallerState.FtpRetryCount, 1); // connected through the attempts again
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StopTest, AProductClickDuringARunStartsNoSecondRun) {
    PutStandardFiles();
    bool clicked = false;
    QObject::connect(
        Find<FloatProgressBar>("pbFile"), &QProgressBar::valueChanged, window.get(), [&] {
            if (!clicked && Find<FloatProgressBar>("pbFile")->Position() > 0) {
                clicked = true;
                QTest::mouseClick(Find<ClickableGroupBox>("pnl_CTIInstall"), Qt::LeftButton);
                window->close(); // as the window manager would
            }
        });
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")});
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_CTI"))));
    EXPECT_EQ(InstallerState.InstallFolder, Drive(QStringLiteral("kelo_ERP8/")));
    EXPECT_EQ(FtpCommands(QStringLiteral("<- USER")).size(), 1);
    // The close during the run ended the program only after the run.
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StopTest, TheButtonStopsARetryRunToo) {
    PutStandardFiles();
    // First stop during the system archive; the retry run (answer Yes) is
    // stopped again during its product archive, with the button still
    // showing its retry caption.
    int stops = 0;
    QObject::connect(
        Find<FloatProgressBar>("pbFile"), &QProgressBar::valueChanged, window.get(), [&] {
            const QString phase = Find<QLabel>("lblFile")->text();
            const bool first = stops == 0 && phase == QStringLiteral("시스템 파일 다운로드 중....");
            const bool second =
                stops == 1 && phase == QStringLiteral("ERP프로그램 다운로드 중....");
            if ((first || second) && Find<FloatProgressBar>("pbFile")->Position() > 0) {
                ++stops;
                QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
            }
        });
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_EQ(stops, 2) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->Texts().count(QStringLiteral("Operation aborted")), 2);
    EXPECT_EQ(prompts->Texts().count(RetryQuestion), 2);
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)")); // as before the run
    EXPECT_FALSE(QFile::exists(ExeFolder() + QStringLiteral("kelo_ERP.Zip")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->RunInProgress());
}

// A download that broke off waits before it is tried again; the status
// label says so, the window goes on painting, and the stop button ends the
// wait and keeps nothing of the broken download.
TEST_F(StopTest, TheButtonEndsTheWaitBeforeAnAutomaticRetry) {
    PutStandardFiles();
    PutFile(QStringLiteral("DelZip190.dll"), QByteArray(4 << 20, 'L'));
    StartFtp({.cutAfter = 1 << 20});
    Deployment().RetryWaitSeconds = {600};
    QString announced;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        const QString status = Find<QLabel>("lblStatus")->text();
        if (announced.isEmpty() && status.startsWith(QStringLiteral("retry 1 of 3 in "))) {
            announced = status;
            QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
        }
    });
    watch.start(10);
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    watch.stop();

    ASSERT_FALSE(announced.isEmpty()) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_TRUE(prompts->Texts().contains(QStringLiteral("Operation aborted")))
        << prompts->Texts().join(u'\n').toStdString();
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_EQ(QDir(Drive(QStringLiteral("kelo_ERP8")))
                  .entryList({QStringLiteral("*DelZip*")}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(StopTest, ACloseDuringARunSaysItWaitsForTheRun) {
    PutStandardFiles();
    QString phaseAfterClose;
    bool closed = false;
    QObject::connect(Find<FloatProgressBar>("pbFile"), &QProgressBar::valueChanged, window.get(),
                     [&] {
                         if (!closed && Find<FloatProgressBar>("pbFile")->Position() > 0) {
                             closed = true;
                             window->close();
                             phaseAfterClose = Find<QLabel>("lblFile")->text();
                         }
                     });
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(phaseAfterClose, TCMInstaller::ClosePendingText);
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
}

// A server that says nothing: the stop still ends the download at once,
// through the same abort, and leaves no part of the file.
class SilentServerStopTest : public StopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SilentServerStopTest, TheStopEndsTheDownloadAndLeavesNoFile) {
    FtpServerOptions options;
    if (GetParam()) {
        options.stallAfter = 64 * 1024;
    } else {
        options.delaySeconds = 30; // longer than the client's read time-out
        options.delayCommand = QStringLiteral("RETR");
    }
    PutStandardFiles();
    PutFile(QStringLiteral("DelZip190.dll"), QByteArray(4 << 20, 'L'));
    StartFtp(options);
    prompts->answers = {PromptAnswer::Yes};
    // Clicked from the event loop, which runs while the client waits.
    QTimer::singleShot(1500, window.get(),
                       [this] { QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton); });
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    const QStringList texts = prompts->Texts();
    EXPECT_EQ(texts.mid(1), (QStringList{QStringLiteral("Operation aborted"), LibraryMessage}))
        << texts.join(u'\n').toStdString();
    // Neither the library nor its part file.
    EXPECT_EQ(QDir(Drive(QStringLiteral("kelo_ERP8")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("DelZip190")),
              QStringList());
    EXPECT_EQ(Find<TagButton>("btn_Stop")->text(), QStringLiteral("재시도(&R)"));
    EXPECT_FALSE(window->RunInProgress());
}

INSTANTIATE_TEST_SUITE_P(Server, SilentServerStopTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StallsTheDataConnection" : "DelaysTheRetrReply";
                         });

// The stop button while an archive is unpacked ends the unpacking at its
// next entry or block, as a stop signal does on the command line: what was
// unpacked is whole, the mark stays "N", the display is reset and the retry
// question follows, as after a stopped download.
TEST_F(StopTest, StopDuringUnpackingEndsItCleanlyAndAsksToRetry) {
    const QStringList entries = InstallAndStopDuringTheSystemUnpacking(PromptAnswer::No);
    ASSERT_TRUE(stopped) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->Texts().mid(1),
              (QStringList{QStringLiteral("Operation aborted"), RetryQuestion}));
    ExpectUnpackingStoppedCleanly(entries);
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/kelo_ERP.EXE"))));
    EXPECT_EQ(Find<QLabel>("lblFile")->text(), QString());
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QString());
    EXPECT_EQ(Find<FloatProgressBar>("pbFile")->Max(), 100);
    EXPECT_EQ(Find<FloatProgressBar>("pbTotal")->Position(), 0);
    EXPECT_EQ(Find<TagButton>("btn_Stop")->text(), QStringLiteral("재시도(&R)"));
    EXPECT_TRUE(Find<QPushButton>("btn_Close")->isEnabled()); // back in Working mode
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->RunInProgress());
}

TEST_F(StopTest, YesAfterAStoppedUnpackingUnpacksEverythingAgain) {
    const QStringList entries = InstallAndStopDuringTheSystemUnpacking(PromptAnswer::Yes);
    ASSERT_TRUE(stopped) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->Texts().count(RetryQuestion), 1);
    for (const QString& name : entries)
        if (!name.endsWith(QStringLiteral(".bin"))) {
            ASSERT_EQ(ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/Modules/") + name)),
                      name.toUtf8());
        }
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
}
