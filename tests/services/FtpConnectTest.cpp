#include "FtpServiceTest.h"

#include <QRegularExpression>

namespace {

class FtpConnectTest : public FtpServiceTest {
protected:
    bool attempt(FtpClient& client, const QString& password, bool passive) {
        return FtpConnect(client, server->host(), server->portText(), server->options().user,
                          password, passive, retries, errors);
    }
    std::int32_t retries = 0;
    QString errors;
};

// The attempt numbers of the entries, checking that they follow one another
// directly, each with a message.
QList<int> EntryNumbers(const QString& text) {
    static const QRegularExpression entry(QStringLiteral("Exception \\[retry (\\d+)\\] "));
    QList<int> numbers;
    qsizetype previousEnd = -1;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        EXPECT_EQ(previousEnd < 0, m.capturedStart() == 0);
        EXPECT_NE(m.capturedStart(), previousEnd) << "an entry without a message";
        previousEnd = m.capturedEnd();
        numbers << m.captured(1).toInt();
    }
    EXPECT_LT(previousEnd, text.size()) << "the last entry has no message";
    return numbers;
}

TEST_F(FtpConnectTest, FirstAttemptConnects) {
    start();
    FtpClient client;
    QList<FtpClient::Status> statuses;
    client.OnStatus = [&](FtpClient::Status s, const QString& text) {
        statuses << s;
        EXPECT_FALSE(text.isEmpty());
    };
    errors = QStringLiteral("left from an earlier run");

    EXPECT_TRUE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(errors, QString());
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Passive);
    EXPECT_EQ(client.Port, server->port());
    EXPECT_EQ(statuses, (QList{FtpClient::Status::Connecting, FtpClient::Status::Connected}));
}

// Logging in opens no data connection: an account that may not list, on a
// server that refuses passive mode, still connects at the first attempt.
TEST_F(FtpConnectTest, ADownloadOnlyAccountConnectsAtTheFirstAttempt) {
    FtpServerOptions options;
    options.noList = true;
    options.noPassive = true;
    options.logFile = ws.file(QStringLiteral("session.log"));
    start(options);
    FtpClient client;

    EXPECT_TRUE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(errors, QString());
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Passive);
    EXPECT_FALSE(server->sessionLog().contains(QStringLiteral("LIST")));
}

TEST_F(FtpConnectTest, WrongPasswordUsesFourAttempts) {
    start();
    FtpClient client;

    EXPECT_FALSE(attempt(client, QStringLiteral("wrong"), true));
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(EntryNumbers(errors), (QList{1, 2, 3, 4}));
    EXPECT_FALSE(errors.contains(u'\n'));
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Passive) << "the fourth attempt uses the other mode";
}

TEST_F(FtpConnectTest, CounterAlreadyUsedUpGivesUpAtOnce) {
    start();
    FtpClient client;
    retries = 4;
    errors = QStringLiteral("kept");

    EXPECT_FALSE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(errors, QStringLiteral("kept"));
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(client.Host.isEmpty());
}

TEST_F(FtpConnectTest, PortTextIsReadOneWayForTheProbeAndTheConnection) {
    const struct {
        QString text;
        std::int64_t number; // what the probe is given (and logs)
        std::uint16_t port;  // what the connection uses
    } cases[] = {
        {QString(), 21, 21},
        {QStringLiteral("abc"), 21, 21},
        {QStringLiteral("21x"), 21, 21},
        {QStringLiteral(" 2121 "), 2121, 2121},
        {QStringLiteral("70000"), 70000, 4464},
        {QStringLiteral("65536"), 65536, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PortNumberFromText(c.text), c.number);
        EXPECT_EQ(FtpPortFromText(c.text), c.port);
        FtpClient client;
        retries = 0;
        FtpConnect(client, QStringLiteral("127.0.0.1"), c.text, QStringLiteral("user"),
                   QStringLiteral("password"), true, retries, errors);
        EXPECT_EQ(client.Port, c.port);
    }
}

} // namespace
