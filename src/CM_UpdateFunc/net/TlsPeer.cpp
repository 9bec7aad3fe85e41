/*
 * Explains a TLS failure by naming the certificate that was refused. TlsFailure decides from
 * libcurl's code whether a look at the server is worthwhile, and ReadTlsPeer then opens a second
 * connection over the same route, passing the FTP greeting first where needed. Names turns the
 * certificate's fields into text. When the second connection yields nothing, or Qt lacks the means
 * for it, the message simply goes without names.
 */
#include "TlsPeer.h"

#include <QtNetwork/qtnetworkglobal.h>

// The Windows build's Qt has no TLS of its own (libcurl speaks Schannel
// there): its messages go without the certificate's names.
#if QT_CONFIG(ssl) && QT_CONFIG(networkproxy)
#define BELMORA_READS_TLS_PEER 1
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>
#else
// Defined in both cases, so the code below tests its value rather than its presence.
#define BELMORA_READS_TLS_PEER 0
#endif

#if BELMORA_READS_TLS_PEER
namespace {

QString Names(const QSslCertificate& certificate, bool issuer) {
    QStringList parts;
    for (const QByteArray& attribute :
         issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes()) {
        // One attribute can hold several values, and each gets its own entry, as in "OU=a, OU=b".
        const QStringList values =
            issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString& value : values)
            parts << QString::fromLatin1(attribute) + u'=' + value;
    }
    return parts.join(QStringLiteral(", "));
}

// The FTP greeting and the answer to AUTH TLS, before the handshake.
bool AskForTls(QSslSocket& socket, const QDeadlineTimer& deadline) {
    const auto reply = [&]() -> QByteArray {
        QByteArray line;
        // A multi-line reply ends with "NNN " at the start of a line.
        while (!deadline.hasExpired()) {
            // The time left is computed anew for each wait, so a server that sends its lines
            // slowly cannot stretch the total. A closed connection or a timeout gives an empty
            // reply, which fails the callers' prefix tests.
            if (!socket.canReadLine() &&
                !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return {};
            while (socket.canReadLine()) {
                line = socket.readLine();
                // For "220-Hello" followed by "220 Ready" the hyphen keeps the loop reading, and
                // the second line is the one returned.
                if (line.size() >= 4 && line[3] == ' ')
                    return line;
            }
        }
        return {};
    };
    if (!reply().startsWith("220"))
        return false;
    socket.write("AUTH TLS\r\n");
    // 234 is the server's consent; the handshake must start right after it, with no other command
    // in between.
    return reply().startsWith("234");
}

} // namespace
#endif

std::optional<TlsPeerNames> ReadTlsPeer(const QString& host, quint16 port, TlsGreeting greeting,
                                        const ProxyRoute& route, int timeoutMs) {
#if !BELMORA_READS_TLS_PEER
    Q_UNUSED(host);
    Q_UNUSED(port);
    Q_UNUSED(greeting);
    Q_UNUSED(route);
    Q_UNUSED(timeoutMs);
    return std::nullopt;
#else
    if (!QSslSocket::supportsSsl())
        return std::nullopt;
    QSslSocket socket;
    if (!route.direct()) {
        const QUrl proxy(route.proxy);
        socket.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(),
                                      static_cast<quint16>(proxy.port()), route.user,
                                      route.password));
    } else {
        // Set explicitly, because a socket would otherwise follow the application's default proxy
        // and might reach a different peer than libcurl did.
        socket.setProxy(QNetworkProxy::NoProxy);
    }
    // Only to read the certificate: nothing is sent over this connection.
    socket.setPeerVerifyMode(QSslSocket::QueryPeer);
    // One deadline covers connecting, greeting and handshake together.
    const QDeadlineTimer deadline(timeoutMs);
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    if (greeting == TlsGreeting::FtpAuthTls && !AskForTls(socket, deadline))
        return std::nullopt;
    // Called before the handshake, since the certificate is expected to fail the checks and must
    // not end the connection before it is read.
    socket.ignoreSslErrors();
    socket.startClientEncryption();
    // A handshake that fails is good enough if the certificate had arrived by then. The wait is at
    // least 1 ms even when the deadline has passed.
    if (!socket.waitForEncrypted(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) &&
        socket.peerCertificate().isNull())
        return std::nullopt;
    const QSslCertificate certificate = socket.peerCertificate();
    socket.abort();
    if (certificate.isNull())
        return std::nullopt;
    return TlsPeerNames{Names(certificate, true), Names(certificate, false)};
#endif
}

bool IsTlsFailure(CURLcode rc) {
    // Codes not listed count as other failures, so a new libcurl TLS code has to be added here to
    // be treated as one.
    switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return true;
    default:
        return false;
    }
}

QString TlsFailure(CURLcode rc, const QString& host, quint16 port, TlsGreeting greeting,
                   const ProxyRoute& route, int timeoutMs) {
    // Here the local certificate file is at fault, so the server is not contacted again.
    if (rc == CURLE_SSL_CACERT_BADFILE)
        return QStringLiteral("the certificates of CaBundle cannot be read");
    // For other TLS errors, such as a failed handshake, there is no refused certificate to
    // describe, and libcurl's own message stands alone.
    if (rc != CURLE_PEER_FAILED_VERIFICATION)
        return {};
    const QString hint =
        QStringLiteral("; if a company's TLS inspection signs the connections, put its CA "
                       "certificate in CaBundle");
    // This blocks for a further wait of up to about timeoutMs, on top of the time the failed
    // request took.
    const std::optional<TlsPeerNames> peer = ReadTlsPeer(host, port, greeting, route, timeoutMs);
    if (!peer)
        return QStringLiteral("the certificate of %1 was not accepted").arg(host) + hint;
    return QStringLiteral("the certificate of %1 was not accepted (issuer: %2; subject: %3)")
               .arg(host, peer->issuer, peer->subject) +
           hint;
}
