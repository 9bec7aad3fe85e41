#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What to do with a character the code page has no bytes for.
enum class Unrepresentable {
    Fail,    // the conversion fails: nothing is silently changed
    Question // the character becomes '?', as Windows does for log-like text
};

// text in the named code page ("CP949", "UTF-8", "UTF-16LE", ...); nullopt for
// an unknown code page or, with Unrepresentable::Fail, a character it cannot hold.
std::optional<std::string> EncodeText(std::u16string_view text, const std::string& codePage,
                                      Unrepresentable policy = Unrepresentable::Fail);

// bytes read in the named code page; nullopt for an unknown code page or bytes
// that are not valid in it.
std::optional<std::u16string> DecodeText(std::string_view bytes, const std::string& codePage);

} // namespace platform
