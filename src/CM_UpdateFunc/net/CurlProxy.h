#pragma once

#include "ProxyRoute.h"

#include <QString>
#include <curl/curl.h>

// Puts a route on a libcurl handle. Direct is the connection of before: no
// proxy, whatever the environment names. Through a proxy the environment is
// ignored too; `tunnel` sends every connection through HTTP CONNECT (FTP).
// Returns the first option libcurl refused.
CURLcode UseProxyRoute(CURL* handle, const ProxyRoute& route, bool tunnel);

// What the proxy had to do with a failure, for the message: it could not
// be found or reached, it asks for or refused the credentials (407), it
// refused the tunnel to `target`; empty when the proxy was not the hop
// that failed.
QString ProxyFailure(CURL* handle, CURLcode rc, const ProxyRoute& route, const QString& target);

// Whether the proxy refused us for good: credentials or a tunnel it does
// not allow (a gateway error of the proxy may pass).
bool ProxyRefused(CURL* handle, const ProxyRoute& route);
