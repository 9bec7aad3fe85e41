#pragma once

#include <QString>
#include <functional>

struct ServerCheckResult {
    bool reachable = false;
    // This PC is registered at the head office ("사용처" is "본사").
    bool headOffice = false;
};

// One try: the chosen address of the FTP server, then a second one picked by
// comparing this PC's network with the server's inside address. Each failed
// probe is logged.
ServerCheckResult CheckServerConnection(const QString& portText, bool outsideChosen,
                                        const QString& localAddress);

// Up to three tries, one right after the other; the answer of the last one.
// `outsideChosen` and `localAddress` are asked again for each try.
ServerCheckResult VerifyServer(const QString& portText, const std::function<bool()>& outsideChosen,
                               const std::function<QString()>& localAddress);

// VerifyServer, unless the files come from a package source (PackageSource,
// --source): then nothing needs the server now, and the check is skipped
// (and logged as such).
ServerCheckResult VerifyServerForRun(const QString& portText,
                                     const std::function<bool()>& outsideChosen,
                                     const std::function<QString()>& localAddress);

// This machine's first IPv4 address that is not a loopback one, else its
// loopback address.
QString LocalIPv4Address();
