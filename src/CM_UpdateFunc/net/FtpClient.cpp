#include "FtpClient.h"

#include "CurlHandles.h"
#include "CurlProxy.h"
#include "DownloadFile.h"
#include "EscapedText.h"
#include "FtpUrl.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "TcpConnect.h"
#include "TlsPeer.h"
#include "TransferError.h"

#include <QElapsedTimer>
#include <QHash>
#ifndef _WIN32
#include <netinet/in.h>
#endif
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace {

// libcurl 7.88 sometimes arms no timer after the reply that opens a passive
// data connection, and curl_easy_perform then sleeps a full second; driving
// the transfer ourselves bounds that wait. Short polls also let the caller's
// pacer run between them while the server says nothing.
constexpr int PollMs = 5;

const QString LibraryFailure = QStringLiteral("Cannot start the FTP library.");

void Check(CURLMcode rc) {
    if (rc != CURLM_OK)
        throw InstallerError(QString::fromUtf8(curl_multi_strerror(rc)));
}

// One request on the handle; the connection stays in the multi handle's
// cache for the next one. An exception from `wait` removes the handle
// mid-request, which makes libcurl close that connection.
CURLcode Perform(CURLM* multi, CURL* handle, const std::function<void()>& wait) {
    Check(curl_multi_add_handle(multi, handle));
    const struct Detach {
        CURLM* multi;
        CURL* handle;
        ~Detach() { curl_multi_remove_handle(multi, handle); }
    } detach{multi, handle};
    int running = 1;
    while (running) {
        Check(curl_multi_perform(multi, &running));
        if (!running)
            break;
        Check(curl_multi_poll(multi, nullptr, 0, PollMs, nullptr));
        if (wait)
            wait();
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    return result;
}

// libcurl 7.87 and 7.88 accept an active data connection but never start
// TLS on it, so a protected transfer in active mode waits until it times out.
bool ActiveTlsBroken() {
    const unsigned version = curl_version_info(CURLVERSION_NOW)->version_num;
    return version >= 0x075700 && version < 0x080000;
}

long WholeSeconds(int ms) {
    return std::max(1L, (static_cast<long>(ms) + 999) / 1000);
}

// Failures that say the server cannot be reached or will not let us in. Any
// other failure leaves the session usable: when libcurl dropped the control
// connection with it, the next request logs in again by itself.
bool SessionLost(CURLcode rc) {
    switch (rc) {
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

// The reply codes of a server that is full or busy, or of a data
// connection that failed: another try may get through.
bool TransientReply(const QByteArray& reply) {
    for (const char* code : {"421", "425", "426", "450", "451"})
        if (reply.startsWith(code))
            return true;
    return false;
}

bool TransientCode(CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
        return true;
    default:
        return false;
    }
}

// Failures of the data connection, as libcurl files them.
bool DataConnectionFailure(CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

struct FtpClient::Impl {
    FtpClient& owner;
    // One connection: the easy handle's settings and the multi handle's
    // connection cache, replaced together at each Connect.
    CurlHandle curl;
    CurlMulti multi;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool connected = false;
    bool abortRequested = false;
    // An exception from an event handler, held while libcurl unwinds its own
    // frames and thrown again once the request has returned.
    std::exception_ptr pending;
    QString baseUrl;
    RemoteFolder folder;

    // Where the body of the running request goes.
    DownloadFile* file = nullptr;
    QByteArray* buffer = nullptr;
    qint64 bufferLimit = -1; // more is an error
    std::int64_t received = 0;
    bool workBegun = false;
    // The sizes the server gave for the running download: its SIZE answer
    // and the count in its 150 reply, -1 where it gave none.
    std::int64_t reportedSize = -1;
    std::int64_t announcedSize = -1;
    QByteArray lastReply;
    // The request under way logged in, and asked for a data connection.
    bool loggedIn = false;
    bool dataAsked = false;
    std::int64_t requestBytes = 0;
    QElapsedTimer capClock; // from the request's first byte, while a cap holds it
    // The server accepted AUTH TLS: the session is protected.
    bool encrypted = false;
    // SIZE answers (-1: the server could not size the file) by file URL,
    // kept until that file's download, so that sizing a file for the bars
    // and then fetching it asks the server once. Any failure forgets them.
    QHash<QString, std::int64_t> sizes;

    // libcurl connects the sockets we open; the wait for the TCP connection
    // is ours, as libcurl's connect time-out also runs over the greeting and
    // the login. (A socket connected before libcurl sees it would be
    // connected a second time, which Winsock refuses with WSAEISCONN.)
    int connectTimeoutMs = 1000;
    int receiveBuffer = 0; // bytes each socket may hold unread; 0: the system's choice
    platform::NativeSocket connecting = platform::NoSocket;
    std::chrono::steady_clock::time_point connectStarted;
    sockaddr_storage connectTarget{};
    QString connectError;

    explicit Impl(FtpClient& o) : owner(o) {}

    template <typename T> void set(CURLoption option, T value) {
        if (const CURLcode rc = curl_easy_setopt(curl.get(), option, value); rc != CURLE_OK)
            throw InstallerError(QString::fromUtf8(curl_easy_strerror(rc)));
    }

    // Asks for a file from `offset` on (REST) for one request. libcurl sends
    // REST only after its own SIZE, which it then holds the transfer to.
    struct ResumeAt {
        Impl& impl;
        std::int64_t offset;
        ResumeAt(Impl& i, std::int64_t o) : impl(i), offset(o) {
            if (offset > 0) {
                impl.set(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
                impl.set(CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
            }
        }
        ~ResumeAt() {
            if (offset > 0) {
                curl_easy_setopt(impl.curl.get(), CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
                curl_easy_setopt(impl.curl.get(), CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
            }
        }
        ResumeAt(const ResumeAt&) = delete;
        ResumeAt& operator=(const ResumeAt&) = delete;
    };

    void open() {
        close();
        curl = NewCurlHandle(LibraryFailure);
        multi = NewCurlMulti(LibraryFailure);
        const FtpClient& s = owner;
        set(CURLOPT_ERRORBUFFER, errorBuffer);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "ftp");
        // Directly, whatever proxy the environment names; or tunnelled.
        if (const CURLcode rc = UseProxyRoute(curl.get(), s.Proxy, true); rc != CURLE_OK)
            throw InstallerError(QString::fromUtf8(curl_easy_strerror(rc)));
        if (s.MaxBytesPerSecond > 0)
            set(CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(s.MaxBytesPerSecond));
        // libcurl holds back only between its reads, and one of its reads
        // goes on while the socket has more: a download of a few megabytes on
        // a fast network arrives whole before its cap first bites. So each
        // block is held to the cap as it comes (holdToCap), blocks are a
        // quarter of a second's worth, and the socket keeps half a second's,
        // so that the server, too, sends at about the cap from the start.
        receiveBuffer = s.MaxBytesPerSecond > 0
                            ? static_cast<int>(std::clamp<std::int64_t>(
                                  s.MaxBytesPerSecond / 2, 16 * 1024, 64 * 1024 * 1024))
                            : 0;
        set(CURLOPT_BUFFERSIZE, s.MaxBytesPerSecond > 0
                                    ? static_cast<long>(std::clamp<std::int64_t>(
                                          s.MaxBytesPerSecond / 4, 1024, 128 * 1024))
                                    : 128L * 1024);
        set(CURLOPT_USERNAME, s.Username.toUtf8().constData());
        set(CURLOPT_PASSWORD, s.Password.toUtf8().constData());
        set(CURLOPT_FTPPORT, s.Passive ? nullptr : "-");
        set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        if (s.UseTls != Tls::Off) {
            set(CURLOPT_USE_SSL,
                static_cast<long>(s.UseTls == Tls::Require ? CURLUSESSL_ALL : CURLUSESSL_TRY));
            // libcurl asks AUTH SSL first by default; the FTPS standard and
            // our documentation say AUTH TLS.
            set(CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
            if (!s.CaBundle.isEmpty())
                set(CURLOPT_CAINFO, s.CaBundle.toLocal8Bit().constData());
        }
        // libcurl's connect time-out also runs over the greeting, the login
        // and every reply before a data connection, which a slow server does
        // not answer within the connect time-out. Ours holds for the TCP
        // connection alone, each reply has the read time-out, and libcurl's
        // is only a backstop.
        connectTimeoutMs = s.ConnectTimeoutMs;
        set(CURLOPT_OPENSOCKETFUNCTION, &Impl::openSocket);
        set(CURLOPT_OPENSOCKETDATA, this);
        set(CURLOPT_CLOSESOCKETFUNCTION, &Impl::closeSocket);
        set(CURLOPT_CLOSESOCKETDATA, this);
        set(CURLOPT_CONNECTTIMEOUT_MS,
            2L * s.ConnectTimeoutMs + 8L * static_cast<long>(s.ReadTimeoutMs));
        set(CURLOPT_SERVER_RESPONSE_TIMEOUT, WholeSeconds(s.ReadTimeoutMs));
        set(CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(s.ReadTimeoutMs));
        // A data connection that moves no byte for the read time-out fails.
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, WholeSeconds(s.ReadTimeoutMs));
        set(CURLOPT_WRITEFUNCTION, &Impl::onData);
        set(CURLOPT_WRITEDATA, this);
        // A download is RETR alone, read until the server closes the data
        // connection: libcurl would otherwise ask SIZE first, fail on a
        // server that cannot size a file, and stop reading at that figure.
        set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        set(CURLOPT_HEADERFUNCTION, &Impl::onReply);
        set(CURLOPT_HEADERDATA, this);
        baseUrl = FtpBaseUrl(s.Host, s.Port);
        folder = {};
        encrypted = false;
    }

    void close() noexcept {
        sizes.clear();
        multi.reset(); // QUIT and close
        curl.reset();
    }

    void request(const QString& url, bool body) {
        set(CURLOPT_URL, url.toUtf8().constData());
        set(CURLOPT_NOBODY, body ? 0L : 1L);
    }

    CURLcode run() {
        errorBuffer[0] = '\0';
        connectError.clear();
        connecting = platform::NoSocket;
        connectTarget = {};
        lastReply.clear();
        loggedIn = connected;
        dataAsked = false;
        requestBytes = 0;
        capClock.invalidate();
        pending = nullptr;
        abortRequested = false;
        CURLcode rc = CURLE_OK;
        try {
            // A file fetched, to disk or (a checksum list) into memory, is a
            // transfer that a stop ends; a listing is a wait.
            const bool fetching = file || bufferLimit >= 0;
            const PacePoint point = fetching ? PacePoint::Transferring : PacePoint::Waiting;
            const bool floored = file && owner.MinBytesPerSecond > 0;
            QElapsedTimer window;
            window.start();
            std::int64_t atWindowStart = received;
            const std::function<void()> wait = [&, point, floored] {
                if (connectOverdue())
                    throw ConnectOverdue{};
                Pace(owner.Pacer, point);
                if (floored && window.elapsed() >= owner.RateWindowMs) {
                    checkRate(received - atWindowStart, window.elapsed());
                    window.start();
                    atWindowStart = received;
                }
            };
            rc = Perform(multi.get(), curl.get(), wait);
        } catch (const ConnectOverdue&) {
            rc = CURLE_COULDNT_CONNECT; // the handle is gone, and its connection with it
        } catch (...) {
            file = nullptr;
            buffer = nullptr;
            bufferLimit = -1;
            sizes.clear();
            throw;
        }
        file = nullptr;
        buffer = nullptr;
        bufferLimit = -1;
        if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND)
            sizes.clear();
        if (rc != CURLE_OK && SessionLost(rc))
            connected = false;
        if (pending)
            std::rethrow_exception(std::exchange(pending, nullptr));
        return rc;
    }

    // A TCP connection still not made after the connect time-out.
    struct ConnectOverdue {};

    bool connectOverdue() {
        if (connecting == platform::NoSocket)
            return false;
        if (platform::PeerConnected(connecting)) {
            connecting = platform::NoSocket;
            return false;
        }
        if (std::chrono::steady_clock::now() - connectStarted <
            std::chrono::milliseconds(connectTimeoutMs))
            return false;
        connectError = QString::fromUtf8(platform::ConnectTimedOut(
            reinterpret_cast<const sockaddr*>(&connectTarget), connectTimeoutMs));
        connecting = platform::NoSocket;
        return true;
    }

    // A download that moves less than the floor over the window has stalled.
    void checkRate(std::int64_t moved, qint64 elapsedMs) const {
        const std::int64_t floor = owner.MinBytesPerSecond * elapsedMs / 1000;
        if (moved >= floor)
            return;
        throw TransferError(
            QStringLiteral("The data connection stalled: %1 bytes in %2 s, less than "
                           "MinDownloadBytesPerSecond (%3 bytes/s).")
                .arg(moved)
                .arg(static_cast<double>(elapsedMs) / 1000, 0, 'f', 0)
                .arg(owner.MinBytesPerSecond),
            true);
    }

    // Whether another try may cure the failure.
    bool transient(CURLcode rc) const {
        if (TransientReply(lastReply))
            return true;
        if (!owner.Proxy.direct() && ProxyRefused(curl.get(), owner.Proxy))
            return false;
        return !IsTlsFailure(rc) && TransientCode(rc);
    }

    // The hop that failed, for the line after the message.
    QString hop(CURLcode rc) const {
        const QString server = QStringLiteral("%1:%2").arg(owner.Host).arg(owner.Port);
        if (QString proxy = ProxyFailure(
                curl.get(), rc, owner.Proxy,
                dataAsked ? QStringLiteral("the data connection of %1").arg(server) : server);
            !proxy.isEmpty())
            return proxy;
        if (rc == CURLE_COULDNT_RESOLVE_HOST)
            return QStringLiteral("cannot find the address of %1").arg(owner.Host);
        if (IsTlsFailure(rc))
            return TlsFailure(rc, owner.Host, owner.Port, TlsGreeting::FtpAuthTls, owner.Proxy,
                              owner.ConnectTimeoutMs + owner.ReadTimeoutMs);
        if (loggedIn && DataConnectionFailure(rc) && requestBytes == 0)
            return owner.Passive ? QStringLiteral("the server accepted the login but no data "
                                                  "connection could be opened in passive mode")
                                 : QStringLiteral("the server accepted the login but did not "
                                                  "open the data connection in active mode");
        if (file && requestBytes > 0 &&
            (rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_OPERATION_TIMEDOUT))
            return QStringLiteral("the data connection broke off after %1 bytes").arg(received);
        return {};
    }

    TransferError error(CURLcode rc) const {
        const InstallerError plain = message(rc);
        const QString where = hop(rc);
        return TransferError(where.isEmpty() ? plain.message() : plain.message() + u'\r' + where,
                             transient(rc));
    }

    InstallerError message(CURLcode rc) const {
        if (rc == CURLE_COULDNT_CONNECT && !connectError.isEmpty())
            return InstallerError(connectError);
        // The system's reason for a refused connection, as the time-out's
        // text names the address.
        long osError = 0;
        if (rc == CURLE_COULDNT_CONNECT && connectTarget.ss_family != 0 &&
            curl_easy_getinfo(curl.get(), CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0)
            return InstallerError(QString::fromUtf8(platform::ConnectFailure(
                reinterpret_cast<const sockaddr*>(&connectTarget), static_cast<int>(osError))));
        if (rc == CURLE_USE_SSL_FAILED)
            return InstallerError(
                QStringLiteral("The server does not offer TLS, which this installation requires "
                               "(FtpTls = require): ") +
                QString::fromUtf8(lastReply.isEmpty() ? QByteArray(curl_easy_strerror(rc))
                                                      : lastReply.trimmed()));
        // libcurl files a 421 ("service not available") as a time-out.
        if (lastReply.startsWith("421"))
            return InstallerError(QStringLiteral("The server refused the session: ") +
                                  EscapedText(lastReply));
        // libcurl names only the code of a refused login; the server's text
        // tells a wrong password from "530 Non-anonymous sessions must use
        // encryption."
        if (rc == CURLE_LOGIN_DENIED && !lastReply.isEmpty())
            return InstallerError(QStringLiteral("Access denied: ") + EscapedText(lastReply));
        // libcurl 7.88 files a bogus "sa_addr inet_ntop() failed" while it
        // sets up active mode, and the buffer keeps the first message only.
        const bool bogus = std::strncmp(errorBuffer, "sa_addr ", 8) == 0;
        return InstallerError(
            QString::fromUtf8(errorBuffer[0] && !bogus ? errorBuffer : curl_easy_strerror(rc)));
    }

    void runOrThrow() {
        if (const CURLcode rc = run(); rc != CURLE_OK)
            throw error(rc);
    }

    void requireConnected() const {
        if (!connected || !curl || !multi)
            throw InstallerError(QStringLiteral("Not connected."));
    }

    std::int64_t expectedSize() const {
        curl_off_t size = -1;
        curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        return size;
    }

    void beginWork() {
        workBegun = true;
        if (owner.OnWorkBegin)
            owner.OnWorkBegin(Direction::Read, reportedSize >= 0 ? reportedSize : announcedSize);
    }

    // Every reply line of the server; a 150 or 125 may carry the size of the
    // file it is about to send, "(1234 bytes)".
    void reply(const char* data, std::size_t size) {
        lastReply = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
        if (lastReply.startsWith("234 "))
            encrypted = true;
        if (lastReply.startsWith("230"))
            loggedIn = true;
        if (lastReply.startsWith("227") || lastReply.startsWith("229"))
            dataAsked = true;
        if (!lastReply.startsWith("150") && !lastReply.startsWith("125"))
            return;
        const qsizetype close = lastReply.lastIndexOf(" bytes)");
        const qsizetype open = close < 0 ? -1 : lastReply.lastIndexOf('(', close);
        if (open < 0)
            return;
        bool ok = false;
        const qlonglong value = lastReply.mid(open + 1, close - open - 1).trimmed().toLongLong(&ok);
        if (ok && value >= 0)
            announcedSize = value;
    }

    static std::size_t onReply(char* data, std::size_t, std::size_t size, void* self) noexcept {
        try {
            static_cast<Impl*>(self)->reply(data, size);
        } catch (...) {
            return 0;
        }
        return size;
    }

    void take(const char* data, std::size_t size) {
        if (buffer) {
            if (bufferLimit >= 0 && buffer->size() + static_cast<qint64>(size) > bufferLimit)
                throw InstallerError(
                    QStringLiteral("The server sent more than %1 bytes.").arg(bufferLimit));
            buffer->append(data, static_cast<qsizetype>(size));
            return;
        }
        if (!file)
            return; // the pseudo-headers of a NOBODY request
        if (!workBegun)
            beginWork();
        if (!file->write(data, size, keepWriting()))
            return;
        received += static_cast<std::int64_t>(size);
        requestBytes += static_cast<std::int64_t>(size);
        if (owner.OnWork)
            owner.OnWork(Direction::Read, received);
        holdToCap();
    }

    // Waits until the request's bytes so far are no more than the cap allows
    // since its first byte; the window runs and a stop is heard meanwhile.
    void holdToCap() {
        if (owner.MaxBytesPerSecond <= 0)
            return;
        if (!capClock.isValid())
            capClock.start();
        const qint64 due = requestBytes * 1000 / owner.MaxBytesPerSecond;
        for (qint64 left = due - capClock.elapsed(); left > 0 && !abortRequested;
             left = due - capClock.elapsed()) {
            Pace(owner.Pacer, PacePoint::Transferring);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 20)));
        }
    }

    // While the disk catches up, the window runs and a stop is heard.
    DownloadFile::KeepWaiting keepWriting() {
        return [this] {
            Pace(owner.Pacer, PacePoint::Transferring);
            return !abortRequested;
        };
    }

    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* a) noexcept;
    static int closeSocket(void* self, curl_socket_t socket) noexcept;

    static std::size_t onData(char* data, std::size_t, std::size_t size, void* self) noexcept {
        auto* impl = static_cast<Impl*>(self);
        try {
            impl->take(data, size);
        } catch (...) {
            impl->pending = std::current_exception();
            return CURL_WRITEFUNC_ERROR;
        }
        return impl->abortRequested ? CURL_WRITEFUNC_ERROR : size;
    }
};

curl_socket_t FtpClient::Impl::openSocket(void* self, curlsocktype, curl_sockaddr* a) noexcept {
    auto* impl = static_cast<Impl*>(self);
    const platform::NativeSocket socket = platform::OpenSocket(a->family, a->socktype, a->protocol);
    if (socket == platform::NoSocket)
        return CURL_SOCKET_BAD;
    // A listening socket's buffer passes to the data connection it accepts.
    if (impl->receiveBuffer > 0)
        platform::LimitReceiveBuffer(socket, impl->receiveBuffer);
    // Port 0: the socket that active mode listens on (sin6_port sits where sin_port does).
    if ((a->family == AF_INET || a->family == AF_INET6) &&
        reinterpret_cast<const sockaddr_in*>(&a->addr)->sin_port != 0 &&
        a->addrlen <= sizeof impl->connectTarget) {
        impl->connecting = socket;
        impl->connectStarted = std::chrono::steady_clock::now();
        std::memcpy(&impl->connectTarget, &a->addr, a->addrlen);
    }
    return socket;
}

int FtpClient::Impl::closeSocket(void* self, curl_socket_t socket) noexcept {
    auto* impl = static_cast<Impl*>(self);
    if (socket == impl->connecting)
        impl->connecting = platform::NoSocket;
    platform::CloseSocket(socket);
    return 0;
}

FtpClient::FtpClient() : impl_(std::make_unique<Impl>(*this)) {}

FtpClient::~FtpClient() = default;

bool FtpClient::Connected() const {
    return impl_->connected;
}

QString FtpClient::Protection() const {
    if (impl_->encrypted)
        return QStringLiteral("TLS");
    return UseTls == Tls::Off ? QStringLiteral("plain")
                              : QStringLiteral("plain: the server refused AUTH TLS");
}

void FtpClient::Connect() {
    if (impl_->connected)
        Disconnect();
    if (OnStatus)
        OnStatus(Status::Connecting, QStringLiteral("Connecting to %1:%2.").arg(Host).arg(Port));
    if (UseTls != Tls::Off && !Passive && ActiveTlsBroken())
        Passive = true;
    // The server cannot connect back through the proxy. Not a failure of
    // the server: the attempt in passive mode may still get through.
    if (!Proxy.direct() && !Passive)
        throw TransferError(QStringLiteral("Active mode cannot go through the proxy %1 "
                                           "(FtpProxy = tunnel); passive mode is needed.")
                                .arg(Proxy.where()),
                            true);
    // A fresh handle, so the login always happens with the settings as they are now.
    impl_->open();
    impl_->request(FtpFolderUrl(impl_->baseUrl, impl_->folder), false);
    impl_->runOrThrow();
    impl_->connected = true;
    if (OnStatus)
        OnStatus(Status::Connected, QStringLiteral("Connected."));
}

void FtpClient::Disconnect() {
    if (!impl_->connected) {
        impl_->close();
        return;
    }
    if (OnStatus)
        OnStatus(Status::Disconnecting, QStringLiteral("Disconnecting."));
    impl_->close();
    impl_->connected = false;
    if (OnStatus)
        OnStatus(Status::Disconnected, QStringLiteral("Disconnected."));
}

void FtpClient::ChangeDir(const QString& remoteFolder) {
    impl_->requireConnected();
    const RemoteFolder target = impl_->folder.resolve(remoteFolder);
    impl_->request(FtpFolderUrl(impl_->baseUrl, target), false);
    impl_->runOrThrow();
    impl_->folder = target;
}

std::int64_t FtpClient::Size(const QString& remoteFile) {
    impl_->requireConnected();
    const QString url = FtpFileUrl(impl_->baseUrl, impl_->folder, remoteFile);
    if (const auto known = impl_->sizes.constFind(url); known != impl_->sizes.cend())
        return *known;
    impl_->request(url, false);
    const CURLcode rc = impl_->run();
    if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND) // 550 to SIZE: -1
        throw impl_->error(rc);
    const std::int64_t size = rc == CURLE_OK ? impl_->expectedSize() : -1;
    impl_->sizes.insert(url, size);
    return size;
}

std::int64_t FtpClient::SizeIfThere(const QString& remoteFile) {
    impl_->requireConnected();
    const QByteArray name = remoteFile.toUtf8();
    if (name.isEmpty() || name.contains('\r') || name.contains('\n') || name.contains('/'))
        return -1;
    // A refused request makes libcurl forget the folder it is in, and the
    // next one changes to it again. SIZE as a command that may fail, sent in
    // the folder once libcurl is there, is refused without that.
    const CurlList command(curl_slist_append(nullptr, ("*SIZE " + name).constData()));
    if (!command)
        throw InstallerError(QStringLiteral("Out of memory."));
    impl_->request(FtpFolderUrl(impl_->baseUrl, impl_->folder), false);
    impl_->set(CURLOPT_POSTQUOTE, command.get());
    const struct Unset {
        Impl& impl;
        ~Unset() { curl_easy_setopt(impl.curl.get(), CURLOPT_POSTQUOTE, nullptr); }
    } unset{*impl_};
    const CURLcode rc = impl_->run();
    if (rc != CURLE_OK)
        throw impl_->error(rc);
    const QByteArray& reply = impl_->lastReply;
    bool ok = false;
    const qlonglong size = reply.startsWith("213 ") ? reply.mid(4).trimmed().toLongLong(&ok) : -1;
    return ok && size >= 0 ? size : -1;
}

FtpClient::Stamp FtpClient::StampOf(const QString& remoteFile) {
    impl_->requireConnected();
    const QString url = FtpFileUrl(impl_->baseUrl, impl_->folder, remoteFile);
    impl_->request(url, false);
    impl_->set(CURLOPT_FILETIME, 1L);
    const CURLcode rc = impl_->run();
    impl_->set(CURLOPT_FILETIME, 0L);
    if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND)
        throw impl_->error(rc);
    Stamp stamp;
    if (rc == CURLE_OK) {
        stamp.size = impl_->expectedSize();
        curl_off_t modified = -1;
        curl_easy_getinfo(impl_->curl.get(), CURLINFO_FILETIME_T, &modified);
        stamp.modified = modified;
    }
    return stamp;
}

std::int64_t FtpClient::StartSize() const {
    return impl_->reportedSize;
}

QStringList FtpClient::List() {
    impl_->requireConnected();
    QByteArray listing;
    impl_->request(FtpFolderUrl(impl_->baseUrl, impl_->folder), true);
    impl_->buffer = &listing;
    impl_->runOrThrow();
    QStringList lines;
    for (const QByteArray& line : listing.split('\n'))
        if (const QByteArray l = line.trimmed(); !l.isEmpty())
            lines << QString::fromUtf8(l);
    return lines;
}

std::optional<QByteArray> FtpClient::Read(const QString& remoteFile, qint64 limit, qint64 offset) {
    impl_->requireConnected();
    QByteArray bytes;
    impl_->request(FtpFileUrl(impl_->baseUrl, impl_->folder, remoteFile), true);
    const Impl::ResumeAt resume(*impl_, offset);
    impl_->buffer = &bytes;
    impl_->bufferLimit = limit;
    const CURLcode rc = impl_->run();
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_USE_REST ||
        rc == CURLE_BAD_DOWNLOAD_RESUME)
        return std::nullopt;
    if (rc != CURLE_OK)
        throw impl_->error(rc);
    return bytes;
}

