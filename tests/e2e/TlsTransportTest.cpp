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
}

TEST_F(TlsTest, PlainSettingsSendThePasswordInClearTextAsBefore) {
    StartServers(false, false);
    ASSERT_EQ(Run(InstallArguments(false)).exitCode, 0);
    EXPECT_FALSE(ftp->sessionLog().contains(QStringLiteral("AUTH")));
    // The server's log tells the two apart.
    EXPECT_TRUE(ftp->sessionLog().contains(QStringLiteral("PASS arrived in clear text")));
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
