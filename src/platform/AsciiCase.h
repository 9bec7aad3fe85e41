#pragma once

#include <algorithm>
#include <string_view>

namespace platform {

// Names of registry keys and values and of profile sections and keys match
// as Windows matches them for ASCII text: A-Z equal a-z, all else exactly.
inline bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    const auto fold = [](char16_t c) -> char16_t {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

} // namespace platform
