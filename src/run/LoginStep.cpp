/*
 * Logs a user in by fetching the record that the customer-information page holds for the ID and
 * comparing the typed password with the record's PW field on this PC. FieldsGiven turns blank
 * input away beforehand; Authenticate requests, decodes and judges the reply, and fills
 * ConnectionSettings from a usable record. Secrets are made known to the run log before the lines
 * that could contain them. A caller goes by the returned outcome, since dialogs and log lines have
 * been dealt with by then.
 */
#include "LoginStep.h"

#include "AuthReply.h"
#include "BlankText.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "HttpClient.h"
#include "InstallerError.h"
#include "Prompts.h"
#include "ProxyRoute.h"
#include "RunLog.h"

#include <QUrl>

namespace {

// By code points, so that a surrogate pair stays a pair.
QString Reversed(const QString& text) {
    QString result;
    result.reserve(text.size());
    // Here i counts the characters still to be taken, from the end: "ab1" gives "1ba".
    for (qsizetype i = text.size(); i > 0;) {
        // The test for i >= 2 keeps text[i - 2] in range. A lone surrogate falls through to the
        // other branch and is copied by itself.
        if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate()) {
            result += text.mid(i - 2, 2);
            i -= 2;
        } else {
            result += text[--i];
        }
    }
    return result;
}

// "https://host" asks for TLS; a bare host is plain HTTP.
QString CustomerInfoOrigin() {
    const QString& host = Deployment().CustomerInfoHost;
    return host.contains(QStringLiteral("://")) ? host : QStringLiteral("http://") + host;
}

// The ID is reversed before it is encoded, since reversing afterwards would break the escapes: "a
// b" becomes "b a" and then "b%20a".
QString AuthenticationUrl(const QString& userId) {
    // Every character outside the unreserved set is percent-encoded, so an ID
    // can never add a parameter or change the path.
    return CustomerInfoOrigin() + QStringLiteral("/OnlineAS/asp/GetCustInfo.asp?ID=") +
           QString::fromLatin1(QUrl::toPercentEncoding(Reversed(userId)));
}

} // namespace

bool LoginStep::FieldsGiven(const QString& id, const QString& password) {
    // Before the first dialog that names it: the log never shows the ID,
    // the user who typed it does.
    RunLogSecret(id, true, SecretScope::LogOnly);
    if (IsBlankText(id)) {
        prompts_.Information(QStringLiteral("사용자 ID를 입력하지 않았습니다.."));
        RunLogStep(QStringLiteral("login"), QStringLiteral("refused"),
                   QStringLiteral("no user ID"));
        return false;
    }
    if (IsBlankText(password)) {
        prompts_.Information(id + QStringLiteral("님 비밀번호를 입력하지 않았습니다.."));
        RunLogStep(QStringLiteral("login"), QStringLiteral("refused"),
                   QStringLiteral("no password"));
        return false;
    }
    return true;
}

