/*
 * Chooses the proxy for a connection from the deployment's settings. The FTP route wraps its host
 * and port in an http URL and asks LoginPageRoute, so both kinds of connection share one set of
 * rules.
 */
#include "ProxyRoute.h"

#include "DeploymentSettings.h"
#include "PlatformText.h"
#include "SystemProxy.h"

#include <QUrl>

QString ProxyRoute::where() const {
    const QUrl url(proxy);
    // QUrl gives -1 for a missing port, and then the host stands alone.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

ProxyRoute LoginPageRoute(const QString& url) {
    const DeploymentSettings& d = Deployment();
    ProxyRoute route;
    if (d.Proxy == QStringLiteral("system"))
        route.proxy = FromU16(platform::SystemProxyFor(ToU16(url)));
    else if (d.Proxy != QStringLiteral("none"))
        route.proxy = d.Proxy;
    // A direct route carries no credentials, even when the deployment has some.
    if (!route.direct()) {
        route.user = d.ProxyUser;
        route.password = d.ProxyPassword;
    }
    return route;
}

ProxyRoute FtpServerRoute(const QString& host, quint16 port) {
    if (Deployment().FtpProxy != QStringLiteral("tunnel"))
        return {};
    // The system's settings know http and https; the FTP server's host
    // decides through their exceptions as a web server's would.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    return LoginPageRoute(url.toString());
}
