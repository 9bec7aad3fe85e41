// The installer without a window against Debian's vsftpd, as a customer's
// server would be set up: plain (passive and active), for an account that
// may not list, and with TLS required for the login and every transfer;
// the TLS failures, and a stop in the middle of a download. A relay between the
// installer and vsftpd's control port records what the installer sends, so
// the tests see whether the password crossed loopback in clear text.
#include "TestCertificate.h"
#include "UnattendedFixture.h"
#include "VsftpdServer.h"

#include <QElapsedTimer>
#include <csignal>

namespace {

// The account of the customer's reply (Reply in UnattendedFixture.h).
const QString VsftpdUser = QStringLiteral("kelo");
const QString VsftpdPassword = QStringLiteral("ftp-pass");

class VsftpdTest : public UnattendedTest {
protected:
    void SetUp() override {
        if (const QString why = VsftpdServer::Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(MakeTestCertificate(certificate, key), QString());
        PutStandardFiles();
    }

    // vsftpd on the FTP folder, reached through the recording relay.
    void StartVsftpd(bool tls, const QStringList& deniedCommands = {}, int maxRate = 0) {
        VsftpdOptions options;
        options.maxRate = maxRate;
        options.user = VsftpdUser;
        options.password = VsftpdPassword;
        if (tls) {
            options.tlsCertificate = certificate;
            options.tlsKey = key;
        }
        options.deniedCommands = deniedCommands;
        vsftpd = std::make_unique<VsftpdServer>(workspace.file(QStringLiteral("ftp")),
                                                workspace.file(QStringLiteral("vsftpd")), options);
        relay =
            std::make_unique<ServerProcess>(FixturePath(QStringLiteral("tcp_relay.py")),
                                            QStringList{QStringLiteral("--to"), vsftpd->portText(),
                                                        QStringLiteral("--record"), sentFile});
        ServeCustomer(relay->portText());
    }

    // Everything the installer sent on its control connections.
    QByteArray Sent() const { return ReadFileBytes(sentFile); }

    QString CaBundleLine() const { return QStringLiteral("CaBundle = %1\n").arg(certificate); }

    QString certificate = workspace.file(QStringLiteral("cert.pem"));
    QString key = workspace.file(QStringLiteral("key.pem"));
    QString sentFile = workspace.file(QStringLiteral("sent.bin"));
    std::unique_ptr<VsftpdServer> vsftpd;
    std::unique_ptr<ServerProcess> relay;
};

// Drive, configuration keys, registry mark, shortcut and components of an
// install. The configuration's values differ with the server's port, so
// only its sections and keys are compared.
struct Outcome {
    QStringList files;
    QStringList iniKeys;
    QString vendor, mark;
    QByteArray shortcut;
    QStringList registrations;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << o.files.join(u' ').toStdString() << " | " << o.iniKeys.join(u' ').toStdString() << " | "
         << o.mark.toStdString();
}

Outcome OutcomeOf(const InstallSnapshot& snapshot) {
    Outcome outcome{snapshot.files,        {}, {}, snapshot.mark, snapshot.shortcut,
                    snapshot.registrations};
    for (auto section = snapshot.ini.begin(); section != snapshot.ini.end(); ++section)
        for (const QString& name : section.value().keys())
            outcome.iniKeys << section.key() + u'/' + name;
    outcome.vendor = snapshot.ini.value(QStringLiteral("CONFIG")).value(QStringLiteral("VENDOR"));
    return outcome;
}

struct VsftpdInstall {
    const char* name;
    bool tls;
    QStringList deniedCommands;
    const char* settings; // deployment settings; "%CA%" becomes the CaBundle line
    bool active;
};

void PrintTo(const VsftpdInstall& c, std::ostream* out) {
    *out << c.name;
}

class VsftpdInstallTest : public VsftpdTest, public testing::WithParamInterface<VsftpdInstall> {};

TEST_P(VsftpdInstallTest, InstallsWhatTheTestServerInstalls) {
    const VsftpdInstall& c = GetParam();
    QStringList arguments = InstallArguments();
    if (c.active)
        arguments << QStringLiteral("--active");

    // The same install from the test server first, for comparison.
    StartFtp();
    ServeCustomer(ftp->portText());
    const RunResult reference = Run(arguments);
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    const Outcome expected = OutcomeOf(Snapshot());
    ForgetInstall();
    ftp.reset();

    StartVsftpd(c.tls, c.deniedCommands);
    extraSettings = QString::fromUtf8(c.settings).replace(QStringLiteral("%CA%"), CaBundleLine());
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString()
                               << vsftpd->log().toStdString();
    EXPECT_EQ(OutcomeOf(Snapshot()), expected);
    EXPECT_EQ(expected.mark, QStringLiteral("Y"));
    // The checksum list is asked for once, and is not there.
    EXPECT_EQ(vsftpd->commands(QStringLiteral("RETR ")),
              (QStringList{"RETR SHA256SUMS", "RETR DelZip190.dll", "RETR kelo_System.Zip",
                           "RETR kelo_ERP.Zip"}));
    EXPECT_EQ(vsftpd->commands(QStringLiteral("LIST")), QStringList{});
    if (!c.tls) { // with TLS, an older libcurl's active mode goes passive
        const QString dataCommand = c.active ? QStringLiteral("EPRT ") : QStringLiteral("EPSV");
        EXPECT_EQ(vsftpd->commands(dataCommand).size(), 4)
            << vsftpd->commands().join(u'\n').toStdString();
    }

    const QString connect = LastLogLine(QStringLiteral("connect\tok"));
    EXPECT_TRUE(
        connect.contains(c.tls ? QStringLiteral(" mode, TLS, ") : QStringLiteral(" mode, plain, ")))
        << connect.toStdString();
    const QByteArray sent = Sent();
    ASSERT_TRUE(sent.startsWith(c.tls ? "AUTH TLS\r\n" : "USER kelo\r\n")) << sent.left(80).data();
    if (c.tls) {
        EXPECT_FALSE(sent.contains("PASS ")) << sent.data();
        EXPECT_FALSE(sent.contains(VsftpdPassword.toUtf8()));
        EXPECT_EQ(vsftpd->commands(QStringLiteral("PROT ")).value(0), QStringLiteral("PROT P"));
    } else {
        // The same relay does see a password that is sent in clear text.
        EXPECT_TRUE(sent.contains("PASS " + VsftpdPassword.toUtf8() + "\r\n")) << sent.data();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VsftpdInstallTest,
    testing::Values(
        VsftpdInstall{"PlainFtp", false, {}, "", false},
        VsftpdInstall{"ActiveMode", false, {}, "", true},
        VsftpdInstall{"AccountThatMayNotList", false, {"LIST", "NLST", "STAT"}, "", false},
        VsftpdInstall{"RequiredTls", true, {}, "%CA%FtpTls = require\n", false},
        VsftpdInstall{"TlsWhereOffered", true, {}, "%CA%FtpTls = try\n", false},
        VsftpdInstall{"RequiredTlsActiveMode", true, {}, "%CA%FtpTls = require\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Checksums made by sha256sum beside the files, as a customer's server
// would carry them: a good install, and an archive changed after its sum
// was made refused before anything is unpacked.
TEST_F(VsftpdTest, ChecksumsBesideTheFilesAreMet) {
    const QStringList files{QStringLiteral("DelZip190.dll"), QStringLiteral("kelo_System.Zip"),
                            QStringLiteral("kelo_ERP.Zip")};
    PutSha256Sums(ftpFolder, files);
    StartVsftpd(false);
    const RunResult good = Run(InstallArguments());
    ASSERT_EQ(good.exitCode, 0) << good.out.toStdString() << good.err.toStdString();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_EQ(vsftpd->commands(QStringLiteral("RETR ")),
              (QStringList{"RETR SHA256SUMS", "RETR DelZip190.dll", "RETR kelo_System.Zip",
                           "RETR kelo_ERP.Zip"}));
    EXPECT_TRUE(LastLogLine(QStringLiteral("download product archive\tok"))
                    .contains(QStringLiteral("SHA-256 matches SHA256SUMS")));

    ForgetInstall();
    AlterOneByte(ftpFolder + QStringLiteral("kelo_System.Zip"));
    const RunResult altered = Run(InstallArguments());
    EXPECT_EQ(altered.exitCode, 6) << altered.out.toStdString();
    EXPECT_TRUE(altered.err.contains(
        QStringLiteral("kelo_System.Zip does not match its checksum in SHA256SUMS")))
        << altered.err.toStdString();
    EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/Modules"))));
    // The mark as before the run: there was none.
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
}

// A stop in the middle of a protected download: the installer ends at once
// with the signal's status, and leaves no partial file and no install mark.
TEST_F(VsftpdTest, SigtermDuringAProtectedDownloadLeavesNothingHalfWritten) {
    StartVsftpd(true, {}, 300000); // the system archive takes about ten seconds
    extraSettings = CaBundleLine() + QStringLiteral("FtpTls = require\n");
    ExpectASigtermDuringTheDownloadLeavesNothingHalfWritten();
}

struct VsftpdFailure {
    const char* name;
    bool tls;
    const char* settings;
    const char* message;
};

void PrintTo(const VsftpdFailure& c, std::ostream* out) {
    *out << c.name;
}

class VsftpdFailureTest : public VsftpdTest, public testing::WithParamInterface<VsftpdFailure> {};

TEST_P(VsftpdFailureTest, FailsToConnectWithAMessageAndNoPassword) {
    const VsftpdFailure& c = GetParam();
    StartVsftpd(c.tls);
    extraSettings = QString::fromUtf8(c.settings).replace(QStringLiteral("%CA%"), CaBundleLine());
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 5) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    EXPECT_FALSE(Sent().contains("PASS ")) << Sent().data();
    EXPECT_NE(RegistryMark(), QStringLiteral("Y"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VsftpdFailureTest,
    testing::Values(VsftpdFailure{"SelfSignedWithoutCaBundle", true, "FtpTls = require\n",
                                  "SSL certificate problem: self-signed certificate"},
                    VsftpdFailure{"RequiredTlsOnAPlainServer", false, "%CA%FtpTls = require\n",
                                  "The server does not offer TLS"},
                    VsftpdFailure{
                        "PlainLoginOnAServerThatRequiresTls", true, "",
                        "Access denied: 530 Non-anonymous sessions must use encryption."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
