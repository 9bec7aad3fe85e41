// The login against the customer-information page and the server check
// that follows it.
#include "ConnectionSettings.h"
#include "LoginStep.h"
#include "ServerCheck.h"
#include "TCMInstaller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void TCMInstaller::btn_LoginClick() {
    const QString id = txt_UserID->text();
    const QString password = txt_Password->text();
    LoginStep login(IdHTTP1, *prompts_);
    // With a field missing the click ends before the panels are touched, so an earlier login keeps
    // its effect.
    if (!login.FieldsGiven(id, password))
        return;
    lbl_Vendor->setText(tr("◈사용자 확인 후 프로그램 설치를 클릭 해 주세요."));
    // Locked before the request: a refused or failed login returns below and leaves the products
    // locked.
    EnableInstallPanels(false);

    const LoginResult result = login.Authenticate(id, password);
    if (result.outcome != LoginOutcome::Accepted)
        return;
    lbl_Vendor->setText(result.vendorText);
    lbl_Vendor->adjustSize();
    EnableInstallPanels(true);
    login.Welcome(id);
    VerifyServerAfterLogin();
}

void TCMInstaller::VerifyServerAfterLogin() {
    lblFile->setText(tr("설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요..."));
    // Lets the notice appear before the check begins.
    pacer_.PumpNow();

    const ServerCheckResult result = VerifyServerForRun(
        ConnectionSettings.FTPPORT, [this] { return OutsideChosen(); },
        [this] { return GetLocalIP(); });
    // Stored before the reachability test, so InnerCorp() reflects this check even when the window
    // is about to close.
    lb_InnerCorp = result.headOffice;
    if (!result.reachable) {
        CloseMainWindow();
        return;
    }
    if (!lb_InnerCorp) {
        pnl_SetupGroup->lower();
        Timer1->start();
    }
}

// Answers for the given port without touching lb_InnerCorp or the window. The :: picks the free
// function, which this member's name would otherwise hide.
std::pair<bool, bool> TCMInstaller::CheckServerConnection(const QString& portText) {
    const ServerCheckResult result =
        ::CheckServerConnection(portText, OutsideChosen(), GetLocalIP());
    return {result.reachable, result.headOffice};
}
