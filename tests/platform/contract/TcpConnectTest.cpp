/*
 * Tests ConnectWithin against real loopback sockets for its three outcomes: connected, refused and
 * timed out. Bind makes the other end and returns the address it got, Connect tries that address
 * with a limit of 1000 ms, and Socket closes whatever either side opened. Failures are judged by
 * the error text and by the time they took.
 */
#include "TcpConnect.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <ws2tcpip.h>
using Length = int;
#else
#include <netinet/in.h>
using Length = socklen_t;
#endif

using platform::NativeSocket;
using platform::NoSocket;

namespace {

// Closes the socket it holds.
class Socket {
public:
    explicit Socket(NativeSocket socket = NoSocket) : socket_(socket) {}
    // Runs for NoSocket too, as after a failed connect.
    ~Socket() { platform::CloseSocket(socket_); }
    // A copy would close the same socket a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    NativeSocket get() const { return socket_; }

private:
    NativeSocket socket_;
};

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to an ephemeral loopback port, listening when backlog >= 0.
sockaddr_in Bind(const Socket& socket, int backlog) {
    // Port 0 lets the system choose a free port. getsockname then overwrites address with the real
    // one, which callers need in order to connect.
    sockaddr_in address = Loopback(0);
    // Goes in as the size of the buffer and comes back as the size used, so it cannot be a
    // constant.
    Length length = sizeof address;
    EXPECT_EQ(bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    if (backlog >= 0) {
        EXPECT_EQ(listen(socket.get(), backlog), 0);
    }
    return address;
}

// The caller owns the returned socket and must close it; on failure it gets NoSocket and the
// reason in error.
NativeSocket Connect(const sockaddr_in& address, std::string& error) {
    return platform::ConnectWithin(AF_INET, SOCK_STREAM, IPPROTO_TCP,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address,
                                   1000, error);
}

TEST(TcpConnect, AListeningPortAccepts) {
    const Socket listener(platform::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_NE(listener.get(), NoSocket);
    const sockaddr_in address = Bind(listener, 4);

    std::string error;
    const Socket connected(Connect(address, error));
    EXPECT_NE(connected.get(), NoSocket) << error;
    EXPECT_TRUE(error.empty());
}

TEST(TcpConnect, AClosedPortFailsAtOnceWithTheReason) {
    sockaddr_in address{};
    {
        // A port that was just free and is closed again.
        const Socket bound(platform::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        // The address is copied out before the block ends and closes the socket, which leaves a
        // port that nobody listens on.
        address = Bind(bound, -1);
    }
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const Socket connected(Connect(address, error));

    EXPECT_EQ(connected.get(), NoSocket);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no hang";
    const std::string where =
        "Cannot connect to 127.0.0.1 port " + std::to_string(ntohs(address.sin_port)) + ": ";
    // Only the start is compared, because the reason after it comes from the system and varies.
    EXPECT_EQ(error.substr(0, where.size()), where);
    EXPECT_GT(error.size(), where.size()) << "the system's reason follows";
}

TEST(TcpConnect, APortThatDoesNotAnswerTimesOutAfterTheLimit) {
    // A listener whose queue is full: the system drops further connection
    // requests unanswered, as a filtered port does.
    const Socket listener(platform::OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = Bind(listener, 0);
    // Holds the earlier connections open so that they go on filling the queue; nothing here ever
    // accepts them. The pointers are needed because a Socket can be neither copied nor moved.
    std::vector<std::unique_ptr<Socket>> queued;
    std::string error;
    auto waited = std::chrono::steady_clock::duration::zero();
    // How many connections fit despite a backlog of 0 is up to the system, so the loop goes on
    // until one fails, 16 at most.
    for (int attempt = 0; attempt < 16 && error.empty(); ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        queued.push_back(std::make_unique<Socket>(Connect(address, error)));
        // Overwritten on each attempt, so it ends as the duration of the one that failed.
        waited = std::chrono::steady_clock::now() - start;
    }

    ASSERT_EQ(queued.back()->get(), NoSocket) << "the queue never filled";
    EXPECT_EQ(error, "Connection to 127.0.0.1 port " + std::to_string(ntohs(address.sin_port)) +
                         " timed out after 1000 ms.");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5)) << "no hang";
}

} // namespace
