/*
 * Serves files over loopback with little work beyond the copy itself. The constructor listens and
 * starts the accepting thread, which gives each connection a thread of its own in serve(), so
 * several files can be sent at once.
 */
#include "SocketFileServer.h"

#include <QFile>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

SocketFileServer::SocketFileServer(const QString& root) : root_(QFile::encodeName(root)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("the socket floor's sender cannot listen");
    // The address was bound with port 0, so the system chose a free one and getsockname filled it
    // in.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::thread([this, connection] { serve(connection); }).detach();
        }
    });
}

SocketFileServer::~SocketFileServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown wakes a blocked accept4 with an error, and the loop then sees the flag. The
    // listener is closed only after the join, as the thread uses it until then.
    acceptor_.join();
    ::close(listener_);
}

void SocketFileServer::serve(int connection) const {
    QByteArray name;
    char c = 0;
    while (::read(connection, &c, 1) == 1 && c != '\n' && name.size() < 4096)
        name += c;
    const int file = ::open((root_ + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        // One call may send less than asked; the file's own offset moves on until 0 marks the end.
        while (::sendfile(connection, file, nullptr, 1 << 30) > 0) {
        }
        ::close(file);
    }
    ::close(connection);
}

} // namespace bench
