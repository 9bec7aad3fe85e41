#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A code page: one named the way iconv names it ("CP949", "UTF-8",
// "UTF-16LE"), or the system's ANSI code page, which Windows programs use for
// text without a byte-order mark.
class CodePage {
public:
    CodePage(std::string name) : name_(std::move(name)) {}
    CodePage(const char* name) : name_(name) {}

    // CP_ACP on Windows. POSIX has no ANSI code page, so there the named code
    // page posixStandIn takes its place (a deployment setting).
    static CodePage SystemAnsi(std::string posixStandIn) {
        CodePage page(std::move(posixStandIn));
        page.systemAnsi_ = true;
        return page;
    }

    bool IsSystemAnsi() const noexcept { return systemAnsi_; }
    const std::string& Name() const noexcept { return name_; }

private:
    std::string name_;
    bool systemAnsi_ = false;
};

// What to do with a character the code page has no bytes for.
enum class Unrepresentable {
    Fail,    // the conversion fails: nothing is silently changed
    Question // the character becomes '?', as Windows does for log-like text
};

// text in the code page; nullopt for an unknown code page or, with
// Unrepresentable::Fail, a character it cannot hold.
std::optional<std::string> EncodeText(std::u16string_view text, const CodePage& codePage,
                                      Unrepresentable policy = Unrepresentable::Fail);

// bytes read in the code page; nullopt for an unknown code page or bytes that
// are not valid in it.
std::optional<std::u16string> DecodeText(std::string_view bytes, const CodePage& codePage);

} // namespace platform
