#pragma once

#include <QString>
#include <atomic>
#include <thread>
#include <vector>

namespace bench {

// The floor's sender: on 127.0.0.1, each connection names a file below
// `root` in one line and gets its bytes (sendfile), then the close.
class SocketFileServer {
public:
    explicit SocketFileServer(const QString& root);
    ~SocketFileServer();
    SocketFileServer(const SocketFileServer&) = delete;
    SocketFileServer& operator=(const SocketFileServer&) = delete;

    quint16 port() const { return port_; }

private:
    void serve(int connection) const;

    QByteArray root_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

} // namespace bench
