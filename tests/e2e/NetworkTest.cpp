// The installer without a window on a company's network: the login page
// and the FTP server through a real proxy (Debian's tinyproxy), and FTP
// servers that break off, are full or refuse, with the automatic retries.
#include "ProxyTestServer.h"
#include "RandomContent.h"
#include "UnattendedFixture.h"

#include <QDateTime>
#include <QFile>

namespace {

// Short waits between the automatic retries, so the tests do not sit
// through the real ones; the number of retries is the default.
const QString QuickRetries = QStringLiteral("RetryWaitSeconds = 0.1\n");

class NetworkTest : public UnattendedTest {
public:
    using UnattendedTest::ftpFolder;
    using UnattendedTest::replyItems;

protected:
    NetworkTest() { extraSettings = QuickRetries; }

    void StartProxy(const ProxyServerOptions& options = {}) {
        proxy = std::make_unique<ProxyTestServer>(workspace.file(QStringLiteral("proxy")), options);
    }
    // Runs with `variables` added to the installer's environment (and the
    // proxy variables of the machine taken out).
    RunResult RunWith(const QHash<QString, QString>& variables) {
        environment = variables;
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "NO_PROXY", "ftp_proxy", "all_proxy"})
            if (!environment.contains(QString::fromLatin1(name)))
                environment.insert(QString::fromLatin1(name), QString());
        return Run(InstallArguments());
    }
    bool ProxyLogHas(const QString& text) const { return proxy->log().contains(text); }

    std::unique_ptr<ProxyTestServer> proxy;
};

std::string Shown(const RunResult& run) {
    return (run.out + run.err).toStdString();
}

// The login page's proxy, chosen by the setting: named, the user's own
// (the environment here), or none, whatever the environment says.
TEST_F(NetworkTest, TheLoginPageGoesThroughTheProxyTheSettingChooses) {
    Arrange();
    StartProxy();
    const QString closed = QStringLiteral("http://127.0.0.1:") + ClosedPort();
    struct Case {
        const char* name;
        QString setting;
        QHash<QString, QString> environment;
        bool proxied;
    } cases[] = {
        {"a named proxy", QStringLiteral("Proxy = ") + proxy->url() + u'\n', {}, true},
        {"the user's own proxy",
         QStringLiteral("Proxy = system\n"),
         {{QStringLiteral("http_proxy"), proxy->url()}},
         true},
        {"the user's own proxy, upper case",
         QStringLiteral("Proxy = system\n"),
         {{QStringLiteral("HTTP_PROXY"), proxy->url()}},
         true},
        {"the user's exception list",
         QStringLiteral("Proxy = system\n"),
         {{QStringLiteral("http_proxy"), closed}, {QStringLiteral("no_proxy"), "127.0.0.1"}},
         false},
        {"none, whatever the environment says",
         {},
         {{QStringLiteral("http_proxy"), closed}, {QStringLiteral("all_proxy"), closed}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetInstall();
        const QString before = proxy->log();
        extraSettings = QuickRetries + c.setting;
        const RunResult run = RunWith(c.environment);
        ASSERT_EQ(run.exitCode, 0) << Shown(run);
        const QString seen = proxy->log().mid(before.size());
        EXPECT_EQ(seen.contains(QStringLiteral("GET http://") + customerHost), c.proxied)
            << seen.toStdString();
        EXPECT_EQ(LastLogLine(QStringLiteral("login\tok")).contains(QStringLiteral("proxy")),
                  c.proxied);
        // FTP stays direct: ftp_proxy and all_proxy are never followed.
        EXPECT_FALSE(seen.contains(QStringLiteral("): CONNECT "))) << seen.toStdString();
    }
}

// Basic authentication at the proxy: the password comes from a file and
// is never written anywhere; a wrong one, or none, is a refusal that names
// the proxy.
TEST_F(NetworkTest, ProxyAuthenticationRightWrongAndMissing) {
    Arrange();
    StartProxy({.user = QStringLiteral("staff"), .password = QStringLiteral("Proxy-Pass1")});
    const QString passwordFile = workspace.file(QStringLiteral("proxy-password"));
    const QString where = QStringLiteral("the proxy 127.0.0.1:%1 ").arg(proxy->port());
    struct Case {
        const char* name;
        QString user, password;
        int exitCode;
        QString shown;
    } cases[] = {
        {"right", QStringLiteral("staff"), QStringLiteral("Proxy-Pass1"), 0, {}},
        {"wrong", QStringLiteral("staff"), QStringLiteral("Wrong-Pass2"), 4,
         where + QStringLiteral("refused the user name and password of ProxyUser")},
        {"missing",
         {},
         {},
         4,
         where + QStringLiteral("asks for a user name and password (407 Proxy Authentication "
                                "Required); set ProxyUser")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetInstall();
        extraSettings = QuickRetries + QStringLiteral("Proxy = %1\n").arg(proxy->url());
        if (!c.user.isEmpty()) {
            WriteFileBytes(passwordFile, c.password.toUtf8() + "\n");
            extraSettings += QStringLiteral("ProxyUser = %1\nProxyPasswordFile = %2\n")
                                 .arg(c.user, passwordFile);
        }
        const RunResult run = RunWith({});
        EXPECT_EQ(run.exitCode, c.exitCode) << Shown(run);
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(run.err.contains(c.shown)) << Shown(run);
            EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(logFile)).contains(c.shown));
        }
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(QString::fromUtf8(ReadFileBytes(logFile)).contains(c.password));
            EXPECT_FALSE((run.out + run.err).contains(c.password));
        }
    }
}

