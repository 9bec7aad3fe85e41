/*
 * Drives the installer window's login against a local server process that hands out prepared
 * customer records, then checks the dialogs, the connection settings, the install panels and the
 * server's log. Serve starts the server and points the window at it, so it comes before LogIn
 * wherever a reply matters. LogIn fills the two fields and calls the click handler directly, and
 * the outcome can be read as soon as it returns. ConnectionSettings is global, so tests that ask
 * whether a value changed plant a known one first.
 */
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "RunLog.h"
#include "ServerProcess.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTimer>
#include <memory>

namespace {

// Base64 is plain ASCII, so the Latin-1 conversion loses nothing. The items become UTF-8 first
// because the vendor's name is Korean.
QString Encoded(const QString& items) {
    return QString::fromLatin1(items.toUtf8().toBase64());
}

// %1 takes the port of the test's own listener, and the slash after it must be stripped by the
// window. The password "ftp=pass" shows that only an item's first '=' separates. Cases that fail
// before the server check use the text with %1 still in it.
const QString FullReply =
    QStringLiteral("DBINIP=10.0.0.5:1522|DBOUTIP=203.0.113.5:1523|DBSID=ORCL@scott/tiger|"
                   "FTPINIP=127.0.0.1:2100|FTPOUTIP=127.0.0.1:%1/|FTPUSER=ftpuser|FTPPASS=ftp=pass|"
                   "WEBINADDR=10.0.0.6:8800|WEBOUTADDR=203.0.113.6:8800|Vendor_CD=C001|"
                   "Vendor_NM=벨모라상사|PW=Secret1");

class LoginTest : public WindowTest {
protected:
    // Serves `replies` (user ID as typed -> reply items) and points the window at it.
    void Serve(const QMap<QString, QString>& replies,
               const QString& mode = QStringLiteral("normal")) {
        QJsonObject json;
        for (auto it = replies.begin(); it != replies.end(); ++it) {
            // The client sends the user ID backwards, so the server looks records up by the
            // reversed form: KIM1 is stored under 1MIK.
            QString reversed = it.key();
            std::reverse(reversed.begin(), reversed.end());
            json[reversed] = it.value();
        }
        const QString file = workspace.file(QStringLiteral("replies.json"));
        WriteFileBytes(file, QJsonDocument(json).toJson());
        // The new server starts before the assignment destroys the old one. A test that calls this
        // in a loop has both alive for a moment, so the port differs each time and the host below
        // must be set again.
        server = std::make_unique<ServerProcess>(
            FixturePath(QStringLiteral("customer_info_server.py")),
            QStringList{QStringLiteral("--replies"), file, QStringLiteral("--mode"), mode});
        Deployment().CustomerInfoHost = QStringLiteral("127.0.0.1:") + server->portText();
    }

    void LogIn(const QString& id, const QString& password) {
        Find<QLineEdit>("txt_UserID")->setText(id);
        Find<QLineEdit>("txt_Password")->setText(password);
        window->btn_LoginClick();
    }

    // The panel's enabled state stands for the login: a success enables it, and tests can preset
    // it through EnableInstallPanels.
    bool LoggedIn() const { return Find<ClickableGroupBox>("pnl_CorpInstall")->isEnabled(); }

    std::unique_ptr<ServerProcess> server;
    // No test accepts a connection or answers on it; a listening socket is enough for a TCP
    // connect to succeed.
    QTcpServer ftp; // the server check's probe target
};

} // namespace

