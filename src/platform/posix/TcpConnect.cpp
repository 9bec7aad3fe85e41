/*
 * Opens TCP-style sockets and connects them within a time limit. The connection is started on a
 * non-blocking socket, then poll waits for the outcome and the socket's pending error tells
 * success from failure. Failures come back as NoSocket with a readable message, and the descriptor
 * is closed before that.
 */
#include "TcpConnect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

// Returns 0 when connected, otherwise an errno value; running out of time is reported as
// ETIMEDOUT.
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
    // poll also wakes for a refused connection, so being writable proves nothing. The real outcome
    // is read from SO_ERROR.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace

NativeSocket OpenSocket(int family, int type, int protocol) {
    return socket(family, type | SOCK_CLOEXEC, protocol);
}

bool LimitReceiveBuffer(NativeSocket socket, int bytes) noexcept {
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

NativeSocket ConnectWithin(int family, int type, int protocol, const sockaddr* address, int length,
                           int timeoutMs, std::string& error) {
    // The socket stays non-blocking after a successful return, so the caller must expect EAGAIN
    // from reads and writes.
    const int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return NoSocket;
    }
    int result = connect(fd, address, static_cast<socklen_t>(length)) == 0 ? 0 : errno;
    if (result == EINPROGRESS)
        result = WaitForConnect(fd, timeoutMs);
    if (result == 0)
        return fd;
    close(fd);
    error =
        result == ETIMEDOUT ? ConnectTimedOut(address, timeoutMs) : ConnectFailure(address, result);
    return NoSocket;
}

void CloseSocket(NativeSocket socket) noexcept {
    if (socket != NoSocket)
        close(socket);
}

// Asks for the peer's address only to see whether there is one; no data is sent or read.
bool PeerConnected(NativeSocket socket) noexcept {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

std::string ConnectFailure(const sockaddr* address, int error) {
    return "Cannot connect to " + DescribeAddress(address) + ": " + std::strerror(error);
}

} // namespace platform
