/*
 * Converts text between UTF-16 and the bytes of a named code page. EncodeText and DecodeText first
 * pass the code page through Resolve, which sorts it into a Target, then take the path for that
 * kind: the UTF-8 converter, plain byte splitting for UTF-16, or the Windows conversion calls. An
 * unknown name gives nullopt whatever the policy. Encoding either fails or puts '?' for a
 * character the code page lacks; decoding has no such choice and gives nullopt for bytes it
 * rejects.
 */
#include "AnsiCodePage.h"

#include "Utf8.h"
#include "WideText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

// Code pages the layer reads and writes: the system's (CP_ACP), a Windows
// code page by number, UTF-8 (through the layer's own converter, so that every
// platform reads and writes it by the same rules), or UTF-16 in either byte
// order, which Windows has no conversion call for.
struct Target {
    enum Kind { Windows, Utf8, Utf16Le, Utf16Be } kind = Windows;
    // Used by the Windows kind alone; Resolve sets 0 for the others.
    UINT number = CP_ACP;
};

std::optional<Target> Resolve(const CodePage& codePage) {
    if (codePage.IsSystemAnsi())
        return Target{};
    std::string name = codePage.Name();
    // Names match in any letter case. The unsigned char parameter matters: toupper is undefined
    // for a negative char.
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "UTF-16LE")
        return Target{Target::Utf16Le, 0};
    if (name == "UTF-16BE")
        return Target{Target::Utf16Be, 0};
    if (name == "UTF-8" || name == "UTF8")
        return Target{Target::Utf8, 0};
    for (const std::string_view prefix : {"CP", "WINDOWS-"}) {
        if (!name.starts_with(prefix))
            continue;
        UINT number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // The digits must run to the end of the name: "windows-1252" leaves 1252 after the prefix
        // and is taken if the system has that page, while "cp1252x" stops at the x and is refused.
        if (error == std::errc() && end == last && first != last && ::IsValidCodePage(number))
            return Target{Target::Windows, number};
    }
    return std::nullopt;
}

// Units go out as they are, with no byte order mark and no check of surrogate pairs: U+20AC
// becomes AC 20, or 20 AC when bigEndian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::optional<std::u16string> Utf16Text(std::string_view bytes, bool bigEndian) {
    // Half a unit at the end makes the whole text invalid.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return text;
}

// nullopt when a character has no bytes in the code page (the system would
// put its default character there).
std::optional<std::string> ToCodePage(std::wstring_view text, UINT number) {
    // The system call treats a zero length as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The system's code page may itself be UTF-8, which takes other flags.
    const bool utf8 = number == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // For UTF-8 the system refuses a pointer here; the flag above makes invalid text fail instead.
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(text.size());
    // This call only measures; the second one fills a buffer of exactly that size.
    const int size = ::WideCharToMultiByte(number, flags, text.data(), length, nullptr, 0, nullptr,
                                           usedDefaultOut);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(number, flags, text.data(), length, bytes.data(), size, nullptr,
                          usedDefaultOut);
    if (usedDefault)
        return std::nullopt;
    return bytes;
}

bool IsHigh(wchar_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(wchar_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Character by character, so that one that does not fit becomes one '?'.
std::string ToCodePageWithQuestionMarks(std::wstring_view text, UINT number) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        // A surrogate pair must travel as one piece: D83D DE00 split in two would give two
        // question marks for one character.
        const std::size_t units =
            IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]) ? 2 : 1;
        bytes += ToCodePage(text.substr(i, units), number).value_or("?");
        i += units;
    }
    return bytes;
}

} // namespace

std::optional<std::string> EncodeText(std::u16string_view text, const CodePage& codePage,
                                      Unrepresentable policy) {
    const auto target = Resolve(codePage);
    if (!target)
        return std::nullopt;
    if (target->kind == Target::Utf8)
        return policy == Unrepresentable::Fail ? ToUtf8Exact(text) : ToUtf8(text, U'?');
    // UTF-16 can hold every unit of the text, so the policy plays no part.
    if (target->kind != Target::Windows)
        return Utf16Bytes(text, target->kind == Target::Utf16Be);
    const std::wstring wide = win32::Wide(text);
    // The whole text is tried in one go; the slower walk by character runs only after that fails
    // and the policy allows '?'.
    if (auto bytes = ToCodePage(wide, target->number))
        return bytes;
    if (policy == Unrepresentable::Fail)
        return std::nullopt;
    return ToCodePageWithQuestionMarks(wide, target->number);
}

std::optional<std::u16string> DecodeText(std::string_view bytes, const CodePage& codePage) {
    const auto target = Resolve(codePage);
    if (!target)
        return std::nullopt;
    if (target->kind == Target::Utf8)
        return FromUtf8Exact(bytes);
    if (target->kind != Target::Windows)
        return Utf16Text(bytes, target->kind == Target::Utf16Be);
    if (bytes.empty())
        return std::u16string();
    const int length = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS makes bytes with no meaning in the code page fail here rather than turn
    // into a replacement character.
    const int size = ::MultiByteToWideChar(target->number, MB_ERR_INVALID_CHARS, bytes.data(),
                                           length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(target->number, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(),
                          size);
    return win32::FromWide(text);
}

} // namespace platform
