#include "TCMInstaller.h"

#include "Artwork.h"
#include "ConnectionSettings.h"
#include "HandlerGuard.h"
#include "InstallerState.h"
#include "MessageBoxPrompts.h"
#include "ServiceHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QScreen>
#include <QTimer>
#include <QValidator>

namespace {

constexpr int ClientWidth = 759;
constexpr int ClientHeight = 423;

// Turns letters to upper case as they are typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A label whose right edge stays at `right` whatever its text.
QLabel* MakeRightAlignedLabel(const QString& text, QWidget* parent, int right, int y) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(right - 700, y, 700, 16);
    return label;
}

QPushButton* MakeButton(QPushButton* button, QWidget* parent, int x, const QIcon& icon) {
    button->setParent(parent);
    button->setGeometry(x, 3, 80, 29);
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
    }
    return button;
}

} // namespace

TCMInstaller::TCMInstaller(std::unique_ptr<Prompts> prompts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      prompts_(prompts ? std::move(prompts) : std::make_unique<MessageBoxPrompts>(this)) {
    setObjectName(QStringLiteral("TCMInstaller"));
    setWindowTitle(QStringLiteral("Belmora 프로그램 설치"));
    setWindowIcon(Artwork::WindowIcon());
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("NanumGothic"),
                      QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Malgun Gothic")});
    font.setPixelSize(11);
    setFont(font);

    BuildProductArea();
    BuildBottomBar();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);

    ConnectHandlers();
    ConnectFtpEvents();
    ServiceHooks().ShowError = [this](const QString& message) { prompts_->Information(message); };
    ServiceHooks().SetBusyCursor = [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    };
    ServiceHooks().ProcessEvents = [this] { PumpEventsNowAndThen(); };
    qApp->installEventFilter(this);

    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TCMInstaller::~TCMInstaller() {
    qApp->removeEventFilter(this);
    ServiceHooks() = {};
}

void TCMInstaller::BuildProductArea() {
    pnl_SetupGroup = new QWidget(this);
    pnl_SetupGroup->setObjectName(QStringLiteral("pnl_SetupGroup"));
    pnl_SetupGroup->setProperty("Tag", 0);
    pnl_SetupGroup->setGeometry(0, 0, ClientWidth, 337);

    Img_Main = new QLabel(pnl_SetupGroup);
    Img_Main->setGeometry(0, 0, ClientWidth, 337);
    Img_Main->setPixmap(Artwork::Background(Img_Main->size()));

    lbl_Vendor = MakeLabel(QStringLiteral("◈ 사용자 확인 후 프로그램 설치를 클릭 해 주세요."),
                           pnl_SetupGroup, 22, 12);
    lbl_Vendor->setMinimumWidth(700);
    QPalette highlight = lbl_Vendor->palette();
    highlight.setColor(QPalette::WindowText, QColor(0, 84, 227));
    lbl_Vendor->setPalette(highlight);

    struct PanelSpec {
        ClickableGroupBox*& box;
        ClickableLabel*& label;
        const char16_t* title;
        const char16_t* message;
        int top;
        int labelTop;
    };
    const PanelSpec panels[] = {
        {pnl_CorpInstall, lbl_CorpMsg1, u" [kelo_ERP]   본사 프로그램 설치",
         u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   본사 시스템(영업/물류/자재/생산)을 설치 하기 "
         u"위해 선택 합니다.",
         47, 16},
        {pnl_ShopInstall, lbl_ShopMsg1, u" [kelo_POS]   매장 프로그램 설치",
         u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀  매장 시스템(포스)을 설치 하기 위해 선택 합니다.",
         86, 16},
        {pnl_ScmInstall, lbl_ScmMsg1, u" [kelo_SCM]   SCM 프로그램 설치",
         u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   SCM 시스템(공급망관리)을 설치 하기 위해 선택 "
         u"합니다.",
         125, 15},
        {pnl_CTIInstall, lbl_CtiMsg1, u" [kelo_CTI]   CTI 프로그램 설치",
         u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   CTI 시스템(CRM서비스)을 설치 하기 위해 선택 "
         u"합니다. ",
         164, 15},
        {pnl_ETSInstall, lbl_EtsMsg1, u" [kelo_ETS]   ETS 프로그램 설치",
         u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   ETS 시스템(ETS서비스)을 설치 하기 위해 선택 "
         u"합니다. ",
         203, 15},
    };
    int tag = 0;
    for (const PanelSpec& panel : panels) {
        panel.box = new ClickableGroupBox(QString::fromUtf16(panel.title), tag++, pnl_SetupGroup);
        panel.box->setGeometry(22, panel.top, 700, 37);
        panel.box->setProperty("Tag", panel.box->Tag);
        panel.label = new ClickableLabel(QString::fromUtf16(panel.message), panel.box);
        panel.label->move(45, panel.labelTop);
        panel.label->adjustSize();
    }
    lbl_ShopMsg1->setProperty("Tag", 1);

    chk_Passive = new QCheckBox(QStringLiteral("Passive Mode"), pnl_SetupGroup);
    chk_Passive->setGeometry(22, 247, 89, 17);

    pbFile = new FloatProgressBar(pnl_SetupGroup);
    pbFile->setGeometry(110, 247, 612, 17);
    pbTotal = new FloatProgressBar(pnl_SetupGroup);
    pbTotal->setGeometry(110, 263, 612, 17);

    lblFile = MakeRightAlignedLabel(QStringLiteral("설치정보"), pnl_SetupGroup, 722, 282);
    lblStatus = MakeRightAlignedLabel(QStringLiteral("설치상태"), pnl_SetupGroup, 722, 298);

    lbl_CorpMsg2 = new ClickableLabel(
        QStringLiteral(
            "◈ 설치를 완료 한 후에 바탕화면에 아이콘이 생성되며, 프로그램 실행이 됩니다."),
        pnl_SetupGroup);
    lbl_CorpMsg2->move(22, 304);
    lbl_CorpMsg2->adjustSize();

    EnableInstallPanels(false);
}

void TCMInstaller::BuildBottomBar() {
    cxGroupBox4 = new QWidget(this);
    cxGroupBox4->setObjectName(QStringLiteral("cxGroupBox4"));
    cxGroupBox4->setGeometry(3, 340, 753, 80);

    cxLabel8 = MakeLabel(QStringLiteral("사용자"), cxGroupBox4, 6, 8);
    txt_UserID = new QLineEdit(cxGroupBox4);
    txt_UserID->setGeometry(64, 7, 110, 21);
    txt_UserID->setValidator(new UpperCaseValidator(txt_UserID));

    cxLabel9 = MakeLabel(QStringLiteral("비밀번호"), cxGroupBox4, 190, 8);
    txt_Password = new QLineEdit(cxGroupBox4);
    txt_Password->setGeometry(248, 7, 110, 21);
    txt_Password->setEchoMode(QLineEdit::Password);

    cmb_InOut = new QComboBox(cxGroupBox4);
    cmb_InOut->addItems({QStringLiteral("외부"), QStringLiteral("내부")});
    cmb_InOut->setGeometry(64, 36, 110, 22);
    cmb_InOut->setCurrentIndex(0);

    cxLabel1 = MakeLabel(QStringLiteral("◈ 설치하는 Local 에 서버가 있는 경우 내부를 선택하세요."),
                         cxGroupBox4, 180, 38);
    QPalette highlight = cxLabel1->palette();
    highlight.setColor(QPalette::WindowText, QColor(0, 84, 227));
    cxLabel1->setPalette(highlight);

    btn_Login = MakeButton(new QPushButton(QStringLiteral("확인(&A)")), cxGroupBox4, 399,
                           Artwork::ConfirmIcon());
    btn_MoveMain = MakeButton(new QPushButton(QStringLiteral("처음화면")), cxGroupBox4, 479, {});
    btn_Stop = static_cast<TagButton*>(MakeButton(new TagButton(QStringLiteral("중단(&A)")),
                                                  cxGroupBox4, 559, Artwork::StopIcon()));
    btn_Close = MakeButton(new QPushButton(QStringLiteral("종료(&X)")), cxGroupBox4, 639,
                           Artwork::ExitIcon());

    for (QPushButton* button :
         {btn_Login, btn_MoveMain, static_cast<QPushButton*>(btn_Stop), btn_Close})
        button->setAutoDefault(false);

    // The bottom bar comes first, so the user ID has the focus when the window opens.
    const QList<QWidget*> order = TabOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    txt_UserID->setFocus();
}

QList<QWidget*> TCMInstaller::TabOrder() const {
    return {txt_UserID,     txt_Password, cmb_InOut,       btn_Login,       btn_MoveMain,
            btn_Stop,       btn_Close,    pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall,
            pnl_CTIInstall, chk_Passive,  pbFile,          pbTotal,         pnl_ETSInstall};
}

QList<QWidget*> TCMInstaller::ProductControls() const {
    return {pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall, pnl_CTIInstall,
            pnl_ETSInstall,  lbl_CorpMsg1,    lbl_CorpMsg2,   lbl_ShopMsg1,
            lbl_ScmMsg1,     lbl_CtiMsg1,     lbl_EtsMsg1};
}

void TCMInstaller::ConnectHandlers() {
    Prompts& p = *prompts_;
    connect(btn_Login, &QPushButton::clicked, this, Guarded(p, [this] { btn_LoginClick(); }));
    connect(btn_MoveMain, &QPushButton::clicked, this, Guarded(p, [this] { btn_MoveMainClick(); }));
    connect(btn_Stop, &QPushButton::clicked, this, Guarded(p, [this] { btn_StopClick(); }));
    connect(btn_Close, &QPushButton::clicked, this, Guarded(p, [this] { btn_CloseClick(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded(p, [this] { Timer1Timer(); }));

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
    IdFTP1.OnWorkBegin = [](FtpClient::Direction, std::int64_t) {};
    IdFTP1.OnWork = [this](FtpClient::Direction direction, std::int64_t count) {
        IdFTP1Work(direction, count);
    };
    IdFTP1.OnWorkEnd = [this](FtpClient::Direction direction) { IdFTP1WorkEnd(direction); };
}

void TCMInstaller::FormCreate() {
    InstallerState.ExeFolder = QDir::toNativeSeparators(QApplication::applicationDirPath());
    if (!InstallerState.ExeFolder.endsWith(QDir::separator()))
        InstallerState.ExeFolder += QDir::separator();
    chk_Passive->setChecked(ConnectionSettings.FTPPASSIVE);
    SetScreenMode(smStart);
}

void TCMInstaller::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        Guarded(*prompts_, [this] { FormShow(); })();
    }
}

void TCMInstaller::FormShow() {
    cxLabel1->setText(QStringLiteral("IP : ") + GetLocalIP() +
                      QStringLiteral(" (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 "
                                     "내부를 선택하세요.)"));
    cxLabel1->adjustSize();
}

QString TCMInstaller::GetLocalIP() {
    if (LocalAddressSource)
        return LocalAddressSource();
    QString loopback;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!address.isLoopback())
            return address.toString();
        if (loopback.isEmpty())
            loopback = address.toString();
    }
    return loopback;
}

