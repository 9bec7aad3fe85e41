/*
 * Checks how the window's controls react to login state, screen modes, keys and transfer events.
 * The tests call the window's methods directly or send it Qt events, then read the named controls
 * and the shared InstallerState. Plain WindowTest cases mostly need no visible window, whereas the
 * WindowKeysTest cases depend on real keyboard focus and so show and activate it first. A stop
 * request links several parts: the button records it, the next work event throws, and the display
 * and mode are reset on the way out.
 */
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "InstallerState.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QTimer>

namespace {

// The five product panels and their six labels, which EnableInstallPanels switches together. The
// tests loop over this list, so a new panel or label is covered only once it is added here.
QList<QWidget*> ProductControls(const TCMInstaller& w) {
    return {FindControl<ClickableGroupBox>(w, "pnl_CorpInstall"),
            FindControl<ClickableGroupBox>(w, "pnl_ShopInstall"),
            FindControl<ClickableGroupBox>(w, "pnl_ScmInstall"),
            FindControl<ClickableGroupBox>(w, "pnl_CTIInstall"),
            FindControl<ClickableGroupBox>(w, "pnl_ETSInstall"),
            FindControl<ClickableLabel>(w, "lbl_CorpMsg1"),
            FindControl<ClickableLabel>(w, "lbl_CorpMsg2"),
            FindControl<ClickableLabel>(w, "lbl_ShopMsg1"),
            FindControl<ClickableLabel>(w, "lbl_ScmMsg1"),
            FindControl<ClickableLabel>(w, "lbl_CtiMsg1"),
            FindControl<ClickableLabel>(w, "lbl_EtsMsg1")};
}

// The darkest grey level the control shows (0 black .. 255 white).
int DarkestGrey(QWidget* control) {
    // grab() renders the control with its current palette and enabled state, so the result
    // reflects what a user would see. The search starts at 255, which is also the result for an
    // empty image.
    const QImage image = control->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

TEST_F(WindowTest, ProductControlsLookDisabledUntilTheLogin) {
    window->show();
    QMap<QWidget*, int> disabled;
    for (QWidget* control : ProductControls(*window)) {
        // The grey level is measured now, while the control is still disabled, and compared after
        // the panels have been enabled.
        disabled[control] = DarkestGrey(control);
        EXPECT_NE(control->cursor().shape(), Qt::PointingHandCursor);
    }
    window->EnableInstallPanels(true);
    for (QWidget* control : ProductControls(*window)) {
        SCOPED_TRACE(control->metaObject()->className());
        // The limits leave a gap: above 110 even the darkest pixel is greyed, below 90 something
        // is drawn dark. A control that looked the same in both states would fail one of the two
        // checks.
        EXPECT_GT(disabled[control], 110) << "greyed";
        EXPECT_LT(DarkestGrey(control), 90) << "dark text or frame";
        EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
    }
    window->EnableInstallPanels(false);
    // No hover colour on a disabled label.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The event is sent straight to the label, so the test does not depend on where the mouse
    // pointer is.
    QApplication::sendEvent(Find<ClickableLabel>("lbl_CorpMsg1"), &enter);
    EXPECT_NE(Find<ClickableLabel>("lbl_CorpMsg1")
                  ->palette()
                  .color(QPalette::Active, QPalette::WindowText),
              QColor(Qt::blue));
}

TEST_F(WindowTest, StartsLoggedOutWithOnlyCloseEnabled) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Belmora 프로그램 설치"));
    EXPECT_EQ(window->size(), QSize(759, 423));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Find<QPushButton>("btn_MoveMain")->isEnabled());
    EXPECT_FALSE(Find<TagButton>("btn_Stop")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btn_Close")->isEnabled());
    // The same eleven controls must be disabled before the login that are enabled after it.
    for (QWidget* control : ProductControls(*window))
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_EQ(Find<QLabel>("lblFile")->text(), QStringLiteral("설치정보"));
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QStringLiteral("설치상태"));
    for (const FloatProgressBar* bar :
         {Find<FloatProgressBar>("pbFile"), Find<FloatProgressBar>("pbTotal")}) {
        EXPECT_EQ(bar->Position(), 0);
        EXPECT_EQ(bar->Min(), 0);
        EXPECT_EQ(bar->Max(), 100);
    }
    EXPECT_TRUE(Find<QCheckBox>("chk_Passive")->isChecked());
    EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());
    EXPECT_EQ(Find<QComboBox>("cmb_InOut")->currentText(), QStringLiteral("외부"));
    EXPECT_EQ(Find<QLineEdit>("txt_Password")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(InstallerState.ExeFolder.endsWith(u'/'));
}

