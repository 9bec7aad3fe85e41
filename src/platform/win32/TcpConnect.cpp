/*
 * Opens TCP connections with a time limit and offers small helpers for native sockets.
 * ConnectWithin starts a non-blocking connect, waits for its outcome and returns either a socket
 * the caller must close or NoSocket with an error text. Sockets made here share the same start of
 * Winsock and are not inherited by child processes.
 */
#include "TcpConnect.h"

#include "WideText.h"

#include <ws2tcpip.h>

namespace platform {
namespace {

// Winsock is started once for the process and left running: the sockets this
// layer hands out outlive any one call.
bool WinsockStarted() {
    // A static local is initialised once even if several threads arrive together; a failed start
    // is remembered too and not tried again.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// 0 once connected, WSAETIMEDOUT after timeoutMs, else the connection's error.
int WaitForConnect(SOCKET socket, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    // Windows reports a failed connect in the except set, not the write set; without this a
    // refusal would look like a timeout.
    FD_SET(socket, &failed);
    // Seconds and microseconds: 2500 ms becomes 2 and 500000.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0)
        return WSAETIMEDOUT;
    if (ready == SOCKET_ERROR)
        return ::WSAGetLastError();
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return ::WSAGetLastError();
    // A socket in the failed set must not pass as connected, so if no error is recorded a refusal
    // is reported in place of 0.
    return FD_ISSET(socket, &failed) && error == 0 ? WSAECONNREFUSED : error;
}

SOCKET NewSocket(int family, int type, int protocol) {
    if (!WinsockStarted())
        return INVALID_SOCKET;
    // Not inherited: a started program must not keep our connections open.
    return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

} // namespace

NativeSocket OpenSocket(int family, int type, int protocol) {
    return NewSocket(family, type, protocol);
}

bool LimitReceiveBuffer(NativeSocket socket, int bytes) noexcept {
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                      sizeof bytes) == 0;
}

NativeSocket ConnectWithin(int family, int type, int protocol, const sockaddr* address, int length,
                           int timeoutMs, std::string& error) {
    const SOCKET socket = NewSocket(family, type, protocol);
    if (socket == INVALID_SOCKET) {
        error = win32::SystemMessageUtf8(static_cast<DWORD>(::WSAGetLastError()));
        return NoSocket;
    }
    u_long nonBlocking = 1;
    int result = ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 ? 0 : ::WSAGetLastError();
    if (result == 0)
        result = ::connect(socket, address, length) == 0 ? 0 : ::WSAGetLastError();
    // A non-blocking connect normally answers this at once, meaning it is under way; other errors
    // are final.
    if (result == WSAEWOULDBLOCK)
        result = WaitForConnect(socket, timeoutMs);
    // The socket is handed over still non-blocking, and error is left untouched.
    if (result == 0)
        return socket;
    ::closesocket(socket);
    error = result == WSAETIMEDOUT ? ConnectTimedOut(address, timeoutMs)
                                   : ConnectFailure(address, result);
    return NoSocket;
}

// NoSocket is accepted, so the result of a failed ConnectWithin can be passed in.
void CloseSocket(NativeSocket socket) noexcept {
    if (socket != NoSocket)
        ::closesocket(socket);
}

// Asks only what the local system knows and sends nothing, so a peer that vanished silently may
// still count as connected.
bool PeerConnected(NativeSocket socket) noexcept {
    sockaddr_storage peer{};
    int size = sizeof peer;
    return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

std::string ConnectFailure(const sockaddr* address, int error) {
    return "Cannot connect to " + DescribeAddress(address) + ": " +
           win32::SystemMessageUtf8(static_cast<DWORD>(error));
}

} // namespace platform