void TCMInstaller::SetScreenMode(int mode) {
    switch (mode) {
    case smStart:
        btn_MoveMain->setEnabled(false);
        btn_Stop->setEnabled(false);
        btn_Close->setEnabled(true);
        InstallerState.StopRequested = false;
        btn_Stop->setText(QStringLiteral("중단(&A)"));
        btn_Stop->Tag = 0;
        pnl_SetupGroup->raise();
        break;
    case smWorking:
        btn_MoveMain->setEnabled(true);
        btn_Stop->setEnabled(true);
        btn_Close->setEnabled(true);
        pnl_SetupGroup->raise();
        break;
    case smTransferring:
        btn_MoveMain->setEnabled(true);
        btn_Stop->setEnabled(true);
        btn_Close->setEnabled(false);
        break;
    default:
        break;
    }
}

void TCMInstaller::btn_MoveMainClick() {
    SetScreenMode(smStart);
}

void TCMInstaller::btn_CloseClick() {
    CloseMainWindow();
}

void TCMInstaller::Timer1Timer() {
    Timer1->stop();
    SetScreenMode(smStart);
}

void TCMInstaller::CloseMainWindow() {
    if (RunInProgress()) {
        closePending_ = true;
        return;
    }
    close();
}

void TCMInstaller::closeEvent(QCloseEvent* event) {
    // The run is still on the stack: end only once it has unwound.
    if (RunInProgress()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TCMInstaller::EnableInstallPanels(bool enabled) {
    for (QWidget* control : ProductControls())
        control->setEnabled(enabled);
}

bool TCMInstaller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget* focused = QApplication::focusWidget();
    // Only the focused control's own key: a key a line edit ignores climbs to
    // its parent and would otherwise move the focus twice.
    if (!focused || watched != focused || focused->window() != this)
        return false;
    bool consumed = false;
    Guarded(*prompts_, [&] { FormKeyDown(static_cast<QKeyEvent*>(event), focused, consumed); })();
    return consumed;
}

void TCMInstaller::FormKeyDown(QKeyEvent* event, QWidget* focused, bool& consumed) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QWidget* next = NextInTabOrder(focused, true))
            next->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Up:
        if (QWidget* previous = NextInTabOrder(focused, false))
            previous->setFocus(Qt::BacktabFocusReason);
        break;
    case Qt::Key_Down:
        if (QWidget* next = NextInTabOrder(focused, true))
            next->setFocus(Qt::TabFocusReason);
        consumed = true;
        break;
    default:
        break;
    }
}

QWidget* TCMInstaller::NextInTabOrder(QWidget* from, bool forward) const {
    const QList<QWidget*> order = TabOrder();
    qsizetype at = order.indexOf(from);
    if (at < 0) {
        // A child of a control (the combo box's editor) stands for the control.
        for (qsizetype i = 0; i < order.size() && at < 0; ++i)
            if (order[i]->isAncestorOf(from))
                at = i;
        if (at < 0)
            return nullptr;
    }
    const qsizetype n = order.size();
    for (qsizetype step = 1; step <= n; ++step) {
        QWidget* candidate = order[((at + (forward ? step : -step)) % n + n) % n];
        if (candidate->isEnabled() && candidate->isVisibleTo(this) &&
            (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
    }
    return nullptr;
}
