#pragma once

#include <QString>

// How a connection reaches its server: directly, or through an HTTP proxy
// (for FTP by a CONNECT tunnel).
struct ProxyRoute {
    QString proxy; // "http://host:port"; empty: direct
    // Basic authentication at the proxy, when a user is given.
    QString user;
    QString password;
    // No user: on Windows the logged-on user's own credentials
    // (Negotiate or NTLM), elsewhere none.
    bool direct() const { return proxy.isEmpty(); }
    // "host:port" of the proxy, for messages.
    QString where() const;
};

// The deployment's route to the login page at `url` (Proxy, ProxyUser).
ProxyRoute LoginPageRoute(const QString& url);
// The deployment's route to an FTP server: direct unless FtpProxy = tunnel,
// then the proxy the login page's setting names for that host.
ProxyRoute FtpServerRoute(const QString& host, quint16 port);
