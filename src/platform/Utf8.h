#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// A path as UTF-8 text: Windows' UTF-16 names converted, POSIX names as they are.
std::string PathToUtf8(const std::filesystem::path& path);

} // namespace platform