TEST_F(LoginTest, SuccessFillsTheSettingsShowsTheCustomerAndChecksTheServer) {
    // Listening comes first because the system picks the port and the reply has to carry it.
    ASSERT_TRUE(ftp.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    Serve({{QStringLiteral("KIM1"), Encoded(FullReply.arg(ftp.serverPort()))}});
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));

    ASSERT_EQ(prompts->Texts(),
              QStringList{QStringLiteral(
                  "사용자 인증에 성공 했습니다.\rKIM1님 설치 프로그램을 선택 하세요")});
    EXPECT_TRUE(LoggedIn());
    EXPECT_TRUE(Find<ClickableLabel>("lbl_CorpMsg2")->isEnabled());
    EXPECT_EQ(Find<QLabel>("lbl_Vendor")->text(), QStringLiteral("[C001/KIM1] 벨모라상사"));
    // A reference to the global object, so the checks below see what the login wrote.
    const auto& c = ConnectionSettings;
    EXPECT_EQ(c.DBINIP, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(c.DBINPORT, QStringLiteral("1522"));
    EXPECT_EQ(c.DBOUTIP, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(c.DBNEWIP, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(c.DBREALIP, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(c.DBOUTPORT, QStringLiteral("1523"));
    EXPECT_EQ(c.DBNEWPORT, QStringLiteral("1523"));
    // The reply held the port followed by '/', so equality shows that the slash was dropped.
    EXPECT_EQ(c.FTPPORT, QString::number(ftp.serverPort()));
    EXPECT_EQ(c.FTPPASS, QStringLiteral("ftp=pass"));
    // The one FTP account in the reply also serves as the admin account.
    EXPECT_EQ(c.FTPADMINPASS, QStringLiteral("ftp=pass"));
    EXPECT_EQ(c.FTPADMIN, QStringLiteral("ftpuser"));
    EXPECT_EQ(c.WEBOUTADDR, QStringLiteral("203.0.113.6:8800"));
    // The server check ran: head office (no use location), so no timer.
    EXPECT_EQ(Find<QLabel>("lblFile")->text(),
              QStringLiteral("설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요..."));
    EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(LogMessages().isEmpty());

    // The request carried the reversed ID and the client's headers.
    const QString log = server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("\"id\": \"1MIK\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"Accept\": \"text/html, */*\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)")));
}

TEST_F(LoginTest, EachFailureShowsItsMessageAndLeavesTheRightState) {
    const QString wrongPassword = QStringLiteral(
        "KIM1님 비밀번호가 일치 하지 않습니다.\r\r비밀번호는 대소문자를 확인합니다.");
    struct Case {
        const char* name;
        QString id;
        QString password;
        QString reply; // items for KIM1, not encoded
        QStringList texts;
        bool loggedInAfter;
        // Tells a reply that was rejected before it touched the settings from one that filled them
        // and then failed on the password.
        bool settingsReplaced;
    };
    // The cases form three groups. A blank ID or password leaves an earlier login and the settings
    // alone. An unknown user, or a record of a single item even with the right password in it,
    // ends the login but keeps the settings. A password that does not match ends the login after
    // the settings are filled. Whitespace alone counts as blank, yet the comparison itself trims
    // nothing: " Secret1" fails, and so does a record whose PW ends in a line break.
    const Case cases[] = {
        {"blank id",
         QStringLiteral("  "),
         QStringLiteral("x"),
         FullReply,
         {QStringLiteral("사용자 ID를 입력하지 않았습니다..")},
         true,
         false},
        {"blank password",
         QStringLiteral("KIM1"),
         QStringLiteral(" \t"),
         FullReply,
         {QStringLiteral("KIM1님 비밀번호를 입력하지 않았습니다..")},
         true,
         false},
        {"one item",
         QStringLiteral("KIM1"),
         QStringLiteral("Secret1"),
         QStringLiteral("PW=Secret1"),
         {QStringLiteral("KIM1님 사용자 인증을 할 수 없습니다.")},
         false,
         false},
        {"unknown user",
         QStringLiteral("LEE"),
         QStringLiteral("Secret1"),
         FullReply,
         {QStringLiteral("LEE님 사용자 인증을 할 수 없습니다.")},
         false,
         false},
        {"wrong case",
         QStringLiteral("KIM1"),
         QStringLiteral("secret1"),
         FullReply,
         {wrongPassword},
         false,
         true},
        {"leading blank",
         QStringLiteral("KIM1"),
         QStringLiteral(" Secret1"),
         FullReply,
         {wrongPassword},
         false,
         true},
        {"no PW item",
         QStringLiteral("KIM1"),
         QStringLiteral("Secret1"),
         QStringLiteral("FTPUSER=a|FTPPASS=b"),
         {wrongPassword},
         false,
         true},
        {"line break after PW",
         QStringLiteral("KIM1"),
         QStringLiteral("Secret1"),
         QStringLiteral("FTPUSER=a|PW=Secret1\r\n"),
         {wrongPassword},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({{QStringLiteral("KIM1"), Encoded(c.reply)}});
        // Start logged in with a marker in the settings.
        window->EnableInstallPanels(true);
        ConnectionSettings.FTPUSER = QStringLiteral("before");
        // The prompts collect over the whole test, so each case starts with an empty list.
        prompts->shown.clear();

        LogIn(c.id, c.password);
        EXPECT_EQ(prompts->Texts(), c.texts);
        EXPECT_EQ(LoggedIn(), c.loggedInAfter);
        // Every reply that gets this far brings an FTPUSER of its own, "ftpuser" or "a", so the
        // marker survives only if the settings were not filled.
        EXPECT_EQ(ConnectionSettings.FTPUSER != QStringLiteral("before"), c.settingsReplaced);
    }
}

TEST_F(LoginTest, ReplyItemsFillTheSettingsByTheirRules) {
    struct Case {
        const char* name;
        QString items;
        std::function<void()> check;
    };
    // Bound to the global object itself, so it stays valid when the loop assigns fresh settings.
    // The checks run after the login and read the values of that moment.
    const auto& c = ConnectionSettings;
    const Case cases[] = {
        {"sid only", QStringLiteral("DBSID=ORCL|PW=p"),
         [&] {
             // Without '@' the SID doubles as the user name and the password stays empty.
             EXPECT_EQ(c.DBINSID, QStringLiteral("ORCL"));
             EXPECT_EQ(c.DBNEWSID, QStringLiteral("ORCL"));
             EXPECT_EQ(c.DBUSER, QStringLiteral("ORCL"));
             EXPECT_EQ(c.DBPW, QString());
         }},
        {"sid@user", QStringLiteral("DBSID=ORCL@scott|PW=p"),
         [&] {
             EXPECT_EQ(c.DBOUTSID, QStringLiteral("ORCL"));
             EXPECT_EQ(c.DBUSER, QStringLiteral("scott"));
             EXPECT_EQ(c.DBPW, QString());
         }},
        {"sid/pw without @", QStringLiteral("DBSID=ORCL/x|PW=p"),
         [&] {
             // Without '@' the SID keeps its slash, while the user name is cut at it: "ORCL/x"
             // gives the user ORCL, and x is not taken as a password.
             EXPECT_EQ(c.DBINSID, QStringLiteral("ORCL/x"));
             EXPECT_EQ(c.DBUSER, QStringLiteral("ORCL"));
             EXPECT_EQ(c.DBPW, QString());
         }},
        {"sid@user/pw", QStringLiteral("DBSID=ORCL@scott/ti/ger|PW=p"),
         [&] {
             // Only the first slash after '@' separates, so "scott/ti/ger" leaves "ti/ger" as the
             // password.
             EXPECT_EQ(c.DBUSER, QStringLiteral("scott"));
             EXPECT_EQ(c.DBPW, QStringLiteral("ti/ger"));
         }},
        {"ports absent", QStringLiteral("DBOUTIP=1.2.3.4|FTPOUTIP=5.6.7.8|PW=p"),
         [&] {
             // A missing port falls back to a default, for DBINPORT even when its whole item is
             // absent. DBNEWPORT gets no default and stays empty.
             EXPECT_EQ(c.DBOUTPORT, QStringLiteral("1521"));
             EXPECT_EQ(c.DBINPORT, QStringLiteral("1521"));
             EXPECT_EQ(c.DBNEWPORT, QString());
             EXPECT_EQ(c.FTPPORT, QStringLiteral("21"));
             EXPECT_EQ(c.DBINIP, QString()); // absent item: empty, not the old value
         }},
        {"ftp port with slash", QStringLiteral("FTPOUTIP=host:2121/|PW=p"),
         [&] {
             EXPECT_EQ(c.FTPOUTIP, QStringLiteral("host"));
             EXPECT_EQ(c.FTPPORT, QStringLiteral("2121"));
         }},
        {"lower-case names, first wins",
         QStringLiteral("ftpuser=first|FTPUSER=second|noequals|pw=p"),
         [&] {
             // Item names match in any case, the first of two equal names wins, and an item
             // without '=' is passed over.
             EXPECT_EQ(c.FTPUSER, QStringLiteral("first"));
             EXPECT_EQ(c.FTPADMIN, QStringLiteral("first"));
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Fresh settings keep one case's values from satisfying the next case's checks. The
        // planted DBINIP shows that an absent item clears the old value.
        ConnectionSettings = TConnectionSettings{};
        ConnectionSettings.DBINIP = QStringLiteral("old");
        Serve({{QStringLiteral("A"), Encoded(item.items)}});
        // A wrong password still fills the settings and skips the server check.
        LogIn(QStringLiteral("A"), QStringLiteral("wrong"));
        item.check();
    }
}

TEST_F(LoginTest, InvalidBase64CannotAuthenticate) {
    // Not passed through Encoded, so the window receives text that does not decode.
    Serve({{QStringLiteral("KIM1"), QStringLiteral("***not base64***")}});
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));
    EXPECT_EQ(prompts->Texts(),
              QStringList{QStringLiteral("KIM1님 사용자 인증을 할 수 없습니다.")});
}

TEST_F(LoginTest, AnUnreachableServerGivesTwoDialogsInARow) {
    // Listening briefly finds a free port that refuses connections once closed. The number must be
    // read before close(), after which serverPort() returns 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    Deployment().CustomerInfoHost =
        QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown[0].kind, QStringLiteral("plain"));
    EXPECT_TRUE(prompts->shown[0].text.startsWith(QStringLiteral("get error:")));
    // "get error:" is 10 characters long, so a longer text means that a reason follows it.
    EXPECT_GT(prompts->shown[0].text.size(), 10);
    EXPECT_EQ(prompts->shown[1].text, QStringLiteral("KIM1님 사용자 인증을 할 수 없습니다."));
}

TEST_F(LoginTest, AServerThatNeverAnswersFailsWithinTheTimeOut) {
    Serve({}, QStringLiteral("hang"));
    // Keeps the test short: the request gives up after one second. It must be set before LogIn
    // sends the request.
    Deployment().HttpTimeoutSeconds = 1;
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_TRUE(prompts->shown[0].text.startsWith(QStringLiteral("get error:")));
    EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
        << prompts->shown[0].text.toStdString();
}

TEST_F(LoginTest, AnErrorStatusOrAnOversizedReplyIsARequestFailure) {
    struct Case {
        QString mode;
        QString inMessage;
    };
    // The server's mode decides the outcome, so no replies are needed. Both cases end like an
    // unreachable server: the request's error first, then the refusal to authenticate.
    for (const Case& c : {Case{QStringLiteral("error"), QStringLiteral("500")},
                          Case{QStringLiteral("huge"), QStringLiteral("larger than")}}) {
        SCOPED_TRACE(c.mode.toStdString());
        prompts->shown.clear();
        Serve({}, c.mode);
        LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));
        ASSERT_EQ(prompts->shown.size(), 2);
        EXPECT_TRUE(prompts->shown[0].text.contains(c.inMessage))
            << prompts->shown[0].text.toStdString();
        EXPECT_EQ(prompts->shown[1].text, QStringLiteral("KIM1님 사용자 인증을 할 수 없습니다."));
    }
}

