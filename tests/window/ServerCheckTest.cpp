/*
 * Runs the window's server check against a real listener on a loopback port, so success and
 * failure come from actual connections. SetUp opens the listener and hands its port to
 * ConnectionSettings; Arrange then sets the chosen network, both server addresses and the PC's
 * address, which must happen before a check starts. Results are read from the return value, the
 * log, the timer and the enabled buttons.
 */
#include "ConnectionSettings.h"
#include "SettingsStores.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

const QString Listening = QStringLiteral("127.0.0.1");
const QString Closed = QStringLiteral("127.0.3.1");
const QString OtherSubnetPc = QStringLiteral("10.9.9.9");

// The window's part of the check: the network chosen in cmb_InOut, the
// tries after a login, the timer. The probes themselves: tests/run.
class ServerCheckTest : public WindowTest {
protected:
    void SetUp() override {
        // Listens on 127.0.0.1 only: the same port on 127.0.3.1 is closed.
        ASSERT_TRUE(ftp.listen(QHostAddress(Listening)));
        // No port was given to listen(), so the system picks a free one; it is known only after
        // listen() has succeeded.
        ConnectionSettings.FTPPORT = QString::number(ftp.serverPort());
    }
    void Arrange(int inOut, const QString& outside, const QString& inside, const QString& pc) {
        Find<QComboBox>("cmb_InOut")->setCurrentIndex(inOut);
        ConnectionSettings.FTPOUTIP = outside;
        ConnectionSettings.FTPINIP = inside;
        // Replaces the machine's own address, so the subnet decision does not depend on where the
        // test runs. The lambda keeps its own copy of pc, as it is called after Arrange has
        // returned.
        window->LocalAddressSource = [pc] { return pc; };
    }
    QTcpServer ftp;
};

} // namespace

TEST_F(ServerCheckTest, ProbeAddressesFollowTheChoiceAndTheSubnet) {
    struct Case {
        const char* name;
        int inOut;
        QString outside, inside, pc;
        bool reachable;
        QStringList failedHosts; // newest first
    };
    // The address that must not be tried is Listening in the first two cases: one probe there
    // would succeed and change the result. In the last case the inside probe fails and is logged,
    // then the outside probe succeeds, which gives one failure and still true.
    const Case cases[] = {
        {"outside, other subnet: both probes outside",
         0,
         Closed,
         Listening,
         OtherSubnetPc,
         false,
         {Closed, Closed}},
        {"inside, same subnet: both probes inside",
         1,
         Listening,
         Closed,
         QStringLiteral("127.0.3.7"),
         false,
         {Closed, Closed}},
        {"first probe succeeds: no log", 0, Listening, Closed, OtherSubnetPc, true, {}},
        {"inside unreachable, other subnet: falls back outside",
         1,
         Listening,
         Closed,
         OtherSubnetPc,
         true,
         {Closed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures logged by the previous case would otherwise be counted again.
        QFile::remove(QStringLiteral("Log.txt"));
        Arrange(c.inOut, c.outside, c.inside, c.pc);
        EXPECT_EQ(window->CheckServerConnection(ConnectionSettings.FTPPORT).first, c.reachable);
        QStringList connectionFailures;
        // The prefix is 7 characters long, four syllables plus " : ", so mid(7) leaves just the
        // host.
        for (const QString& line : LogMessages())
            if (line.startsWith(QStringLiteral("연결실패 : ")))
                connectionFailures << line.mid(7);
        EXPECT_EQ(connectionFailures, c.failedHosts);
    }
}

TEST_F(ServerCheckTest, ThreeFailedTriesCloseTheWindowAfterTwelveLogLines) {
    // Without show() the window would be invisible from the start and the check on isVisible()
    // would prove nothing.
    window->show();
    Arrange(0, Closed, Listening, OtherSubnetPc);
    window->VerifyServerAfterLogin();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(LogMessages().size(), 12);
    EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(ServerCheckTest, OnlyAPcOutsideTheHeadOfficeGetsTheTimer) {
    struct Case {
        const char* name;
        QString useLocation; // empty: no value
        bool timer;
    };
    const Case cases[] = {
        {"no value: head office", QString(), false},
        {"head office", QStringLiteral("본사"), false},
        {"a branch", QStringLiteral("지점"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegWriteString(QStringLiteral("사용처"), c.useLocation, ConnectionSettings.RegistryKeyPath,
                       false);
        // Both addresses listen, so the connection succeeds in each case and only the registry
        // value decides about the timer.
        Arrange(0, Listening, Listening, OtherSubnetPc);
        // Working mode enables btn_MoveMain, so finding it disabled later shows that the timer
        // brought back Start mode.
        window->SetScreenMode(ScreenMode::Working);
        window->VerifyServerAfterLogin();
        EXPECT_EQ(window->InnerCorp(), !c.timer);
        EXPECT_EQ(Find<QTimer>("Timer1")->isActive(), c.timer);
        if (c.timer) {
            // The timer can fire only while events are processed, hence the isActive() check
            // before this wait and the second one after it.
            QTest::qWait(50);
            EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());             // fired once, then off
            EXPECT_FALSE(Find<QPushButton>("btn_MoveMain")->isEnabled()); // back in Start mode
        }
    }
}
