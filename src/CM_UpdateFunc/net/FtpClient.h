#pragma once

#include "ProxyRoute.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DownloadTap;
class RunPacer;

// The installer's FTP client: one connection kept between operations, passive
// (EPSV/PASV) or active (PORT) data mode, bounded waits, and events for the
// window. Operations throw TransferError with the library's message, the
// hop that failed on a line of its own when it is known, and whether a
// later try may do better.
//
// Events and the pacer run on the calling thread, inside the operation. An
// exception thrown by either ends the operation and comes out of it unchanged.
class FtpClient {
public:
    enum class Status { Connecting = 1, Connected = 2, Disconnecting = 3, Disconnected = 4 };
    enum class Direction { Read, Write };
    // Explicit TLS (AUTH TLS, then a protected data channel): none, when the
    // server offers it, or required.
    enum class Tls { Off, Try, Require };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Settings; they take effect at the next Connect.
    // With TLS on a libcurl that cannot protect an active data connection
    // (7.87, 7.88), Connect turns Passive on.
    bool Passive = true;
    QString Host;
    std::uint16_t Port = 21;
    QString Username;
    QString Password;
    int ConnectTimeoutMs = 1000;
    int ReadTimeoutMs = 3000;
    Tls UseTls = Tls::Off;
    // Certificates (PEM) the server's certificate is checked against; empty:
    // the system's store.
    QString CaBundle;
    // Direct (the default), or through an HTTP proxy by CONNECT for the
    // control and the passive data connections; active mode cannot be
    // tunnelled and is refused.
    ProxyRoute Proxy;
    // A cap on the download rate; 0: none.
    std::int64_t MaxBytesPerSecond = 0;
    // A download that moves fewer bytes than this per second over
    // RateWindowMs has stalled (a TransferError that may pass); 0: no floor.
    std::int64_t MinBytesPerSecond = 0;
    int RateWindowMs = 30000;

    std::function<void(Status, const QString& text)> OnStatus;
    std::function<void(Direction, std::int64_t expected)> OnWorkBegin;
    std::function<void(Direction, std::int64_t count)> OnWork; // bytes of this transfer so far
    std::function<void(Direction)> OnWorkEnd;
    // Paced every few milliseconds while the client waits on the server or
    // the disk, in any operation: at Transferring from a download's request
    // on, else at Waiting. An exception (a stop) ends the operation, as one
    // from OnWork does, and drops the connection (the next request logs in
    // again). None: not paced.
    RunPacer* Pacer = nullptr;
    // Sees the bytes of each download while it is set (Get only).
    DownloadTap* Tap = nullptr;

    bool Connected() const;
    // How the connected session is protected: "TLS", "plain" (no TLS was
    // asked for), or "plain: the server refused AUTH TLS" (Tls::Try and a
    // server without it: the login went in clear).
    QString Protection() const;
    void Connect(); // connects and logs in
    void Disconnect();
    void ChangeDir(const QString& remoteFolder);
    // -1 when the server does not answer 213. The answer is kept until the
    // file's download, which uses it instead of asking again.
    std::int64_t Size(const QString& remoteFile);
    // SIZE of a file that may well not be there (a checksum file): -1 when
    // the server refuses it, at no more cost than the one command. Not kept.
    std::int64_t SizeIfThere(const QString& remoteFile);
    // The file's size and modification time (SIZE, MDTM) as the server
    // gives them now, -1 for what it does not give.
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t modified = -1; // seconds since 1970, UTC
        bool operator==(const Stamp&) const = default;
    };
    Stamp StampOf(const QString& remoteFile);
    // The SIZE answer the last download began with (-1: none).
    std::int64_t StartSize() const;
    QStringList List(); // detailed listing of the current folder
    // Fetches the file into localFile. With `offset` the local file holds
    // that many bytes of it already: the rest is asked for from there
    // (REST) and appended; the size check counts the whole file. With
    // `hashed`, the SHA-256 of the whole file (32 bytes), computed as it was
    // written; else empty.
    QByteArray Get(const QString& remoteFile, const QString& localFile, std::int64_t offset = 0,
                   bool hashed = false);
    // A small file of the current folder (a checksum list) in memory, from
    // byte `offset` on (REST, which the server may refuse) to its end; none
    // when the server refuses to send it (550, or a refused REST). More than
    // `limit` bytes is an error.
    std::optional<QByteArray> Read(const QString& remoteFile, qint64 limit, qint64 offset = 0);
    // Abandons the transfer under way; called from inside OnWork.
    void Abort();

private:
    QByteArray Fetch(const QString& remoteFile, const QString& localFile, std::int64_t reported,
                     std::int64_t offset, bool hashed);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
