/*
 * Checks how FtpConnect and FtpClient::Connect reach a server, count attempts and report failure,
 * using the fixture's test server and plain loopback sockets. The counter and the error text are
 * fixture fields that go into FtpConnect through attempt() and come back changed, so a test may
 * seed them before the call and inspect them after it. A test that uses the server has to call
 * start() first, because the host, port and login are read from it. The last two tests call
 * Connect() directly and look at single connections.
 */
#include "FtpServiceTest.h"
#include "InstallerError.h"
#include "TcpConnect.h"

#include <QRegularExpression>
#include <netinet/in.h>
#include <vector>

namespace {

class FtpConnectTest : public FtpServiceTest {
protected:
    // Varies only the password and the mode; everything else comes from the running server, so
    // start() must have run even where the login is meant to fail.
    bool attempt(FtpClient& client, const QString& password, bool passive) {
        return FtpConnect(client, server->host(), server->portText(), server->options().user,
                          password, passive, retries, errors);
    }
    // Goes in as the attempts already used and comes out as 1 after a success at the first
    // attempt, or 0 once FtpConnect has given up.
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
        // Both sides are true for the first entry, which must begin the text, and both false for
        // later ones, which must begin further on.
        EXPECT_EQ(previousEnd < 0, m.capturedStart() == 0);
        // A match starting exactly where the previous one ended leaves no room for a message. The
        // first entry cannot trip this, as previousEnd is still -1.
        EXPECT_NE(m.capturedStart(), previousEnd) << "an entry without a message";
        previousEnd = m.capturedEnd();
        numbers << m.captured(1).toInt();
    }
    // Text without entries passes here, since -1 is less than any size; the caller notices it by
    // the empty list.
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
    // Seeded so that the empty text expected below proves that old errors are cleared, not merely
    // that none were added.
    errors = QStringLiteral("left from an earlier run");

    EXPECT_TRUE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(errors, QString());
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Passive);
    EXPECT_EQ(client.Port, server->port());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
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
    // Still the requested mode: the refusal of passive mode caused no switch to the other one.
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
    // Four is the number of attempts the wrong password uses up, so none is left here.
    retries = 4;
    errors = QStringLiteral("kept");

    EXPECT_FALSE(attempt(client, server->options().password, true));
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(errors, QStringLiteral("kept"));
    EXPECT_FALSE(client.Connected());
    // An empty host shows that FtpConnect returned before handing the client any connection
    // values.
    EXPECT_TRUE(client.Host.isEmpty());
}

TEST_F(FtpConnectTest, PortTextIsReadOneWayForTheProbeAndTheConnection) {
    // Text that is not a number as a whole gives 21, while surrounding spaces are ignored. The
    // probe keeps large numbers, but the connection keeps only the low 16 bits: 70000 - 65536 =
    // 4464, and 65536 becomes 0.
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
        // The result is ignored because no server was started for these ports; the client must
        // hold the port whether or not the attempts succeed.
        FtpConnect(client, QStringLiteral("127.0.0.1"), c.text, QStringLiteral("user"),
                   QStringLiteral("password"), true, retries, errors);
        EXPECT_EQ(client.Port, c.port);
    }
}

// The client opens the socket and libcurl connects it: a socket connected
// twice fails on Windows every time (WSAEISCONN) and on Linux when the
// handshake beat the first connect. Many connections, each with a listing,
// must all succeed.
TEST_F(FtpConnectTest, ManyConnectionsInARowAllSucceed) {
    start();
    FtpClient client;
    // Set up by hand to call Connect() without FtpConnect, whose further attempts could hide a
    // single failure.
    client.Host = server->host();
    client.Port = server->port();
    client.Username = server->options().user;
    client.Password = server->options().password;
    constexpr int Connections = 150;
    int connected = 0;
    QString failure;
    for (int i = 0; i < Connections && failure.isEmpty(); ++i) {
        try {
            client.Connect();
            client.List();
            client.Disconnect();
            ++connected;
        } catch (const InstallerError& e) {
            failure = QStringLiteral("connection %1: %2").arg(i + 1).arg(e.message());
        }
    }
    EXPECT_EQ(connected, Connections) << failure.toStdString();
}

// Where nothing answers, the connection fails with the system's reason, or
// with our own time-out once the port leaves the request unanswered.
TEST_F(FtpConnectTest, AFailedConnectionNamesTheAddressAndTheReason) {
    // A listener whose queue is full drops further requests unanswered, as a
    // filtered port does; filling it takes a few connections of our own.
    const auto open = [] { return platform::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP); };
    const platform::NativeSocket listener = open();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0);
    // The port was left at 0, so bind picked a free one, and this reads it back.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<platform::NativeSocket> queued;
    std::string error;
    // Nothing accepts these connections, so they stay queued until one gets no answer within 300
    // ms and sets the error, which ends the loop.
    for (int i = 0; i < 16 && error.empty(); ++i)
        queued.push_back(platform::ConnectWithin(AF_INET, SOCK_STREAM, IPPROTO_TCP,
                                                 reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address, 300, error));
    ASSERT_FALSE(error.empty()) << "the queue never filled";
    const std::uint16_t silent = ntohs(address.sin_port);
    std::uint16_t closed = 0;
    {
        // Bound to get a free port number but never listening, then closed, so a connection to
        // that port is refused.
        const platform::NativeSocket bound = open();
        sockaddr_in free{};
        free.sin_family = AF_INET;
        free.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof free;
        bind(bound, reinterpret_cast<const sockaddr*>(&free), size);
        getsockname(bound, reinterpret_cast<sockaddr*>(&free), &size);
        closed = ntohs(free.sin_port);
        platform::CloseSocket(bound);
    }

    const struct {
        std::uint16_t port;
        QString message;
    } cases[] = {
        {silent, QStringLiteral("Connection to 127.0.0.1 port %1 timed out after 1000 ms.")},
        {closed, QStringLiteral("Cannot connect to 127.0.0.1 port %1: Connection refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        FtpClient client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = c.port;
        // The expected time-out message contains this value, so the two must change together.
        client.ConnectTimeoutMs = 1000;
        // Stays empty if Connect() does not throw, which fails the comparison below.
        QString message;
        try {
            client.Connect();
        } catch (const InstallerError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.message.arg(c.port));
        EXPECT_FALSE(client.Connected());
    }
    // Released only after the cases have run: without the listener the silent port would refuse
    // connections instead of leaving them unanswered.
    for (const platform::NativeSocket socket : queued)
        platform::CloseSocket(socket);
    platform::CloseSocket(listener);
}

} // namespace
