#pragma once

#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace platform {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif
inline constexpr NativeSocket NoSocket = static_cast<NativeSocket>(-1);

// A socket that is not connected, not inherited by the programs this process
// starts; NoSocket when none can be made.
NativeSocket OpenSocket(int family, int type, int protocol);

// Opens a connection to address, waiting at most timeoutMs for it. Returns the
// connected socket in non-blocking mode, or NoSocket with the reason in error
// (UTF-8 text).
NativeSocket ConnectWithin(int family, int type, int protocol, const sockaddr* address, int length,
                           int timeoutMs, std::string& error);

void CloseSocket(NativeSocket socket) noexcept;

// Holds the socket's receive buffer to about `bytes` (set before the
// connection is made), so that a peer runs at most that far ahead of a
// reader that paces itself. False when the system refuses.
bool LimitReceiveBuffer(NativeSocket socket, int bytes) noexcept;

// Whether a socket whose connection was started has reached its peer.
bool PeerConnected(NativeSocket socket) noexcept;

// "127.0.0.1 port 21": the address as the texts below name it.
std::string DescribeAddress(const sockaddr* address);
// The texts of a failed connection (UTF-8), as ConnectWithin gives them: for
// the system's error code, and for a connection that took longer than
// timeoutMs.
std::string ConnectFailure(const sockaddr* address, int error);
std::string ConnectTimedOut(const sockaddr* address, int timeoutMs);

} // namespace platform