LoginResult LoginStep::Authenticate(const QString& id, const QString& password) {
    // Said again here, so that Authenticate does not depend on FieldsGiven having run first.
    RunLogSecret(id, true, SecretScope::LogOnly);
    RunLogSecret(password);
    LoginResult result;
    const RunLogTimer timer;
    QByteArray body;
    // The client is borrowed, so the headers, time limit, certificates and proxy are set for this
    // request instead of relying on what an earlier use left in it.
    http_.RequestHeaders = {{"Accept", "text/html, */*"},
                            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
    http_.TimeoutSeconds = Deployment().HttpTimeoutSeconds;
    http_.CaBundle = Deployment().CaBundle;
    // Before the request, because an error text from it goes into the log further down.
    RunLogSecret(Deployment().ProxyPassword);
    const QString url = AuthenticationUrl(id);
    http_.Proxy = LoginPageRoute(url);
    try {
        // A failed request does not return from here: the body stays empty and goes on to the
        // reply check, where requestError separates Unreachable from CannotAuthenticate.
        body = http_.Get(url);
    } catch (const std::exception& e) {
        result.requestError = ErrorMessage(e);
        prompts_.Plain(QStringLiteral("get error:") + result.requestError);
    }
    // Runs after a success and after a caught failure alike, so the connection is not left open
    // while the dialogs below wait.
    http_.Disconnect();

    const ReplyItems reply(DecodeBase64Utf8(QString::fromLatin1(body)));
    // A record whose values would add FTP commands is no user's record.
    const std::optional<QString> unusable =
        reply.Count() < 2 ? std::nullopt : ReplyFieldProblem(reply);
    // ReplyFieldProblem is asked just about a reply with two or more items. This path returns
    // before FillConnectionSettings, so a refused reply leaves the settings as they were.
    if (reply.Count() < 2 || unusable) {
        result.outcome = result.requestError.isEmpty() ? LoginOutcome::CannotAuthenticate
                                                       : LoginOutcome::Unreachable;
        const QString cannot = id + QStringLiteral("님 사용자 인증을 할 수 없습니다.");
        prompts_.Failure(unusable ? cannot + u'\r' + *unusable : cannot);
        RunLogStep(QStringLiteral("login"),
                   result.outcome == LoginOutcome::Unreachable ? QStringLiteral("unreachable")
                                                               : QStringLiteral("refused"),
                   QStringLiteral("host %1%2, %3 bytes, %4; %5")
                       .arg(Deployment().CustomerInfoHost,
                            http_.Proxy.direct()
                                ? QString()
                                : QStringLiteral(" through the proxy %1").arg(http_.Proxy.where()))
                       .arg(body.size())
                       .arg(timer.Seconds())
                       .arg(!result.requestError.isEmpty() ? result.requestError
                            : unusable                     ? *unusable
                                                           : QStringLiteral("not a user record")));
        return result;
    }
    // The settings are filled before the password is compared, so they hold the record's values
    // after WrongPassword too. Accepted is the one outcome that says the login holds.
    FillConnectionSettings(reply);
    // The names and passwords just filled in are registered before the next log line is written.
    RunLogSecret(ConnectionSettings.FTPUSER, true);
    RunLogSecret(ConnectionSettings.DBUSER, true);
    RunLogSecret(ConnectionSettings.FTPPASS);
    RunLogSecret(ConnectionSettings.DBPW);

    // Upper and lower case count, as the message tells the user.
    if (password != reply.Value(QStringLiteral("PW"))) {
        result.outcome = LoginOutcome::WrongPassword;
        prompts_.Information(id + QStringLiteral("님 비밀번호가 일치 하지 않습니다.") +
                             QStringLiteral("\r\r비밀번호는 대소문자를 확인합니다."));
        RunLogStep(QStringLiteral("login"), QStringLiteral("refused"),
                   QStringLiteral("password does not match, %1").arg(timer.Seconds()));
        return result;
    }
    result.outcome = LoginOutcome::Accepted;
    // Code 12, ID kim and name Shop give "[12/kim] Shop".
    result.vendorText = QStringLiteral("[") + reply.Value(QStringLiteral("Vendor_CD")) + u'/' + id +
                        QStringLiteral("] ") + reply.Value(QStringLiteral("Vendor_NM"));
    RunLogStep(QStringLiteral("login"), QStringLiteral("ok"),
               QStringLiteral("customer %1, %2%3")
                   .arg(reply.Value(QStringLiteral("Vendor_CD")), timer.Seconds(),
                        http_.Proxy.direct()
                            ? QString()
                            : QStringLiteral(", through the proxy %1").arg(http_.Proxy.where())));
    return result;
}

// Authenticate shows no dialog when it accepts a login, so the caller has to call this itself.
void LoginStep::Welcome(const QString& id) {
    prompts_.Information(QStringLiteral("사용자 인증에 성공 했습니다.\r") + id +
                         QStringLiteral("님 설치 프로그램을 선택 하세요"));
}
