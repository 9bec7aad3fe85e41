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

TEST_F(FtpConnectTest, RefusedPassiveModeFallsBackToActive) {
    FtpServerOptions options;
    options.noPassive = true;
    start(options);
    FtpClient client;

    EXPECT_TRUE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(EntryNumbers(errors), QList{1});
    EXPECT_TRUE(client.Connected());
    EXPECT_FALSE(client.Passive);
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

TEST_F(FtpConnectTest, PortTextThatIsNoPortMeans21) {
    for (const QString& port : {QString(), QStringLiteral("abc"), QStringLiteral("70000")}) {
        SCOPED_TRACE(port.toStdString());
        FtpClient client;
        retries = 0;
        FtpConnect(client, QStringLiteral("127.0.0.1"), port, QStringLiteral("user"),
                   QStringLiteral("password"), true, retries, errors);
        EXPECT_EQ(client.Port, 21);
    }
}

} // namespace
