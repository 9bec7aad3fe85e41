#include "DeploymentSettings.h"

#include "TempWorkspace.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(DeploymentSettingsFile, MissingFileGivesTheDefaults) {
    TempWorkspace ws;
    const DeploymentSettings s = LoadDeploymentSettings(ws.file(DeploymentSettingsFileName));
    EXPECT_EQ(s.AnsiCodePage, QStringLiteral("CP949"));
    EXPECT_EQ(s.ScramblerMultiplier, 0);
    EXPECT_TRUE(s.Connection.FTPUSER.isEmpty());
    EXPECT_EQ(s.FtpTls, QStringLiteral("off"));
    EXPECT_TRUE(s.CaBundle.isEmpty());
    EXPECT_EQ(s.Language, QStringLiteral("ko"));
    EXPECT_FALSE(s.RequireChecksums);
    EXPECT_FALSE(s.UnpackWhileDownloading);
    EXPECT_TRUE(s.PackageSource.isEmpty());
}

TEST(DeploymentSettingsFile, AGoodFileSetsEveryValueItNames) {
    TempWorkspace ws;
    const QString file = ws.file(DeploymentSettingsFileName);
    WriteFileBytes(file, "# deployment of the test customer\n"
                         "\n"
                         "CustomerInfoHost = 127.0.0.1:8080\n"
                         "ScramblerKey = 0x1234\n"
                         "ScramblerMultiplier = 40503\n"
                         "FTPUSER = 설치계정\n"
                         "AnsiCodePage = CP949\n"
                         "FtpTls = require\n"
                         "CaBundle = /etc/belmora/customer-ca.pem\n"
                         "Language = en\n"
                         "RequireChecksums = yes\n"
                         "UnpackWhileDownloading = yes\n"
                         "PackageSource = //fileserver/belmora layout\n");
    const DeploymentSettings s = LoadDeploymentSettings(file);
    EXPECT_EQ(s.CustomerInfoHost, QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(s.ScramblerKey, 0x1234);
    EXPECT_EQ(s.ScramblerMultiplier, 40503);
    EXPECT_EQ(s.ScramblerAddend, 0);
    EXPECT_EQ(s.Connection.FTPUSER, QStringLiteral("설치계정"));
    EXPECT_EQ(s.FtpTls, QStringLiteral("require"));
    EXPECT_EQ(s.CaBundle, QStringLiteral("/etc/belmora/customer-ca.pem"));
    EXPECT_EQ(s.Language, QStringLiteral("en"));
    EXPECT_TRUE(s.RequireChecksums);
    EXPECT_TRUE(s.UnpackWhileDownloading);
    EXPECT_EQ(s.PackageSource, QStringLiteral("//fileserver/belmora layout"));
}

TEST(DeploymentSettingsFile, AMalformedLineIsNamedByNumberAndProblemWithoutItsText) {
    TempWorkspace ws;
    const QString file = ws.file(DeploymentSettingsFileName);
    // A password pasted on the wrong line must not reach a console or a log.
    const struct {
        QByteArray line;
        const char* problem;
    } cases[] = {
        {"Pa55-word!", "expected NAME = value"},
        {"Pa55-word! = 1", "unknown setting name"},
        {"FTPPAS = Pa55-word!", "unknown setting name"},
        {"ScramblerKey = Pa55-word!", "invalid value for ScramblerKey"},
        {"ScramblerKey = 70000", "invalid value for ScramblerKey"},
        {"AnsiCodePage = Pa55-word!", "invalid value for AnsiCodePage"},
        {"FtpTls = Pa55-word!", "invalid value for FtpTls"},
        {"Language = Pa55-word!", "invalid value for Language"},
        {"Language = EN", "invalid value for Language"},
        // A proxy password never lives in this file, not even in the URL.
        {"Proxy = http://staff:Pa55-word!@proxy.test:3128", "invalid value for Proxy"},
        {"Proxy = Pa55-word!", "invalid value for Proxy"},
        {"Proxy = http://proxy.test", "invalid value for Proxy"},
        {"FtpProxy = Pa55-word!", "invalid value for FtpProxy"},
        {"FtpProxy = tunnel", "FtpProxy = tunnel needs a Proxy"},
        {"ProxyUser = Pa55-word!", "ProxyUser needs ProxyPasswordFile or ProxyPasswordEnv"},
        {"AutoRetries = 11", "invalid value for AutoRetries"},
        {"RetryWaitSeconds = 2,Pa55", "invalid value for RetryWaitSeconds"},
        {"MaxDownloadKBps = -1", "invalid value for MaxDownloadKBps"},
        {"MinDownloadBytesPerSecond = Pa55-word!", "invalid value for MinDownloadBytesPerSecond"},
        {"RequireChecksums = Pa55-word!", "invalid value for RequireChecksums"},
        {"UnpackWhileDownloading = Pa55-word!", "invalid value for UnpackWhileDownloading"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file, "# fine\nDBUSER = a\n" + c.line + "\n");
        try {
            LoadDeploymentSettings(file);
            ADD_FAILURE() << "accepted: " << c.line.toStdString();
        } catch (const DeploymentSettingsError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(file + QStringLiteral(", line 3: ") + c.problem))
                << e.what();
            EXPECT_FALSE(message.contains(QStringLiteral("Pa55"))) << e.what();
        }
    }
}

