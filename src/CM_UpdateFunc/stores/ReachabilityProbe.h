#pragma once

#include <QString>

// Whether a TCP connection to host:port (port modulo 65536) opens within one
// second. A failed attempt is logged as "테스트 실패 IP Address : host:port<error>".
bool ProbeTcp(const QString& host, long long port);
