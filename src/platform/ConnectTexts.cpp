/*
 * Words IPv4 and IPv6 socket addresses, and the timeout message built on them, for people to read.
 */
#include "TcpConnect.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace platform {

std::string DescribeAddress(const sockaddr* address) {
    // The size fits the longest IPv6 text and so any IPv4 text. Another address family keeps these
    // defaults and reads "? port 0".
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        // Ports are stored in network byte order; unconverted, 443 would read as 47873 on a
        // little-endian machine.
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    }
    return std::string(host) + " port " + std::to_string(port);
}

std::string ConnectTimedOut(const sockaddr* address, int timeoutMs) {
    return "Connection to " + DescribeAddress(address) + " timed out after " +
           std::to_string(timeoutMs) + " ms.";
}

} // namespace platform
