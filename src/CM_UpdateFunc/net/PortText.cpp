/*
 * Parses trimmed port text, then cuts the number to 16 bits: "-1" gives 65535.
 */
#include "PortText.h"

std::int64_t PortNumberFromText(const QString& port) {
    bool ok = false;
    const int value = port.trimmed().toInt(&ok, 10);
    return ok ? value : 21;
}

std::uint16_t FtpPortFromText(const QString& port) {
    return static_cast<std::uint16_t>(PortNumberFromText(port) & 0xFFFF);
}