TEST_F(WindowTest, ScreenModesSetTheButtonsAndOnlyStartResetsTheStopButton) {
    struct Case {
        int mode;
        bool moveMain, stop, close;
        QString caption;
        int tag;
        bool stopRequested;
    };
    // Mode 0 puts back the stop caption, Tag 0 and a cleared request. Modes 1 and 2 change only
    // which buttons are enabled, and leave the retry caption, Tag 1 and the request as they were.
    const Case cases[] = {
        {0, false, false, true, QStringLiteral("중단(&A)"), 0, false},
        {1, true, true, true, QStringLiteral("재시도(&R)"), 1, true},
        {2, true, true, false, QStringLiteral("재시도(&R)"), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts from the retry state. Without this, the reset done by mode 0 would
        // carry over, and the later cases could not show that their modes keep the caption, the
        // tag and the request.
        Find<TagButton>("btn_Stop")->setText(QStringLiteral("재시도(&R)"));
        Find<TagButton>("btn_Stop")->Tag = 1;
        InstallerState.StopRequested = true;
        window->SetScreenMode(static_cast<ScreenMode>(c.mode));
        EXPECT_EQ(Find<QPushButton>("btn_MoveMain")->isEnabled(), c.moveMain);
        EXPECT_EQ(Find<TagButton>("btn_Stop")->isEnabled(), c.stop);
        EXPECT_EQ(Find<QPushButton>("btn_Close")->isEnabled(), c.close);
        EXPECT_EQ(Find<TagButton>("btn_Stop")->text(), c.caption);
        EXPECT_EQ(Find<TagButton>("btn_Stop")->Tag, c.tag);
        EXPECT_EQ(InstallerState.StopRequested, c.stopRequested);
    }
    // An unknown mode changes nothing.
    window->SetScreenMode(ScreenMode::Transferring);
    // Transferring disables btn_Close and enables btn_Stop, the reverse of Start mode for both
    // buttons, so a fallback to Start for the value 7 would show up in the checks below.
    window->SetScreenMode(static_cast<ScreenMode>(7));
    EXPECT_FALSE(Find<QPushButton>("btn_Close")->isEnabled());
    EXPECT_TRUE(Find<TagButton>("btn_Stop")->isEnabled());
}

TEST_F(WindowTest, GoingToTheStartScreenKeepsTheUserLoggedIn) {
    window->EnableInstallPanels(true);
    window->SetScreenMode(ScreenMode::Working);
    // The click leads to Start mode, which disables the button itself. The product panels belong
    // to the login and not to the screen mode, so they stay enabled.
    QTest::mouseClick(Find<QPushButton>("btn_MoveMain"), Qt::LeftButton);
    EXPECT_FALSE(Find<QPushButton>("btn_MoveMain")->isEnabled());
    for (QWidget* control : ProductControls(*window))
        EXPECT_TRUE(control->isEnabled());
}

// Base for the keyboard tests. Qt reports a focus widget only for an active window, so SetUp shows
// the window, activates it and waits; if it does not become active, the test body is not run.
class WindowKeysTest : public WindowTest {
protected:
    void SetUp() override {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void Focus(QWidget* w) {
        w->setFocus();
        // Pending events are handled first, so the focus is checked after any change still in the
        // queue.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
};

TEST_F(WindowKeysTest, SpaceOnAFocusedPanelChoosesTheProduct) {
    Deployment().DriveRoot = workspace.file(QStringLiteral("drive"));
    Deployment().ScramblerMultiplier = 0x3A5B;
    Deployment().ScramblerAddend = 0x1F2E;
    ConnectionSettings.ScramblerKey = 0x5C71;
    window->EnableInstallPanels(true);
    Focus(Find<ClickableGroupBox>("pnl_ScmInstall"));
    // The answer No ends the installation at the confirmation. One prompt of kind "confirm" is
    // therefore the whole expected list, and an error message before or after it would fail the
    // comparison and have its text printed.
    prompts->answers = {PromptAnswer::No};
    QTest::keyClick(Find<ClickableGroupBox>("pnl_ScmInstall"), Qt::Key_Space);
    EXPECT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")})
        << prompts->Texts().join(u'\n').toStdString();
    EXPECT_TRUE(prompts->Texts().value(0).contains(QStringLiteral("SCM")))
        << prompts->Texts().value(0).toStdString();
}

TEST_F(WindowKeysTest, EnterMovesOnAndStillReachesTheControl) {
    Focus(Find<QLineEdit>("txt_UserID"));
    // The spy shows that the line edit received the key as well: moving the focus must not swallow
    // Return, or returnPressed would not be emitted.
    QSignalSpy returned(Find<QLineEdit>("txt_UserID"), &QLineEdit::returnPressed);
    QTest::keyClick(Find<QLineEdit>("txt_UserID"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("txt_Password"));
    EXPECT_EQ(returned.count(), 1);
}

TEST_F(WindowKeysTest, UpMovesBackAndStillReachesTheControl) {
    // Index 1 gives the Up key something to change. From index 0 the combo box could not move up,
    // and nothing would show whether it saw the key.
    Find<QComboBox>("cmb_InOut")->setCurrentIndex(1);
    Focus(Find<QComboBox>("cmb_InOut"));
    QTest::keyClick(Find<QComboBox>("cmb_InOut"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("txt_Password"));
    EXPECT_EQ(Find<QComboBox>("cmb_InOut")->currentIndex(), 0); // the combo box saw the key
}

TEST_F(WindowKeysTest, DownMovesOnAndIsConsumed) {
    Focus(Find<QComboBox>("cmb_InOut"));
    // Down is treated differently from Up: the focus moves but the key is not passed on. Otherwise
    // the combo box would go from index 0 to 1 while the user is only moving through the form.
    QTest::keyClick(Find<QComboBox>("cmb_InOut"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>("btn_Login"));
    EXPECT_EQ(Find<QComboBox>("cmb_InOut")->currentIndex(), 0); // the combo box never saw it
}

TEST_F(WindowKeysTest, FocusSkipsDisabledControlsAndWrapsAround) {
    // Logged out, the stop and go-to-start buttons and every panel are disabled.
    Focus(Find<QPushButton>("btn_Login"));
    // The route here is btn_Login, btn_Close, chk_Passive and then round to txt_UserID. Down and
    // Return both go forward, and Up from txt_UserID crosses the same wrap backwards.
    QTest::keyClick(Find<QPushButton>("btn_Login"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>("btn_Close"));
    QTest::keyClick(Find<QPushButton>("btn_Close"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Find<QCheckBox>("chk_Passive"));
    QTest::keyClick(Find<QCheckBox>("chk_Passive"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("txt_UserID"));
    QTest::keyClick(Find<QLineEdit>("txt_UserID"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Find<QCheckBox>("chk_Passive"));

    // Logged in, the last panel is the last control that takes the focus.
    window->EnableInstallPanels(true);
    // The enabled panel now comes between chk_Passive and txt_UserID, so the step that wrapped
    // around before stops at the panel first.
    QTest::keyClick(Find<QCheckBox>("chk_Passive"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Find<ClickableGroupBox>("pnl_ETSInstall"));
    QTest::keyClick(Find<ClickableGroupBox>("pnl_ETSInstall"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("txt_UserID"));
}

// The focused control still processes Enter; for a button that is its press.
TEST_F(WindowKeysTest, EnterOnAFocusedButtonMovesOnAndPressesIt) {
    // Working mode enables both btn_MoveMain, which is pressed, and btn_Stop, which takes the
    // focus next.
    window->SetScreenMode(ScreenMode::Working);
    QPushButton* toStart = Find<QPushButton>("btn_MoveMain");
    Focus(toStart);
    QSignalSpy clicked(toStart, &QPushButton::clicked);
    QTest::keyClick(toStart, Qt::Key_Return);
    // Checked before events are processed: the press brings back Start mode, which disables
    // btn_Stop, and a disabled control cannot keep the focus.
    EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>("btn_Stop"));
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(toStart->isEnabled()) << "the start screen is back";
}

// Wherever the keys move the focus, the control shows the focus frame, as
// after Tab.
TEST_F(WindowKeysTest, TheKeysThatMoveTheFocusLetItsFrameShow) {
    // Qt's styles draw the focus frame when both flags are set. initFrom takes the second one from
    // the window's WA_KeyboardFocusChange attribute, so having the focus alone is not enough.
    const auto framed = [] {
        QStyleOption option;
        option.initFrom(QApplication::focusWidget());
        return (option.state & QStyle::State_HasFocus) &&
               (option.state & QStyle::State_KeyboardFocusChange);
    };
    const struct {
        const char* from;
        Qt::Key key;
        const char* to;
    } moves[] = {{"txt_Password", Qt::Key_Return, "cmb_InOut"},
                 {"cmb_InOut", Qt::Key_Down, "btn_Login"},
                 {"btn_Login", Qt::Key_Up, "cmb_InOut"}};
    // The attribute belongs to the window and stays set after a move, so each round clears it. The
    // check before the key press proves that the key itself turned the frame on.
    for (const auto& move : moves) {
        SCOPED_TRACE(move.from);
        QWidget* from = window->findChild<QWidget*>(QString::fromLatin1(move.from));
        // As after a mouse click: no frame.
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        Focus(from);
        EXPECT_FALSE(framed());
        QTest::keyClick(from, move.key);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(move.to));
        EXPECT_TRUE(framed());
    }
}

TEST_F(WindowKeysTest, TheUserIdIsUpperCasedAsTyped) {
    Focus(Find<QLineEdit>("txt_UserID"));
    // Typed key by key, as setText would not exercise the keyboard path. The digit shows that
    // characters without an upper case pass through unchanged.
    QTest::keyClicks(Find<QLineEdit>("txt_UserID"), QStringLiteral("ab1c"));
    EXPECT_EQ(Find<QLineEdit>("txt_UserID")->text(), QStringLiteral("AB1C"));
}

TEST_F(WindowTest, WorkEventsShowTheBytesAndMoveBothBars) {
    struct Case {
        double fileMax;
        std::int64_t count;
        QString status;
        double filePosition;
    };
    // 1536 / 1024 gives 1.50 and 2048 / 1024 gives 2.00. In the second case 4096 exceeds the
    // file's maximum, so label and file bar both stop at 2048 and the total bar shows 3000 + 2048
    // = 5048.
    const Case cases[] = {
        {2048, 1536, QStringLiteral("다운로드 (1.50Kb/2.00Kb)"), 1536},
        {2048, 4096, QStringLiteral("다운로드 (2.00Kb/2.00Kb)"), 2048}, // held at the maximum
    };
    for (const Case& c : cases) {
        Find<FloatProgressBar>("pbFile")->SetMax(c.fileMax);
        // The maximum lies well above 3000 + 2048, so the total bar is not held at its own limit.
        Find<FloatProgressBar>("pbTotal")->SetMax(10000);
        InstallerState.TransferredTotal = 3000;
        window->IdFTP1Work(FtpClient::Direction::Read, c.count);
        EXPECT_EQ(Find<QLabel>("lblStatus")->text(), c.status);
        EXPECT_EQ(Find<FloatProgressBar>("pbFile")->Position(), c.filePosition);
        EXPECT_EQ(Find<FloatProgressBar>("pbTotal")->Position(), 3000 + c.filePosition);
    }
    // pbFile still has the maximum 2048 from the last case, which gives the 2.00Kb; the direction
    // changes the first word of the text.
    window->IdFTP1Work(FtpClient::Direction::Write, 1024);
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QStringLiteral("업로드 (1.00Kb/2.00Kb)"));
}

TEST_F(WindowTest, TheStatusLabelEndsWithTheClientsOwnText) {
    window->IdFTP1Status(FtpClient::Status::Connecting, QStringLiteral("Connecting to host"));
    // The whole text is compared, so anything added before or after the client's message would
    // fail.
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QStringLiteral("Connecting to host"));
}

TEST_F(WindowTest, AStopRequestAbortsTheNextWorkEventAndResetsTheDisplay) {
    window->SetScreenMode(ScreenMode::Transferring);
    // A maximum other than the start value 100 makes the reset below visible.
    Find<FloatProgressBar>("pbFile")->SetMax(5000);
    Find<QLabel>("lblFile")->setText(QStringLiteral("시스템 파일 다운로드 중...."));
    // The click changes the caption and records the request, but nothing is aborted yet. The
    // transfer ends at the next work event, which throws to its caller.
    QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
    EXPECT_EQ(Find<TagButton>("btn_Stop")->text(), QStringLiteral("재시도(&R)"));
    EXPECT_THROW(window->IdFTP1Work(FtpClient::Direction::Read, 100), OperationAborted);
    // The request is cleared as part of the abort; if it stayed set, the first work event of a
    // retry would throw again.
    EXPECT_FALSE(InstallerState.StopRequested);
    EXPECT_EQ(Find<FloatProgressBar>("pbFile")->Max(), 100);
    EXPECT_EQ(Find<FloatProgressBar>("pbFile")->Position(), 0);
    EXPECT_TRUE(Find<QLabel>("lblFile")->text().isEmpty());
    EXPECT_TRUE(Find<QPushButton>("btn_Close")->isEnabled()); // back in Working mode
    // Tag 1 remains together with the retry caption because the window returns to Working mode,
    // and only Start mode resets the stop button.
    EXPECT_EQ(Find<TagButton>("btn_Stop")->Tag, 1);
}
