// What a screen reader says of each control: its name, and what it does
// where its name does not tell.
#include "AccessibleControls.h"
#include "TCMInstaller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// An omitted description is written as empty, so a call without one also wipes the text the
// control had before.
void Describe(QWidget* control, const QString& name, const QString& description = {}) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

} // namespace

// Reads the window title and the built controls, so both have to be in place before this runs.
void TCMInstaller::DescribeControls() {
    InstallAccessibleControls();
    setAccessibleName(windowTitle());
    Describe(txt_UserID, tr("사용자 ID"), tr("로그인할 사용자 ID입니다. 대문자로 입력됩니다."));
    Describe(txt_Password, tr("비밀번호"), tr("사용자 ID의 비밀번호입니다."));
    Describe(cmb_InOut, tr("네트워크 위치"),
             tr("외부: 고객사 네트워크 밖의 PC, 내부: 서버와 같은 네트워크의 PC"));
    // On Linux a combo box is named by its choice and read with its label.
    cxLabel1->setBuddy(cmb_InOut);
    Describe(chk_Passive, tr("Passive Mode"), tr("FTP 수동(Passive) 모드로 파일을 받습니다."));
    Describe(btn_Login, tr("확인"), tr("사용자 ID와 비밀번호로 사용자 인증을 합니다."));
    Describe(btn_MoveMain, tr("처음화면"), tr("처음 화면으로 돌아갑니다. 로그인은 유지됩니다."));
    Describe(btn_Close, tr("종료"), tr("설치 프로그램을 닫습니다."));
    // The bars get a name alone: ShowRate writes speed and time left into their descriptions
    // during a transfer, and ClearRate empties them.
    Describe(pbFile, tr("파일 진행률"));
    Describe(pbTotal, tr("전체 진행률"));
    DescribeStopButton();
    DescribeProductControls();
}

// Goes by Tag, 0 for stop and anything else for retry, so btn_StopClick changes Tag first and
// calls this afterwards.
void TCMInstaller::DescribeStopButton() {
    if (btn_Stop->Tag == 0)
        Describe(btn_Stop, tr("중단"), tr("받고 있는 파일을 중단합니다."));
    else
        Describe(btn_Stop, tr("재시도"), tr("마지막으로 고른 프로그램을 다시 설치합니다."));
}

void TCMInstaller::DescribeProductControls() {
    // The corp panel's state answers for the five panels and their labels; once it changes this
    // has to run again, or the old hint is still read out.
    const QString availability = pnl_CorpInstall->isEnabled()
                                     ? tr("누르면 설치를 시작합니다.")
                                     : tr("사용자 인증 후에 누를 수 있습니다.");
    const std::pair<ClickableGroupBox*, QString> panels[] = {
        {pnl_CorpInstall, tr("본사 시스템(영업/물류/자재/생산)을 설치합니다.")},
        {pnl_ShopInstall, tr("매장 시스템(포스)을 설치합니다.")},
        {pnl_ScmInstall, tr("SCM 시스템(공급망관리)을 설치합니다.")},
        {pnl_CTIInstall, tr("CTI 시스템(CRM서비스)을 설치합니다.")},
        {pnl_ETSInstall, tr("ETS 시스템(ETS서비스)을 설치합니다.")},
    };
    for (const auto& [panel, what] : panels) {
        // simplified() trims the leading blank and shrinks inner runs to one, so " [kelo_ERP]
        // 본사" is read as "[kelo_ERP] 본사".
        const QString name = panel->title().simplified();
        const QString description = what + u' ' + availability;
        Describe(panel, name, description);
        // The label inside stands for its panel.
        for (ClickableLabel* label : panel->findChildren<ClickableLabel*>())
            Describe(label, name, description);
    }
    // This label sits outside the panels, so the loop above misses it; a click on it counts as
    // product 0, hence the corp title.
    Describe(lbl_CorpMsg2, lbl_CorpMsg2->text().simplified(),
             pnl_CorpInstall->title().simplified() + u' ' + availability);
}
