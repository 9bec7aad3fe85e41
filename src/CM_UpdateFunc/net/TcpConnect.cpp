/*
 * Opens a connection on a non-blocking socket, so that poll can bound the wait that a blocking
 * connect would leave to the system. ConnectWithin starts it, WaitForConnect reports how it ended,
 * and Describe names the address for the message. Results travel as errno values, with 0 for
 * connected.
 */
#ifndef _WIN32
#include "TcpConnect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {

QString Describe(const sockaddr* address) {
    // An address that is neither IPv4 nor IPv6 is shown as "? port 0".
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    }
    return QStringLiteral("%1 port %2").arg(QString::fromLatin1(host)).arg(port);
}

int WaitForConnect(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return ETIMEDOUT;
    if (r < 0)
        return errno;
    // poll also reports the socket as ready when the connection was refused, so the outcome has to
    // be read from SO_ERROR.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace

int ConnectWithin(int family, int type, int protocol, const sockaddr* address, socklen_t length,
                  int timeoutMs, QString& error) {
    const int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    int result = connect(fd, address, length) == 0 ? 0 : errno;
    if (result == EINPROGRESS)
        result = WaitForConnect(fd, timeoutMs);
    // The socket goes to the caller, who must close it; it is still in non-blocking mode.
    if (result == 0)
        return fd;
    // The reason is already in result, so close may change errno without harm to the message.
    close(fd);
    error = result == ETIMEDOUT
                ? QStringLiteral("Connection to %1 timed out after %2 ms.")
                      .arg(Describe(address))
                      .arg(timeoutMs)
                : QStringLiteral("Cannot connect to %1: %2")
                      .arg(Describe(address), QString::fromLocal8Bit(std::strerror(result)));
    return -1;
}
#endif
