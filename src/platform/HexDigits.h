#pragma once

#include <string_view>

namespace platform {

// Upper-case hexadecimal, the only form this system writes and reads back.
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// The value of an upper-case hexadecimal digit, -1 for anything else.
constexpr int HexDigitValue(char32_t c) {
    const auto at = HexDigits.find(static_cast<char>(c < 0x80 ? c : 0));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace platform
