#pragma once

#include <QString>
#include <cstdint>

// A port that travels as text. The text is read as a decimal integer, 21 when
// it is empty or not one; a connection takes the number's low 16 bits, as a
// 16-bit port field would, so "70000" reaches port 4464 everywhere.
std::int64_t PortNumberFromText(const QString& port);

// The port a connection uses for that text.
std::uint16_t FtpPortFromText(const QString& port);
