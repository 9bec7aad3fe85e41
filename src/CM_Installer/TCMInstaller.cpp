/*
 * Builds the installer's fixed-size main window and connects its controls, FTP client and service
 * callbacks to their handlers. It also serves as the view of a run, which switches the screen
 * mode, reads the connection choices and fills the two bars through it. User actions pass through
 * Guarded, so their errors end in a dialog and not in Qt's event loop. A close requested during a
 * run is only noted, because the run's calls are still on the stack of this object.
 */
#include "TCMInstaller.h"

#include "Artwork.h"
#include "ConnectionSettings.h"
#include "HandlerGuard.h"
#include "InstallerState.h"
#include "LoggedPrompts.h"
#include "MessageBoxPrompts.h"
#include "ServerCheck.h"
#include "ServiceHooks.h"
#include "ShellIntegration.h"
#include "ShownText.h"
#include "TranslatedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int ClientWidth = 759;
constexpr int ClientHeight = 423;

} // namespace

// Prompts pass through three layers: the log outermost, then translation, then the boxes. The log
// therefore receives the original text and only the window gets the translated one. Each layer
// refers to the one before, so the members must be declared in this order. A null argument selects
// real message boxes.
TCMInstaller::TCMInstaller(std::unique_ptr<Prompts> prompts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      ownedPrompts_(prompts ? std::move(prompts) : std::make_unique<MessageBoxPrompts>(this)),
      translatedPrompts_(std::make_unique<TranslatedPrompts>(*ownedPrompts_)),
      prompts_(std::make_unique<LoggedPrompts>(*translatedPrompts_, true)) {
    setObjectName(QStringLiteral("TCMInstaller"));
    setWindowTitle(tr("Belmora 프로그램 설치"));
    setWindowIcon(Artwork::WindowIcon());
    setFixedSize(ClientWidth, ClientHeight);
    clock_.start();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("NanumGothic"),
                      QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Malgun Gothic")});
    font.setPixelSize(11);
    setFont(font);

    // The controls must exist before they are named, described and connected below.
    BuildProductArea();
    BuildBottomBar();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    NameControls();
    DescribeControls();

    ConnectHandlers();
    ConnectFtpEvents();
    ConnectServiceHooks();
    qApp->installEventFilter(this);

    // Centres the window in the area left free by the taskbar. With 1920 x 1040 available at the
    // origin, (959, 519) minus (379, 211) puts the corner at (580, 308).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Comes last because it sets the passive box and the buttons, which must have been built.
    FormCreate();
}

// The global hooks hold lambdas that capture this window, so they are emptied before it goes. A
// later call would otherwise reach a destroyed object.
TCMInstaller::~TCMInstaller() {
    qApp->removeEventFilter(this);
    ServiceHooks() = {};
}

void TCMInstaller::ConnectHandlers() {
    Prompts& p = *prompts_;
    connect(btn_Login, &QPushButton::clicked, this, Guarded(p, [this] { btn_LoginClick(); }));
    connect(btn_MoveMain, &QPushButton::clicked, this, Guarded(p, [this] { btn_MoveMainClick(); }));
    connect(btn_Stop, &QPushButton::clicked, this, Guarded(p, [this] { btn_StopClick(); }));
    connect(btn_Close, &QPushButton::clicked, this, Guarded(p, [this] { btn_CloseClick(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded(p, [this] { Timer1Timer(); }));

    // The box is captured by value, so each connection keeps its own sender for the shared
    // handler.
    for (ClickableGroupBox* box :
         {pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall, pnl_CTIInstall, pnl_ETSInstall})
        connect(box, &ClickableGroupBox::clicked, this,
                Guarded(p, [this, box] { pnl_CorpInstallClick(box); }));
    for (ClickableLabel* label :
         {lbl_CorpMsg1, lbl_ShopMsg1, lbl_ScmMsg1, lbl_CtiMsg1, lbl_EtsMsg1, lbl_CorpMsg2})
        connect(label, &ClickableLabel::clicked, this,
                Guarded(p, [this, label] { pnl_CorpInstallClick(label); }));
}

void TCMInstaller::ConnectFtpEvents() {
    IdFTP1.OnStatus = [this](FtpClient::Status status, const QString& text) {
        IdFTP1Status(status, text);
    };
    // The announced size is ignored here. The bars get their maxima from the run, which asks the
    // server for the sizes beforehand.
    IdFTP1.OnWorkBegin = [this](FtpClient::Direction direction, std::int64_t) {
        IdFTP1WorkBegin(direction);
    };
    IdFTP1.OnWork = [this](FtpClient::Direction direction, std::int64_t count) {
        IdFTP1Work(direction, count);
    };
    IdFTP1.OnWorkEnd = [this](FtpClient::Direction direction) { IdFTP1WorkEnd(direction); };
    // Downloads and extraction share one pacer.
    IdFTP1.Pacer = &pacer_;
    ZipMaster.Pacer = &pacer_;
}

void TCMInstaller::ConnectServiceHooks() {
    ServiceHooks().ShowError = [this](const QString& message) { prompts_->ShowError(message); };
    // Qt stacks override cursors, so setting the busy cursor twice needs two restores. The loop
    // empties the stack, and a single call with false ends any number of calls with true.
    ServiceHooks().SetBusyCursor = [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
        // The default cursor, whatever was showing before.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    };
}

void TCMInstaller::FormCreate() {
    // PrepareProduct takes the default drive from this folder, and the run keeps its archives in
    // it, so it has to be set before either starts.
    InstallerState.ExeFolder = NativeFolder(QApplication::applicationDirPath());
    chk_Passive->setChecked(ConnectionSettings.FTPPASSIVE);
    SetScreenMode(ScreenMode::Start);
}

void TCMInstaller::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown. The taskbar object and the
    // address line are set up only for the first.
    if (!shown_) {
        shown_ = true;
        taskbar_ =
            std::make_unique<platform::TaskbarProgress>(static_cast<std::uintptr_t>(winId()));
        // The trailing parentheses run the guarded handler at once. Guarded by itself only returns
        // it.
        Guarded(*prompts_, [this] { FormShow(); })();
    }
}

void TCMInstaller::FormShow() {
    cxLabel1->setText(
        tr("IP : %1 (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 내부를 선택하세요.)")
            .arg(GetLocalIP()));
    cxLabel1->adjustSize();
}

QString TCMInstaller::GetLocalIP() {
    // When LocalAddressSource is set, it replaces the system lookup.
    return LocalAddressSource ? LocalAddressSource() : LocalIPv4Address();
}

void TCMInstaller::SetScreenMode(ScreenMode mode) {
    switch (mode) {
    case ScreenMode::Start:
        btn_MoveMain->setEnabled(false);
        btn_Stop->setEnabled(false);
        btn_Close->setEnabled(true);
        // Start is the only mode that clears an earlier stop request and gives the stop button
        // back its first text and tag. Working leaves them alone.
        InstallerState.StopRequested = false;
        btn_Stop->setText(tr("중단(&A)"));
        btn_Stop->Tag = 0;
        DescribeStopButton();
        pnl_SetupGroup->raise();
        break;
    case ScreenMode::Working:
        btn_MoveMain->setEnabled(true);
        btn_Stop->setEnabled(true);
        btn_Close->setEnabled(true);
        pnl_SetupGroup->raise();
        break;
    case ScreenMode::Transferring:
        btn_MoveMain->setEnabled(true);
        btn_Stop->setEnabled(true);
        // Closing by button is barred during transfers while stopping stays possible. A close that
        // arrives another way is caught in closeEvent.
        btn_Close->setEnabled(false);
        break;
    }
}

ProgressMeter& TCMInstaller::FileBar() {
    return *pbFile;
}

ProgressMeter& TCMInstaller::TotalBar() {
    return *pbTotal;
}

bool TCMInstaller::OutsideChosen() const {
    // Depends on the order of the list: the first entry means outside, and every other index,
    // including -1 for no selection, means inside. The run picks its FTP host by this.
    return cmb_InOut->currentIndex() == 0;
}

QString TCMInstaller::NetworkText() const {
    return OutsideChosen() ? QStringLiteral("외부") : QStringLiteral("내부");
}

bool TCMInstaller::PassiveChosen() const {
    return chk_Passive->isChecked();
}

void TCMInstaller::btn_MoveMainClick() {
    SetScreenMode(ScreenMode::Start);
}

void TCMInstaller::btn_CloseClick() {
    CloseMainWindow();
}

void TCMInstaller::Timer1Timer() {
    // A QTimer repeats by default, so stopping it first makes each start produce a single reset.
    Timer1->stop();
    SetScreenMode(ScreenMode::Start);
}

void TCMInstaller::CloseMainWindow() {
    // Checked here as well as in closeEvent, so that the run's own last step takes the deferred
    // path without sending a close event.
    if (RunInProgress()) {
        DeferClose();
        return;
    }
    close();
}

void TCMInstaller::closeEvent(QCloseEvent* event) {
    // The run is still on the stack: end only once it has unwound.
    if (RunInProgress()) {
        DeferClose();
        // Without this, Qt would go on to close the window under the running installation.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TCMInstaller::DeferClose() {
    closePending_ = true;
    lblFile->setText(ShownText(ClosePendingText));
}

void TCMInstaller::EnableInstallPanels(bool enabled) {
    // All product controls change together, and their descriptions are renewed afterwards to go
    // with the new state.
    for (QWidget* control : ProductControls())
        control->setEnabled(enabled);
    DescribeProductControls();
}
