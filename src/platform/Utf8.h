#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8; a lone surrogate becomes replacement.
std::string ToUtf8(std::u16string_view text, char32_t replacement = U'\uFFFD');

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// The same conversions for stored text, where a bad unit means damage:
// nullopt instead of a replacement.
std::optional<std::string> ToUtf8Exact(std::u16string_view text);
std::optional<std::u16string> FromUtf8Exact(std::string_view text);

// A path as UTF-8 text: Windows' UTF-16 names converted, POSIX names as they are.
std::string PathToUtf8(const std::filesystem::path& path);
// And back: UTF-8 text as a path.
std::filesystem::path PathFromUtf8(std::string_view text);

} // namespace platform
