#pragma once

#include "ProxyRoute.h"

#include <QString>
#include <curl/curl.h>
#include <optional>

// Who a TLS server says it is, read again after its certificate was not
// accepted: a second connection that trusts nothing and sends nothing of
// ours (to an FTP server only "AUTH TLS"), so the message can name what a
// company's TLS inspection put in between.
struct TlsPeerNames {
    QString issuer;
    QString subject;
};

enum class TlsGreeting { Https, FtpAuthTls };

std::optional<TlsPeerNames> ReadTlsPeer(const QString& host, quint16 port, TlsGreeting greeting,
                                        const ProxyRoute& route, int timeoutMs);

// Whether libcurl failed on TLS or a certificate; these are never retried.
bool IsTlsFailure(CURLcode rc);

// The hop detail of a TLS failure at host:port: the certificate's issuer
// and subject when it was not accepted, and what CaBundle is for.
QString TlsFailure(CURLcode rc, const QString& host, quint16 port, TlsGreeting greeting,
                   const ProxyRoute& route, int timeoutMs);