QByteArray FtpClient::Get(const QString& remoteFile, const QString& localFile, std::int64_t offset,
                          bool hashed) {
    impl_->reportedSize = -1;
    // A server that cannot size the file (-1) still gets its RETR.
    const std::int64_t reported = Size(remoteFile);
    // The next download of the file asks again.
    impl_->sizes.remove(FtpFileUrl(impl_->baseUrl, impl_->folder, remoteFile));
    try {
        return Fetch(remoteFile, localFile, reported, offset, hashed);
    } catch (...) {
        impl_->sizes.clear();
        throw;
    }
}

QByteArray FtpClient::Fetch(const QString& remoteFile, const QString& localFile,
                            std::int64_t reported, std::int64_t offset, bool hashed) {
    DownloadFile out(localFile, offset, hashed, Tap);
    impl_->request(FtpFileUrl(impl_->baseUrl, impl_->folder, remoteFile), true);
    impl_->file = &out;
    impl_->received = offset;
    impl_->workBegun = false;
    impl_->reportedSize = reported;
    impl_->announcedSize = -1;
    // A resumed download asks for the rest.
    const Impl::ResumeAt resume(*impl_, offset);
    const CURLcode rc = impl_->run();
    if (std::exchange(impl_->abortRequested, false))
        throw OperationAborted();
    if (rc != CURLE_OK) {
        TransferError failure = impl_->error(rc);
        // What came before a break that may pass goes to the disk: a later
        // download can continue from it.
        if (failure.transient()) {
            try {
                out.close(impl_->keepWriting());
            } catch (const InstallerError&) {
            }
            if (std::exchange(impl_->abortRequested, false))
                throw OperationAborted();
        }
        throw failure;
    }
    if (!out.close(impl_->keepWriting())) {
        impl_->abortRequested = false;
        throw OperationAborted();
    }
    // Complete only when every size the server gave agrees with what came.
    // The 150 reply of a resumed download names what is left, or the whole.
    std::int64_t announced = impl_->announcedSize;
    if (offset > 0 && announced >= 0 && announced == impl_->received - offset)
        announced += offset;
    for (const std::int64_t expected : {reported, announced}) {
        if (expected >= 0 && expected != impl_->received)
            // Fewer bytes than the server gave: the connection was cut short.
            throw TransferError(QStringLiteral("Received %1 of %2 bytes of %3.")
                                    .arg(impl_->received)
                                    .arg(expected)
                                    .arg(remoteFile),
                                impl_->received < expected);
    }
    if (!impl_->workBegun)
        impl_->beginWork();
    if (OnWorkEnd)
        OnWorkEnd(Direction::Read);
    return out.sha256();
}

void FtpClient::Abort() {
    impl_->abortRequested = true;
}
