#include "TcpConnect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Describe(const sockaddr* address) {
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
    return std::string(host) + " port " + std::to_string(port);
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

NativeSocket ConnectWithin(int family, int type, int protocol, const sockaddr* address, int length,
                           int timeoutMs, std::string& error) {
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
    error = result == ETIMEDOUT
                ? "Connection to " + Describe(address) + " timed out after " +
                      std::to_string(timeoutMs) + " ms."
                : "Cannot connect to " + Describe(address) + ": " + std::strerror(result);
    return NoSocket;
}

void CloseSocket(NativeSocket socket) noexcept {
    if (socket != NoSocket)
        close(socket);
}

} // namespace platform