// Values scrambled with constants the installed programs do not share could
// never be read back.
TEST(DeploymentSettingsFile, MissingScramblerSettingsAreNamed) {
    TempWorkspace ws;
    const QString file = ws.file(DeploymentSettingsFileName);
    const struct {
        const char* name;
        QByteArray text; // nullopt-like: empty means no file
        QStringList missing;
    } cases[] = {
        {"no file", {}, {"ScramblerKey", "ScramblerMultiplier", "ScramblerAddend"}},
        {"all three given", "ScramblerKey = 1\nScramblerMultiplier = 2\nScramblerAddend = 3\n", {}},
        {"a given zero is a value",
         "ScramblerKey = 0\nScramblerMultiplier = 2\nScramblerAddend = 3\n",
         {}},
        {"one left out", "ScramblerKey = 1\nScramblerMultiplier = 2\n", {"ScramblerAddend"}},
        {"all given as zero",
         "ScramblerKey = 0\nScramblerMultiplier = 0\nScramblerAddend = 0\n",
         {"ScramblerKey", "ScramblerMultiplier", "ScramblerAddend"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (!c.text.isEmpty())
            WriteFileBytes(file, c.text);
        const DeploymentSettings s = LoadDeploymentSettings(file);
        EXPECT_EQ(s.SourceFile, file);
        EXPECT_EQ(
            MissingScramblerSettings(
                s, ScramblerParameters{s.ScramblerKey, s.ScramblerMultiplier, s.ScramblerAddend}),
            c.missing);
    }
}

} // namespace

namespace {

TEST(DeploymentSettingsFile, ArchiveLimitsAreWholePositiveNumbers) {
    TempWorkspace ws;
    const QString file = ws.file(DeploymentSettingsFileName);
    WriteFileBytes(file, "MaxArchiveEntries = 500\nMaxEntryMegabytes = 64\n"
                         "MaxUnpackedMegabytes = 1024\nMaxExpansionRatio = 50\n");
    const DeploymentSettings s = LoadDeploymentSettings(file);
    EXPECT_EQ(s.MaxArchiveEntries, 500);
    EXPECT_EQ(s.MaxEntryMegabytes, 64);
    EXPECT_EQ(s.MaxUnpackedMegabytes, 1024);
    EXPECT_EQ(s.MaxExpansionRatio, 50);
    EXPECT_EQ(DeploymentSettings().MaxExpansionRatio, 200);
    for (const QByteArray& bad :
         {QByteArray("MaxExpansionRatio = 0"), QByteArray("MaxEntryMegabytes = -1"),
          QByteArray("MaxArchiveEntries = many")}) {
        WriteFileBytes(file, bad + "\n");
        EXPECT_THROW(LoadDeploymentSettings(file), DeploymentSettingsError) << bad.constData();
    }
}

} // namespace
