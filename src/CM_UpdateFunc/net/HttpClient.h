#pragma once

#include "ProxyRoute.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// A small blocking HTTP client over one libcurl handle: cookies kept for the
// life of the client (Disconnect drops only the connection), every wait
// bounded, the reply size capped.
// Errors are thrown as InstallerError with the library's message and, on a
// line of its own, the hop that failed when it is known: the name, the
// proxy, the server's certificate.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    QList<QPair<QByteArray, QByteArray>> RequestHeaders;
    int TimeoutSeconds = 30;
    qint64 MaxReplyBytes = 1 << 20;
    // Certificates (PEM) an https server's certificate is checked against;
    // empty: the system's store.
    QString CaBundle;
    // Direct (the default) or through a proxy.
    ProxyRoute Proxy;

    QByteArray Get(const QString& url);
    void Disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
