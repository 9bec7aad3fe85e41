// The login against the customer-information page and the server check
// that follows it.
#include "ActivityLog.h"
#include "AuthReply.h"
#include "BlankText.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PortText.h"
#include "ReachabilityProbe.h"
#include "SettingsStores.h"
#include "SubnetPrefix.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

namespace {

const QString HeadOffice = QStringLiteral("본사");

// By code points, so that a surrogate pair stays a pair.
QString Reversed(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = text.size(); i > 0;) {
        if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate()) {
            result += text.mid(i - 2, 2);
            i -= 2;
        } else {
            result += text[--i];
        }
    }
    return result;
}

QString AuthenticationUrl(const QString& userId) {
    // Every character outside the unreserved set is percent-encoded, so an ID
    // can never add a parameter or change the path.
    return QStringLiteral("http://") + Deployment().CustomerInfoHost +
           QStringLiteral("/OnlineAS/asp/GetCustInfo.asp?ID=") +
           QString::fromLatin1(QUrl::toPercentEncoding(Reversed(userId)));
}

} // namespace

void TCMInstaller::btn_LoginClick() {
    const QString id = txt_UserID->text();
    if (IsBlankText(id)) {
        prompts_->Information(QStringLiteral("사용자 ID를 입력하지 않았습니다.."));
        return;
    }
    if (IsBlankText(txt_Password->text())) {
        prompts_->Information(id + QStringLiteral("님 비밀번호를 입력하지 않았습니다.."));
        return;
    }
    lbl_Vendor->setText(QStringLiteral("◈사용자 확인 후 프로그램 설치를 클릭 해 주세요."));
    EnableInstallPanels(false);

    QByteArray body;
    IdHTTP1.RequestHeaders = {{"Accept", "text/html, */*"},
                              {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
    IdHTTP1.TimeoutSeconds = Deployment().HttpTimeoutSeconds;
    try {
        body = IdHTTP1.Get(AuthenticationUrl(id));
    } catch (const std::exception& e) {
        prompts_->Plain(QStringLiteral("get error:") + ErrorMessage(e));
    }
    IdHTTP1.Disconnect();

    const ReplyItems reply(DecodeBase64Utf8(QString::fromLatin1(body)));
    if (reply.Count() < 2) {
        prompts_->Information(id + QStringLiteral("님 사용자 인증을 할 수 없습니다."));
        return;
    }
    FillConnectionSettings(reply);

    if (txt_Password->text() != reply.Value(QStringLiteral("PW"))) {
        prompts_->Information(id + QStringLiteral("님 비밀번호가 일치 하지 않습니다.") +
                              QStringLiteral("\r\r비밀번호는 대소문자를 확인합니다."));
        return;
    }
    lbl_Vendor->setText(QStringLiteral("[") + reply.Value(QStringLiteral("Vendor_CD")) + u'/' + id +
                        QStringLiteral("] ") + reply.Value(QStringLiteral("Vendor_NM")));
    lbl_Vendor->adjustSize();
    EnableInstallPanels(true);
    prompts_->Information(QStringLiteral("사용자 인증에 성공 했습니다.\r") + id +
                          QStringLiteral("님 설치 프로그램을 선택 하세요"));
    VerifyServerAfterLogin();
}

void TCMInstaller::VerifyServerAfterLogin() {
    lblFile->setText(QStringLiteral("설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요..."));
    QApplication::processEvents();

    constexpr int Tries = 3;
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        const auto [reachable, headOffice] = CheckServerConnection(ConnectionSettings.FTPPORT);
        lb_InnerCorp = headOffice;
        if (reachable) {
            if (!lb_InnerCorp) {
                pnl_SetupGroup->lower();
                Timer1->start();
            }
            return;
        }
    }
    CloseMainWindow();
}

std::pair<bool, bool> TCMInstaller::CheckServerConnection(const QString& portText) {
    const auto& c = ConnectionSettings;
    const QString address = cmb_InOut->currentIndex() == 0 ? c.FTPOUTIP : c.FTPINIP;
    const bool headOffice = RegReadString(QStringLiteral("사용처"), {}, HeadOffice,
                                          c.RegistryKeyPath, false) == HeadOffice;
    const auto port = PortNumberFromText(portText);

    if (ProbeTcp(address, port))
        return {true, headOffice};
    WriteLog(QStringLiteral("연결실패 : ") + address);

    const QString second =
        SubnetPrefix(c.FTPINIP) == SubnetPrefix(GetLocalIP()) ? c.FTPINIP : c.FTPOUTIP;
    if (ProbeTcp(second, port))
        return {true, headOffice};
    WriteLog(QStringLiteral("연결실패 : ") + second);
    return {false, headOffice};
}
