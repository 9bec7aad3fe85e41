/*
 * Converts text between UTF-16 and UTF-8, and file paths to and from UTF-8 on top of that. Two
 * converters do the work, one in each direction: they decode a character at a time from the input
 * and hand it to an append function that encodes it. The public functions choose what a malformed
 * unit does, which is either to put in a replacement or to fail the whole conversion. No state is
 * kept between calls.
 */
#include "Utf8.h"

namespace platform {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// The lead byte carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left after the subtraction are split in halves: U+1F600 gives 0xF600, hence
        // D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u < 0xDC00;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u < 0xE000;
}

// Converts text; a lone surrogate becomes *replacement, or fails the
// conversion when there is none.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text,
                                       std::optional<char32_t> replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // low half is consumed here too, or the next round would take it for a lone surrogate.
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            if (!replacement)
                return std::nullopt;
            AppendUtf8(out, *replacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// Converts text; a byte that starts no valid sequence becomes U+FFFD, or
// fails the conversion when exact.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text, bool exact) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, one of four gives
    // two, and a bad byte gives one.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell the length; 0 marks a continuation byte or another byte
        // that cannot start a sequence.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next >> 6) == 0x2;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is refused as
        // overlong.
        valid = valid && c >= Smallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (valid) {
            AppendUtf16(out, c);
            i += length;
        } else if (exact) {
            return std::nullopt;
        } else {
            out += static_cast<char16_t>(Replacement);
            // Only one byte is skipped, so that a good character after a broken sequence survives:
            // E2 82 41 gives U+FFFD twice, then "A".
            ++i;
        }
    }
    return out;
}

} // namespace

std::string ToUtf8(std::u16string_view text, char32_t replacement) {
    // With a replacement given the conversion has no failing path, so the result can be
    // dereferenced unchecked.
    return *Utf16ToUtf8(text, replacement);
}

std::u16string FromUtf8(std::string_view text) {
    return *Utf8ToUtf16(text, false);
}

std::optional<std::string> ToUtf8Exact(std::u16string_view text) {
    return Utf16ToUtf8(text, std::nullopt);
}

std::optional<std::u16string> FromUtf8Exact(std::string_view text) {
    return Utf8ToUtf16(text, true);
}

std::string PathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return ToUtf8(std::u16string(native.begin(), native.end()));
#else
    // A name that is not valid UTF-8 passes unchanged and so finds its file again through
    // PathFromUtf8.
    return path.native();
#endif
}

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
    const std::u16string wide = FromUtf8(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

} // namespace platform