TEST_F(LoginTest, ALaterLoginSendsBackTheCookieOfTheFirstReply) {
    ASSERT_TRUE(ftp.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    Serve({{QStringLiteral("KIM1"), Encoded(FullReply.arg(ftp.serverPort()))}});
    // A wrong password still brings a complete reply with its cookie. The second login has to use
    // the same window and server, so Serve is not called again.
    LogIn(QStringLiteral("KIM1"), QStringLiteral("wrong"));
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));

    QStringList cookies;
    // The log holds one JSON object per request and line. A request without a Cookie header yields
    // an empty string, which is what the first one must show.
    for (const QString& line : server->log().split(u'\n', Qt::SkipEmptyParts))
        cookies << QJsonDocument::fromJson(line.toUtf8())["headers"]["Cookie"].toString();
    ASSERT_EQ(cookies.size(), 2) << server->log().toStdString();
    EXPECT_EQ(cookies[0], QString());
    EXPECT_EQ(cookies[1], QStringLiteral("ASPSESSIONIDBELMORA=session-1"));
}

TEST_F(LoginTest, TextsFromTheReplyAreShownAsTheyAre) {
    ASSERT_TRUE(ftp.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    // QLabel's default format detects markup by itself and would render this name as bold text
    // with an image. The label must therefore be set to plain text and show the tags literally.
    const QString markup = QStringLiteral("<b>x</b><img src=\"file:///etc/passwd\">");
    QString reply = FullReply.arg(ftp.serverPort());
    reply.replace(QStringLiteral("벨모라상사"), markup);
    Serve({{QStringLiteral("KIM1"), Encoded(reply)}});
    LogIn(QStringLiteral("KIM1"), QStringLiteral("Secret1"));

    ASSERT_TRUE(LoggedIn());
    EXPECT_EQ(Find<QLabel>("lbl_Vendor")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Find<QLabel>("lbl_Vendor")->text(), QStringLiteral("[C001/KIM1] ") + markup);
    // The password shows one '*' per character.
    EXPECT_EQ(Find<QLineEdit>("txt_Password")->displayText(), QStringLiteral("*******"));
}

namespace {

// A value with a line break would go to the FTP server as a command of its
// own after the login; the record is refused, the field named, not shown.
TEST_F(LoginTest, AReplyFieldThatWouldInjectACommandIsRefusedByName) {
    ftp.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    const QString injected = QString(FullReply)
                                 .arg(ftp.serverPort())
                                 .replace(QStringLiteral("FTPPASS=ftp=pass"),
                                          QStringLiteral("FTPPASS=pw\r\nMKD /injected"));
    // The password typed below matches the record, so only the line break in FTPPASS can be the
    // reason for the refusal. A line break in PW, by contrast, ends as an ordinary wrong password.
    Serve({{QStringLiteral("KIM"), Encoded(injected)}});
    ConnectionSettings.FTPPASS = QStringLiteral("before");
    LogIn(QStringLiteral("KIM"), QStringLiteral("Secret1"));

    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(prompts->Texts(),
              QStringList{QStringLiteral("KIM님 사용자 인증을 할 수 없습니다.\rFTPPASS in the "
                                         "reply holds a line break or NUL")});
    // The refusal comes before this setting is written, unlike a wrong password, which leaves the
    // new values in place.
    EXPECT_EQ(ConnectionSettings.FTPPASS, QStringLiteral("before")) << "settings unchanged";
}

// The run log never shows the user's ID, from the first dialog that names it.
TEST_F(LoginTest, TheFirstDialogThatNamesTheIdIsLoggedWithoutIt) {
    const QString logFile = workspace.file(QStringLiteral("run.log"));
    // OpenRunLog returns the path it opened, so equality shows that the log went to the workspace.
    ASSERT_EQ(OpenRunLog(logFile, QStringLiteral("window")), logFile);
    // The blank password ends the login at its first dialog, so no server is started. No earlier
    // dialog has named the ID, so it must already be masked here.
    LogIn(QStringLiteral("PARKJ"), QStringLiteral(" "));
    CloseRunLog();

    EXPECT_EQ(prompts->Texts(),
              QStringList{QStringLiteral("PARKJ님 비밀번호를 입력하지 않았습니다..")});
    // The user still sees the full ID in the dialog; only the logged copy has "***" in its place.
    const QString log = QString::fromUtf8(ReadFileBytes(logFile));
    EXPECT_TRUE(log.contains(QStringLiteral("\tdialog\tinformation\t***님 비밀번호를")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("PARKJ"))) << log.toStdString();
}

} // namespace
