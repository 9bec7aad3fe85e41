/*
 * Fetches a URL with one blocking libcurl request and returns the body or throws. Get creates the
 * handle when there is none, sets the request's options, and lets WriteBody fill a sink on its own
 * stack. After a failure HopOf looks for the part of the route to blame. The handle is reused
 * between calls, while the cookie share stays when Disconnect drops it.
 */
#include "HttpClient.h"

#include "CurlHandles.h"
#include "CurlProxy.h"
#include "InstallerError.h"
#include "TlsPeer.h"

#include <QUrl>

namespace {

struct ReplySink {
    QByteArray body;
    qint64 limit = 0;
    bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<ReplySink*>(userData);
    const size_t bytes = size * count;
    // The chunk is checked before it is stored, so body never exceeds the limit. With the default
    // of 1048576 bytes a reply of exactly that size passes, and one byte more stops the transfer.
    if (sink->body.size() + static_cast<qint64>(bytes) > sink->limit) {
        sink->overflow = true;
        return 0; // makes libcurl stop with a write error
    }
    sink->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Which hop failed, for the line after libcurl's message.
QString HopOf(CURL* curl, CURLcode rc, const QString& url, const ProxyRoute& proxy, int timeoutMs) {
    const QUrl target(url);
    const QString host = target.host();
    const quint16 port =
        static_cast<quint16>(target.port(target.scheme() == QStringLiteral("https") ? 443 : 80));
    // The proxy's explanation comes first, then the name lookup, then TLS. An empty result leaves
    // the caller with libcurl's message alone.
    if (QString hop = ProxyFailure(curl, rc, proxy, QStringLiteral("%1:%2").arg(host).arg(port));
        !hop.isEmpty())
        return hop;
    if (rc == CURLE_COULDNT_RESOLVE_HOST)
        return QStringLiteral("cannot find the address of %1").arg(host);
    if (IsTlsFailure(rc))
        return TlsFailure(rc, host, port, TlsGreeting::Https, proxy, timeoutMs);
    return {};
}

} // namespace

struct HttpClient::Impl {
    // Declared first, so that it outlives the handle that uses it.
    CurlShare cookies;
    CurlHandle handle;
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

QByteArray HttpClient::Get(const QString& url) {
    // True on the first call and after Disconnect. The share is created only once, so a new handle
    // finds the cookies of the old one.
    if (!impl_->handle) {
        const QString failure = QStringLiteral("cannot create an HTTP client");
        if (!impl_->cookies)
            impl_->cookies = NewCurlCookieShare(failure);
        impl_->handle = NewCurlHandle(failure);
        // Cookies live in memory for the life of the client, across
        // Disconnect, and go back with every later request.
        curl_easy_setopt(impl_->handle.get(), CURLOPT_SHARE, impl_->cookies.get());
        curl_easy_setopt(impl_->handle.get(), CURLOPT_COOKIEFILE, "");
    }
    CURL* curl = impl_->handle.get();

    CurlList headers;
    for (const auto& [name, value] : RequestHeaders) {
        const QByteArray line = name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.constData());
        if (!appended)
            throw InstallerError(QStringLiteral("cannot build the request headers"));
        // curl_slist_append returns the head of the list, which is the same pointer once the list
        // has an entry. Without release(), reset() would free the list it is about to own. When
        // the append fails, headers still owns the earlier entries.
        headers.release();
        headers.reset(appended);
    }

    ReplySink sink;
    sink.limit = MaxReplyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (UseProxyRoute(curl, Proxy, false) != CURLE_OK)
        throw InstallerError(QStringLiteral("cannot use the proxy %1").arg(Proxy.where()));
    // An HTTP status of 400 or above becomes an error here, so an error page is not returned as a
    // body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TimeoutSeconds));
    // This limit covers the whole request, connecting included, so a reply that is still arriving
    // when it runs out fails too.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(TimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Left alone when empty: libcurl's default is the system's store.
    if (!CaBundle.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, CaBundle.toLocal8Bit().constData());

    const CURLcode result = curl_easy_perform(curl);
    // The handle lives on after this call, but the header list and the error buffer are locals of
    // which libcurl keeps only the addresses, so both are detached.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Tested before the result, because the refused chunk also makes libcurl report a write error,
    // which would hide the real reason.
    if (sink.overflow)
        throw InstallerError(QStringLiteral("reply larger than %1 bytes").arg(MaxReplyBytes));
    if (result != CURLE_OK) {
        // libcurl leaves the buffer empty for some errors; the code's general text is used then.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(result));
        const QString hop = HopOf(curl, result, url, Proxy, TimeoutSeconds * 1000);
        throw InstallerError(hop.isEmpty() ? detail : detail + u'\r' + hop);
    }
    return sink.body;
}

void HttpClient::Disconnect() {
    impl_->handle.reset();
}
