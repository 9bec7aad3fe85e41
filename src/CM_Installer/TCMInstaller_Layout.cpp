// The window's controls: where they are, what they say, their tab order.
#include "Artwork.h"
#include "TCMInstaller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <utility>

namespace {

// Turns letters to upper case as they are typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Accepts whatever is typed and rewrites it in place; the line edit takes over the changed
    // text, so "abc1" becomes "ABC1" and the login reads it that way.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Texts from the server or the user must never be read as markup.
QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text: a QLabel's default format guesses from the content whether it is rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y) {
    auto* label = NewPlainLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A label whose right edge stays at `right` whatever its text.
QLabel* MakeRightAlignedLabel(const QString& text, QWidget* parent, int right, int y) {
    auto* label = NewPlainLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box is 700 wide and ends at `right`: for 722 it starts at 22. Longer text grows to the
    // left and is cut off beyond 700 pixels.
    label->setGeometry(right - 700, y, 700, 16);
    return label;
}

// Takes a button without a parent and hands it to `parent`, which then deletes it. Callers place
// the 80-pixel buttons at 399, 479, 559 and 639, so they stand edge to edge; a null icon leaves
// the button with text alone.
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

// Uses the window's width for the background, so the window needs its size before this is called.
void TCMInstaller::BuildProductArea() {
    pnl_SetupGroup = new QWidget(this);
    // ProductKindOf reads the Tag of a clicked label's parent. For lbl_CorpMsg2 that parent is
    // this group, so the 0 makes its click choose the corp product.
    pnl_SetupGroup->setProperty("Tag", 0);
    pnl_SetupGroup->setGeometry(0, 0, width(), 337);

    Img_Main = new QLabel(pnl_SetupGroup);
    Img_Main->setGeometry(0, 0, width(), 337);
    // The picture is made for the label's size, so the geometry has to be set first.
    Img_Main->setPicture(Artwork::Background(Img_Main->size()));

    lbl_Vendor =
        MakeLabel(tr("◈ 사용자 확인 후 프로그램 설치를 클릭 해 주세요."), pnl_SetupGroup, 22, 12);
    // btn_LoginClick calls adjustSize after putting the vendor's text here; the minimum keeps a
    // short text from shrinking the label below 700 pixels.
    lbl_Vendor->setMinimumWidth(700);
    QPalette highlight = lbl_Vendor->palette();
    highlight.setColor(QPalette::WindowText, QColor(0, 84, 227));
    lbl_Vendor->setPalette(highlight);

    struct PanelSpec {
        // References to the window's own pointers: the loop below fills pnl_CorpInstall and the
        // others through them, even though the table itself is const.
        ClickableGroupBox*& box;
        ClickableLabel*& label;
        const char* title;
        const char* message;
        int top;
        int labelTop;
    };
    // The row's position is its product number: corp 0, shop 1, SCM 2, CTI 3, ETS 4. Reordering
    // rows changes what a click installs. Tops are 39 apart and boxes 37 high, which leaves a gap
    // of 2 pixels. QT_TR_NOOP only marks the texts; tr() in the loop translates them.
    const PanelSpec panels[] = {
        {pnl_CorpInstall, lbl_CorpMsg1, QT_TR_NOOP(" [kelo_ERP]   본사 프로그램 설치"),
         QT_TR_NOOP("  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   본사 시스템(영업/물류/자재/생산)을 "
                    "설치 하기 위해 선택 합니다."),
         47, 16},
        {pnl_ShopInstall, lbl_ShopMsg1, QT_TR_NOOP(" [kelo_POS]   매장 프로그램 설치"),
         QT_TR_NOOP("  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀  매장 시스템(포스)을 설치 하기 위해 "
                    "선택 합니다."),
         86, 16},
        {pnl_ScmInstall, lbl_ScmMsg1, QT_TR_NOOP(" [kelo_SCM]   SCM 프로그램 설치"),
         QT_TR_NOOP("  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   SCM 시스템(공급망관리)을 설치 하기 "
                    "위해 선택 합니다."),
         125, 15},
        {pnl_CTIInstall, lbl_CtiMsg1, QT_TR_NOOP(" [kelo_CTI]   CTI 프로그램 설치"),
         QT_TR_NOOP("  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   CTI 시스템(CRM서비스)을 설치 하기 "
                    "위해 선택 합니다. "),
         164, 15},
        {pnl_ETSInstall, lbl_EtsMsg1, QT_TR_NOOP(" [kelo_ETS]   ETS 프로그램 설치"),
         QT_TR_NOOP("  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   ETS 시스템(ETS서비스)을 설치 하기 "
                    "위해 선택 합니다. "),
         203, 15},
    };
    int tag = 0;
    for (const PanelSpec& panel : panels) {
        panel.box = new ClickableGroupBox(tr(panel.title), tag++, pnl_SetupGroup);
        panel.box->setGeometry(22, panel.top, 700, 37);
        // The number is kept twice because ProductKindOf reads it in two ways: from the member
        // when the box is the sender, from this property when a label inside it is. The two must
        // agree.
        panel.box->setProperty("Tag", panel.box->Tag);
        panel.label = new ClickableLabel(tr(panel.message), panel.box);
        panel.label->move(45, panel.labelTop);
        panel.label->adjustSize();
    }
    lbl_ShopMsg1->setProperty("Tag", 1);

    chk_Passive = new QCheckBox(QStringLiteral("Passive Mode"), pnl_SetupGroup);
    chk_Passive->setGeometry(22, 247, 89, 17);

    pbFile = new FloatProgressBar(pnl_SetupGroup);
    // Both bars end at 110 + 612 = 722, the right edge of the panels (22 + 700) and of the status
    // labels below.
    pbFile->setGeometry(110, 247, 612, 17);
    pbTotal = new FloatProgressBar(pnl_SetupGroup);
    pbTotal->setGeometry(110, 263, 612, 17);

    lblFile = MakeRightAlignedLabel(tr("설치정보"), pnl_SetupGroup, 722, 282);
    lblStatus = MakeRightAlignedLabel(tr("설치상태"), pnl_SetupGroup, 722, 298);
    // Under the status text, narrow and deaf to the mouse, so that the hint
    // on its left still takes clicks; empty unless a transfer runs.
    rateLine = NewPlainLabel({}, pnl_SetupGroup);
    rateLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rateLine->setGeometry(482, 316, 240, 14);
    rateLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = rateLine->font();
    small.setPixelSize(10);
    rateLine->setFont(small);
    QPalette grey = rateLine->palette();
    grey.setColor(QPalette::WindowText, QColor(90, 90, 90));
    rateLine->setPalette(grey);

    lbl_CorpMsg2 = new ClickableLabel(
        tr("◈ 설치를 완료 한 후에 바탕화면에 아이콘이 생성되며, 프로그램 실행이 됩니다."),
        pnl_SetupGroup);
    lbl_CorpMsg2->move(22, 304);
    lbl_CorpMsg2->adjustSize();

    // The products start locked; btn_LoginClick unlocks them once a login is accepted. It stands
    // at the end, when the panels and labels it concerns exist.
    EnableInstallPanels(false);
}

// Has to run after BuildProductArea: the tab order set at its end also names the product panels,
// the check box and the bars, whose pointers are filled there.
void TCMInstaller::BuildBottomBar() {
    cxGroupBox4 = new QWidget(this);
    cxGroupBox4->setGeometry(3, 340, 753, 80);

    cxLabel8 = MakeLabel(tr("사용자"), cxGroupBox4, 6, 8);
    txt_UserID = new QLineEdit(cxGroupBox4);
    txt_UserID->setGeometry(64, 7, 110, 21);
    // A line edit does not take ownership of its validator; as the edit's child it is deleted
    // along with it.
    txt_UserID->setValidator(new UpperCaseValidator(txt_UserID));

    cxLabel9 = MakeLabel(tr("비밀번호"), cxGroupBox4, 190, 8);
    txt_Password = new QLineEdit(cxGroupBox4);
    txt_Password->setGeometry(248, 7, 110, 21);
    txt_Password->setEchoMode(QLineEdit::Password);
    txt_Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'

    cmb_InOut = new QComboBox(cxGroupBox4);
    cmb_InOut->addItems({tr("외부"), tr("내부")});
    cmb_InOut->setGeometry(64, 36, 110, 22);
    cmb_InOut->setCurrentIndex(0);

    cxLabel1 = MakeLabel(tr("◈ 설치하는 Local 에 서버가 있는 경우 내부를 선택하세요."), cxGroupBox4,
                         180, 38);
    QPalette highlight = cxLabel1->palette();
    highlight.setColor(QPalette::WindowText, QColor(0, 84, 227));
    cxLabel1->setPalette(highlight);

    btn_Login =
        MakeButton(new QPushButton(tr("확인(&A)")), cxGroupBox4, 399, Artwork::ConfirmIcon());
    btn_MoveMain = MakeButton(new QPushButton(tr("처음화면")), cxGroupBox4, 479, {});
    // MakeButton returns the pointer it was given, which is a TagButton here, so the cast back
    // down holds.
    btn_Stop = static_cast<TagButton*>(
        MakeButton(new TagButton(tr("중단(&A)")), cxGroupBox4, 559, Artwork::StopIcon()));
    btn_Close = MakeButton(new QPushButton(tr("종료(&X)")), cxGroupBox4, 639, Artwork::ExitIcon());

    for (QPushButton* button :
         {btn_Login, btn_MoveMain, static_cast<QPushButton*>(btn_Stop), btn_Close})
        button->setAutoDefault(false);

    // The bottom bar comes first, so the user ID has the focus when the window opens.
    const QList<QWidget*> order = TabOrder();
    // setTabOrder links one pair at a time, so the chain is built from the front: user ID to
    // password, password to network choice, and so on, 14 calls for 15 controls.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    txt_UserID->setFocus();
}

void TCMInstaller::NameControls() {
    // The given names, so that tools and tests find each control by name.
#define BELMORA_NAMED(control) std::pair<QObject*, const char*>(control, #control)
    // The macro turns the member's spelling into its objectName, so renaming a member renames the
    // control for whoever looks it up. The pointers are read here, so the controls and Timer1 must
    // already exist.
    const std::pair<QObject*, const char*> controls[] = {
        BELMORA_NAMED(pnl_SetupGroup), BELMORA_NAMED(Img_Main),
        BELMORA_NAMED(lbl_Vendor),     BELMORA_NAMED(pnl_CorpInstall),
        BELMORA_NAMED(lbl_CorpMsg1),   BELMORA_NAMED(pnl_ShopInstall),
        BELMORA_NAMED(lbl_ShopMsg1),   BELMORA_NAMED(pnl_ScmInstall),
        BELMORA_NAMED(lbl_ScmMsg1),    BELMORA_NAMED(pnl_CTIInstall),
        BELMORA_NAMED(lbl_CtiMsg1),    BELMORA_NAMED(pnl_ETSInstall),
        BELMORA_NAMED(lbl_EtsMsg1),    BELMORA_NAMED(chk_Passive),
        BELMORA_NAMED(pbFile),         BELMORA_NAMED(pbTotal),
        BELMORA_NAMED(lblFile),        BELMORA_NAMED(lblStatus),
        BELMORA_NAMED(lbl_CorpMsg2),   BELMORA_NAMED(rateLine),
        BELMORA_NAMED(cxGroupBox4),    BELMORA_NAMED(cxLabel8),
        BELMORA_NAMED(txt_UserID),     BELMORA_NAMED(cxLabel9),
        BELMORA_NAMED(txt_Password),   BELMORA_NAMED(cmb_InOut),
        BELMORA_NAMED(cxLabel1),       BELMORA_NAMED(btn_Login),
        BELMORA_NAMED(btn_MoveMain),   BELMORA_NAMED(btn_Stop),
        BELMORA_NAMED(btn_Close),      BELMORA_NAMED(Timer1),
    };
#undef BELMORA_NAMED
    for (const auto& [control, name] : controls)
        control->setObjectName(QString::fromLatin1(name));
}

// Serves both the Tab key, through BuildBottomBar, and Enter and the arrow keys, through
// NextInTabOrder, so the two ways of moving agree. Disabled or hidden entries may stay in the
// list, as NextInTabOrder steps over them. The ETS panel comes last, after the bars.
QList<QWidget*> TCMInstaller::TabOrder() const {
    return {txt_UserID,     txt_Password, cmb_InOut,       btn_Login,       btn_MoveMain,
            btn_Stop,       btn_Close,    pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall,
            pnl_CTIInstall, chk_Passive,  pbFile,          pbTotal,         pnl_ETSInstall};
}

// The panels and the labels that can be clicked to choose a product. lbl_CorpMsg2 needs its own
// entry because it is a child of pnl_SetupGroup and is not reached through a panel.
QList<QWidget*> TCMInstaller::ProductControls() const {
    return {pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall, pnl_CTIInstall,
            pnl_ETSInstall,  lbl_CorpMsg1,    lbl_CorpMsg2,   lbl_ShopMsg1,
            lbl_ScmMsg1,     lbl_CtiMsg1,     lbl_EtsMsg1};
}