// FTP through the proxy's CONNECT tunnel, control and passive data
// connections, where the proxy allows the server's ports; where it does
// not, the failure says the proxy refused and is not tried again.
TEST_F(NetworkTest, FtpThroughTheProxysTunnel) {
    Arrange();
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "tunnel allowed" : "tunnel refused");
        ForgetInstall();
        ProxyServerOptions options;
        if (!allowed)
            options.connectPorts = {443};
        StartProxy(options);
        extraSettings =
            QuickRetries + QStringLiteral("Proxy = %1\nFtpProxy = tunnel\n").arg(proxy->url());
        const RunResult run = RunWith({});
        if (allowed) {
            ASSERT_EQ(run.exitCode, 0) << Shown(run);
            EXPECT_TRUE(ProxyLogHas(QStringLiteral("CONNECT 127.0.0.1:") + ftp->portText()))
                << proxy->log().toStdString();
            EXPECT_EQ(Snapshot().mark, QStringLiteral("Y"));
            EXPECT_TRUE(LastLogLine(QStringLiteral("connect\tok"))
                            .contains(QStringLiteral("through the proxy")));
        } else {
            EXPECT_EQ(run.exitCode, 5) << Shown(run);
            EXPECT_TRUE(run.err.contains(
                QStringLiteral("the proxy 127.0.0.1:%1 refused").arg(proxy->port())))
                << Shown(run);
            EXPECT_FALSE(run.out.contains(QStringLiteral("retry\t"))) << Shown(run);
        }
    }
    // Active mode cannot be tunnelled: refused before anything starts.
    QStringList arguments = InstallArguments();
    arguments << QStringLiteral("--active");
    const RunResult active = Run(arguments);
    EXPECT_EQ(active.exitCode, 2) << Shown(active);
    EXPECT_TRUE(active.err.contains(QStringLiteral("FtpProxy = tunnel"))) << Shown(active);
}

// Failures that may pass are tried again after a wait, said on the
// console and in the run log; a broken-off download continues where it
// stopped (REST) and arrives byte for byte. Refusals are not tried again.
TEST_F(NetworkTest, WhatIsTriedAgainAndWhatIsNot) {
    const QByteArray library = RandomContent(3 << 20, 23);
    struct Case {
        const char* name;
        std::function<void(NetworkTest&, FtpServerOptions&)> arrange;
        int exitCode;
        int retries;
        int resumes;
    } cases[] = {
        {"a download broken off", [](NetworkTest&, FtpServerOptions& o) { o.cutAfter = 1000000; },
         0, 1, 1},
        {"a full server at the first five logins",
         [](NetworkTest&, FtpServerOptions& o) { o.busyLogins = 5; }, 0, 1, 0},
        {"a refused login (530)",
         [](NetworkTest& t, FtpServerOptions&) {
             t.replyItems.insert(QStringLiteral("FTPPASS"), QStringLiteral("wrong"));
         },
         5, 0, 0},
        {"a missing file (550)",
         [](NetworkTest& t, FtpServerOptions&) {
             QFile::remove(t.ftpFolder + QStringLiteral("kelo_ERP.Zip"));
         },
         6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetInstall();
        replyItems.clear();
        PutStandardFiles();
        PutFile(QStringLiteral("DelZip190.dll"), library);
        // Older than the download, as a server's files are.
        QFile served(ftpFolder + QStringLiteral("DelZip190.dll"));
        ASSERT_TRUE(served.open(QIODevice::ReadWrite));
        served.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                           QFileDevice::FileModificationTime);
        served.close();
        FtpServerOptions options;
        c.arrange(*this, options);
        QFile::remove(ftpLog);
        StartFtp(options);
        ServeCustomer(ftp->portText());
        const qsizetype logged = QFile::exists(logFile) ? ReadFileBytes(logFile).size() : 0;
        const RunResult run = RunWith({});
        EXPECT_EQ(run.exitCode, c.exitCode) << Shown(run);
        EXPECT_EQ(run.out.count(QStringLiteral("retry\t")), c.retries) << Shown(run);
        EXPECT_EQ(QString::fromUtf8(ReadFileBytes(logFile).mid(logged))
                      .count(QStringLiteral("\tretry\t")),
                  c.retries);
        if (c.retries > 0) {
            EXPECT_TRUE(run.out.contains(QStringLiteral("retry 1 of 3 in "))) << Shown(run);
        }
        // "REST 0" is libcurl asking whether the server can resume at all.
        EXPECT_EQ(FtpCommands(QStringLiteral("<- REST")).size() -
                      FtpCommands(QStringLiteral("<- REST")).count(QStringLiteral("0")),
                  c.resumes)
            << FtpCommands(QStringLiteral("<-")).join(u'|').toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/DelZip190.dll"))), library);
        }
        EXPECT_EQ(QDir(Drive(QStringLiteral("kelo_ERP8")))
                      .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                  QStringList{});
    }
}

// A rollout to many PCs at once spreads its first connections: a random
// wait, said and logged, before the login.
TEST_F(NetworkTest, TheStartDelayWaitsBeforeTheFirstConnection) {
    Arrange();
    QStringList arguments = InstallArguments();
    arguments << QStringLiteral("--start-delay-max") << QStringLiteral("0.5");
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    const qsizetype delay = run.out.indexOf(QStringLiteral("step\tstart delay\tok\t"));
    EXPECT_GE(delay, 0) << Shown(run);
    EXPECT_LT(delay, run.out.indexOf(QStringLiteral("step\tlogin"))) << Shown(run);
    EXPECT_FALSE(LastLogLine(QStringLiteral("start delay\tstart")).isEmpty());

    for (const QString& bad : {QStringLiteral("-1"), QStringLiteral("soon")}) {
        arguments.last() = bad;
        EXPECT_EQ(Run(arguments).exitCode, 2) << bad.toStdString();
    }
}

} // namespace
