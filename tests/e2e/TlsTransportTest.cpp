// The login over https and the FTP connection with explicit TLS, against
// servers on loopback that hold a certificate made for the test.
#include "TestCertificate.h"
#include "UnattendedFixture.h"

namespace {

class TlsTest : public UnattendedTest {
protected:
    TlsTest() {
        EXPECT_EQ(MakeTestCertificate(certificate, key), QString());
        WriteFileBytes(serverPem, ReadFileBytes(certificate) + ReadFileBytes(key));
    }

    void StartServers(bool httpsLogin, bool tlsFtp) {
        PutStandardFiles();
        FtpServerOptions options;
        if (tlsFtp) {
            options.tlsCert = serverPem;
            options.tlsRequired = true;
        }
        StartFtp(options);
        ServeCustomer(ftp->portText(), httpsLogin
                                           ? QStringList{QStringLiteral("--tls-cert"), serverPem}
                                           : QStringList{});
        if (httpsLogin)
            customerHost = QStringLiteral("https://") + customerHost;
    }

    QString CaBundleLine() const { return QStringLiteral("CaBundle = %1\n").arg(certificate); }

    // The connect line's figures up to its duration: "host, port N, passive
    // mode, TLS".
    QString ConnectLine() const {
        const QString line = LastLogLine(QStringLiteral("connect\tok"));
        return line.left(line.lastIndexOf(QStringLiteral(", ")));
    }

    QString certificate = workspace.file(QStringLiteral("cert.pem"));
    QString key = workspace.file(QStringLiteral("key.pem"));
    QString serverPem = workspace.file(QStringLiteral("server.pem"));
};

// A dry run: the login, the FTP login and the size queries, all over TLS.
// (Whole installs over a protected data channel run against vsftpd, in
// VsftpdTest.cpp: the test server's TLS data channel drops now and then a
// connection that libcurl secures early.)
TEST_F(TlsTest, HttpsLoginAndRequiredFtpTlsKeepThePasswordOffTheWire) {
    StartServers(true, true);
    extraSettings = CaBundleLine() + QStringLiteral("FtpTls = require\n");
    const RunResult run = Run(InstallArguments(false));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("would fetch\tkelo_ERP.Zip\t")))
        << run.out.toStdString();
    const QString session = ftp->sessionLog();
    EXPECT_TRUE(session.contains(QStringLiteral("<- AUTH "))) << session.toStdString();
    EXPECT_GE(session.count(QStringLiteral("PASS arrived over TLS")), 1) << session.toStdString();
    EXPECT_EQ(session.count(QStringLiteral("in clear text")), 0) << session.toStdString();
    EXPECT_TRUE(ConnectLine().endsWith(QStringLiteral(" mode, TLS")))
        << ConnectLine().toStdString();
}

TEST_F(TlsTest, PlainSettingsSendThePasswordInClearTextAsBefore) {
    StartServers(false, false);
    const RunResult run = Run(InstallArguments(false));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_FALSE(ftp->sessionLog().contains(QStringLiteral("AUTH")));
    // The server's log tells the two apart.
    EXPECT_TRUE(ftp->sessionLog().contains(QStringLiteral("PASS arrived in clear text")));
    EXPECT_TRUE(ConnectLine().endsWith(QStringLiteral(" mode, plain")))
        << ConnectLine().toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("in clear")))
        << "nothing asked, nothing to warn of";
}

// "try" goes on without TLS where the server has none: the log and the
// console say so, as the password went over the network as it is.
TEST_F(TlsTest, ALoginLeftPlainUnderTryIsAWarning) {
    StartServers(false, false);
    extraSettings = QStringLiteral("FtpTls = try\n");
    const RunResult run = Run(InstallArguments(false));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(ftp->sessionLog().contains(QStringLiteral("<- AUTH TLS")));
    EXPECT_TRUE(ConnectLine().endsWith(QStringLiteral(" mode, plain: the server refused AUTH TLS")))
        << ConnectLine().toStdString();
    const QString warning = QStringLiteral("127.0.0.1 offers no TLS: the FTP login and the files "
                                           "go over the network in clear (FtpTls = try)");
    EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(logFile))
                    .contains(QStringLiteral("\tconnect\twarning\t") + warning));
    EXPECT_TRUE(run.err.contains(warning + u'\n')) << run.err.toStdString();
}

struct TlsFailure {
    const char* name;
    bool httpsLogin, tlsFtp;
    bool caBundle;
    const char* settings;
    int exitCode;
    const char* message;
};

void PrintTo(const TlsFailure& c, std::ostream* out) {
    *out << c.name;
}

class TlsFailureTest : public TlsTest, public testing::WithParamInterface<TlsFailure> {};

TEST_P(TlsFailureTest, FailsWithAMessageNamingTheProblem) {
    const TlsFailure& c = GetParam();
    StartServers(c.httpsLogin, c.tlsFtp);
    extraSettings = (c.caBundle ? CaBundleLine() : QString()) + QString::fromUtf8(c.settings);
    const RunResult run = Run(InstallArguments(false));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    EXPECT_FALSE(ftp->sessionLog().contains(QStringLiteral("in clear text")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsFailureTest,
    testing::Values(TlsFailure{"SelfSignedLoginWithoutCaBundle", true, false, false, "", 4,
                               "SSL certificate problem: self"},
                    TlsFailure{"SelfSignedFtpWithoutCaBundle", false, true, false,
                               "FtpTls = require\n", 5, "SSL certificate problem: self"},
                    TlsFailure{"RequiredTlsOnAPlainServer", false, false, true,
                               "FtpTls = require\n", 5, "The server does not offer TLS"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
