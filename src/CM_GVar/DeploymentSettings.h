#pragma once

#include "ConnectionSettings.h"
#include "ScramblerParameters.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>

// Values that belong to a deployment, not to the code: the customer-information
// host, the initial accounts and addresses, the scrambler's constants and the
// code page of files written for the suite's Windows programs. Read from
// "belmora-installer.conf" next to the executable.
struct DeploymentSettings {
    // host[:port] for plain HTTP, or https://host[:port] for TLS.
    QString CustomerInfoHost = QStringLiteral("localhost");
    // Certificates (PEM) of a customer's own CA that signs its servers'
    // certificates; empty: the system's store.
    QString CaBundle;
    // Explicit TLS on the FTP connection: "off", "try" (when the server offers
    // it) or "require".
    QString FtpTls = QStringLiteral("off");
    int HttpTimeoutSeconds = 30;

    // How the login page (and, with FtpProxy = tunnel, the FTP server) is
    // reached: "none" (directly, whatever the environment says), "system"
    // (the user's own proxy settings) or "http://host:port".
    QString Proxy = QStringLiteral("none");
    // Basic proxy authentication: the user, and where its password comes
    // from (a file's first line or an environment variable; never this
    // file). Empty: none, or on Windows the logged-on user's credentials.
    QString ProxyUser;
    QString ProxyPasswordFile;
    QString ProxyPasswordEnv;
    // The password itself, read at start from one of those two.
    QString ProxyPassword;
    // "direct", or "tunnel": the FTP connections go through the proxy by
    // HTTP CONNECT (passive mode only).
    QString FtpProxy = QStringLiteral("direct");

    // Automatic retries of a connection or download that failed for a
    // reason that may pass, and the waits before them (the last repeats);
    // a random part of up to half a wait is added.
    int AutoRetries = 3;
    QList<double> RetryWaitSeconds = {2, 5, 15};
    // 0: no cap on the download rate.
    qint64 MaxDownloadKBps = 0;
    // A download slower than this over 30 s has stalled; 0: no floor.
    qint64 MinDownloadBytesPerSecond = 1024;

    // Start values of the connection fields marked Initial in ConnectionTextFields.
    TConnectionSettings Connection;

    std::uint16_t ScramblerKey = 0;
    std::uint16_t ScramblerMultiplier = 0;
    std::uint16_t ScramblerAddend = 0;
    QString AnsiCodePage = QStringLiteral("CP949");

    // Limits on what one archive may unpack to, against archives built to
    // fill the disk.
    qint64 MaxArchiveEntries = 100000;
    qint64 MaxEntryMegabytes = 4096;
    qint64 MaxUnpackedMegabytes = 16384;
    qint64 MaxExpansionRatio = 200;

    // The window's language: "ko" (its own texts), "en", or "system" (English
    // unless the system's first language is Korean). Files written to disk
    // keep their Korean texts whatever it says.
    QString Language = QStringLiteral("ko");

    // Where the install folders go instead of the root of the installer's own
    // drive; empty means that root. Lets a demo or a test stay inside a folder.
    QString DriveRoot;

    // An archive downloaded from the server is unpacked as its bytes come,
    // and moved in at its unpack step when it agrees with the whole file.
    // Off until it has been proven on Windows.
    bool UnpackWhileDownloading = false;

    // A file without a SHA-256 checksum beside it is refused.
    bool RequireChecksums = false;
    // A folder (a local one, a mounted share, a UNC path on Windows) that a
    // layout filled: the files come from it instead of the FTP server.
    QString PackageSource;

    // The file these came from (whether or not it exists) and the names it gave.
    QString SourceFile = QStringLiteral("belmora-installer.conf");
    QSet<QString> GivenNames;
};

class DeploymentSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString DeploymentSettingsFileName = QStringLiteral("belmora-installer.conf");

// A missing file gives the defaults above; a malformed one throws
// DeploymentSettingsError naming the file and the line.
DeploymentSettings LoadDeploymentSettings(const QString& filePath);

// The settings in force for this process.
DeploymentSettings& Deployment();

// The scrambler settings the installed programs need and the deployment
// lacks: those it did not give that are still 0 in `scrambler` (the
// parameters in force), or all three when all three are 0. Empty when the
// scrambler can be used.
QStringList MissingScramblerSettings(const DeploymentSettings& settings,
                                     const ScramblerParameters& scrambler);

// Reads the proxy password from the file or the environment variable the
// settings name (the variable is then removed from the environment, which
// programs the installer starts would inherit). Throws
// DeploymentSettingsError when it cannot be read.
void ReadProxyPassword(DeploymentSettings& settings);

// Puts the deployment's initial accounts, addresses and key into ConnectionSettings.
void ApplyDeploymentSettings(const DeploymentSettings& settings);
