#pragma once

#ifndef _WIN32
#include <QString>
#include <sys/socket.h>

// Opens a TCP connection, waiting at most timeoutMs for it. Returns the
// connected socket, or -1 with the reason in `error`.
int ConnectWithin(int family, int type, int protocol, const sockaddr* address, socklen_t length,
                  int timeoutMs, QString& error);
#endif
