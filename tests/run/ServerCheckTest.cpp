// The server check's probes without a window: the addresses, the port and
// the lines of Log.txt.
#include "ServerCheck.h"

#include "ActivityLogLines.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerState.h"
#include "PortText.h"
#include "TempWorkspace.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// The listening socket is bound to this loopback address, so a probe of it succeeds; every other
// address in these tests counts as unreachable.
const QString Listening = QStringLiteral("127.0.0.1");
const QString Closed = QStringLiteral("127.0.3.1");
const QString SameSubnetPc = QStringLiteral("127.0.0.9");
const QString OtherSubnetPc = QStringLiteral("10.9.9.9");

class ServerCheckTest : public ::testing::Test {
protected:
    // The settings objects outlive a test, so each test starts them from defaults and an earlier
    // one cannot leak its port or addresses.
    void SetUp() override {
        ConnectionSettings = TConnectionSettings{};
        InstallerState = TInstallerState{};
        Deployment() = DeploymentSettings{};
        // Listens on 127.0.0.1 only: the same port on 127.0.3.1 is closed.
        ASSERT_TRUE(ftp.listen(QHostAddress(Listening)));
        // listen() without a port takes any free one, so the number is known only once it has
        // succeeded.
        ConnectionSettings.FTPPORT = QString::number(ftp.serverPort());
    }
    void Arrange(const QString& outside, const QString& inside) {
        ConnectionSettings.FTPOUTIP = outside;
        ConnectionSettings.FTPINIP = inside;
    }
    // Only the start of the log line: the socket's own message follows it and depends on the
    // system.
    QString Failed(const QString& host) const {
        return QStringLiteral("테스트 실패 IP Address : ") + host + u':' +
               ConnectionSettings.FTPPORT;
    }
    TempWorkspace workspace; // Log.txt and the registry store land here
    QTcpServer ftp;
};

} // namespace

TEST_F(ServerCheckTest, OutsideUnreachableFallsBackToInsideInTheSameSubnet) {
    Arrange(Closed, Listening);
    // The probe of the outside address writes both log lines; the inside address then answers and
    // adds none.
    const ServerCheckResult result =
        CheckServerConnection(ConnectionSettings.FTPPORT, true, SameSubnetPc);
    EXPECT_TRUE(result.reachable);
    EXPECT_TRUE(result.headOffice);
    const QStringList log = ActivityLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("연결실패 : ") + Closed);
    EXPECT_TRUE(log[1].startsWith(Failed(Closed))) << log[1].toStdString();
    EXPECT_GT(log[1].size(), Failed(Closed).size()); // ends with the socket's message
}

TEST_F(ServerCheckTest, ANonNumericPortProbesPort21) {
    Arrange(Closed, Closed);
    // The port comes in as an argument, so the valid one in the settings must not be used instead.
    CheckServerConnection(QStringLiteral("abc"), true, OtherSubnetPc);
    const QStringList log = ActivityLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("테스트 실패 IP Address : ") + Closed +
                                      QStringLiteral(":21")));
}

// The probe reaches the port the installation run will connect to.
TEST_F(ServerCheckTest, APortAboveTheRangeProbesItsLow16Bits) {
    Arrange(Listening, Listening);
    // Port 40000 becomes 105536, whose low 16 bits are 40000 again.
    const QString wrapped = QString::number(ftp.serverPort() + 65536);
    EXPECT_TRUE(CheckServerConnection(wrapped, true, OtherSubnetPc).reachable);
    // The first address tried answers, so no failure is logged.
    EXPECT_TRUE(ActivityLogLines().isEmpty());
    EXPECT_EQ(FtpPortFromText(wrapped), ftp.serverPort());
}
