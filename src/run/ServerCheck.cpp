/*
 * Finds out whether the FTP server answers on TCP and whether this PC is registered at the head
 * office. VerifyServerForRun decides if a check is needed at all, VerifyServer repeats it and logs
 * the outcome, and CheckServerConnection makes one try with up to two probes. The registry answer
 * travels in the result whether or not the server was reached.
 */
#include "ServerCheck.h"

#include "ActivityLog.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "PortText.h"
#include "ReachabilityProbe.h"
#include "RunLog.h"
#include "SettingsStores.h"
#include "SubnetPrefix.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

const QString HeadOffice = QStringLiteral("본사");

bool RegisteredAtHeadOffice() {
    return RegReadString(QStringLiteral("사용처"), {}, HeadOffice,
                         ConnectionSettings.RegistryKeyPath, false) == HeadOffice;
}

} // namespace

ServerCheckResult CheckServerConnection(const QString& portText, bool outsideChosen,
                                        const QString& localAddress) {
    const auto& c = ConnectionSettings;
    const QString address = outsideChosen ? c.FTPOUTIP : c.FTPINIP;
    const bool headOffice = RegisteredAtHeadOffice();
    const auto port = PortNumberFromText(portText);

    if (ProbeTcp(address, port))
        return {true, headOffice};
    WriteLog(QStringLiteral("연결실패 : ") + address);

    const QString second =
        SubnetPrefix(c.FTPINIP) == SubnetPrefix(localAddress) ? c.FTPINIP : c.FTPOUTIP;
    if (ProbeTcp(second, port))
        return {true, headOffice};
    WriteLog(QStringLiteral("연결실패 : ") + second);
    return {false, headOffice};
}

ServerCheckResult VerifyServer(const QString& portText, const std::function<bool()>& outsideChosen,
                               const std::function<QString()>& localAddress) {
    // Started before the first try, so the logged seconds cover the failed tries too.
    const RunLogTimer timer;
    constexpr int Tries = 3;
    ServerCheckResult result;
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        result = CheckServerConnection(portText, outsideChosen(), localAddress());
        if (result.reachable) {
            RunLogStep(QStringLiteral("server check"), QStringLiteral("ok"),
                       QStringLiteral("port %1, try %2, %3")
                           .arg(portText)
                           .arg(attempt)
                           .arg(timer.Seconds()));
            return result;
        }
    }
    RunLogStep(QStringLiteral("server check"), QStringLiteral("unreachable"),
               QStringLiteral("outside %1, inside %2, port %3, %4 tries, %5")
                   .arg(ConnectionSettings.FTPOUTIP, ConnectionSettings.FTPINIP, portText)
                   .arg(Tries)
                   .arg(timer.Seconds()));
    return result;
}

ServerCheckResult VerifyServerForRun(const QString& portText,
                                     const std::function<bool()>& outsideChosen,
                                     const std::function<QString()>& localAddress) {
    const QString source = Deployment().PackageSource;
    if (source.isEmpty())
        return VerifyServer(portText, outsideChosen, localAddress);
    RunLogStep(QStringLiteral("server check"), QStringLiteral("skipped"),
               QStringLiteral("the files come from %1").arg(source));
    // Counts as reachable though nothing was probed; the registry is still read, so headOffice
    // means the same here as after a real check.
    return {true, RegisteredAtHeadOffice()};
}

QString LocalIPv4Address() {
    QString loopback;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!address.isLoopback())
            return address.toString();
        // Only the first loopback address is remembered, and it is returned when the loop finds
        // nothing better. Without an IPv4 address the result is empty.
        if (loopback.isEmpty())
            loopback = address.toString();
    }
    return loopback;
}
