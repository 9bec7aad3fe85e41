#include "AnsiCodePage.h"

#include "Utf8.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <utility>

namespace platform {
namespace {

// iconv works on UTF-16 in the machine's byte order; glibc names it "UTF-16LE"
// or "UTF-16BE" explicitly so that no byte-order mark is added or expected.
constexpr const char* NativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid())
            iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Converts all of input; on an invalid or unconvertible sequence calls
// onBadUnit(offset) which returns how many input bytes to skip and what to
// write instead, or nullopt to give up.
using Replacement = std::optional<std::pair<std::size_t, std::string>>;

std::string_view UnitBytes(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

template <typename OnBad>
std::optional<std::string> Convert(IconvHandle& cd, std::string_view input, OnBad onBadUnit) {
    std::string output;
    std::string buffer(4096, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    // Each round consumes input or fails; the bound only guards against a
    // converter that makes no progress.
    for (std::size_t rounds = 0; rounds <= 2 * input.size() + 2; ++rounds) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = inLeft == 0 ? iconv(cd.get(), nullptr, nullptr, &out, &outLeft)
                                               : iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        output.append(buffer.data(), buffer.size() - outLeft);
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                return output;
            continue;
        }
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ && errno != EINVAL)
            return std::nullopt;
        const auto replacement = onBadUnit(static_cast<std::size_t>(in - input.data()));
        if (!replacement)
            return std::nullopt;
        output += replacement->second;
        in += replacement->first;
        inLeft -= replacement->first;
    }
    return std::nullopt;
}

// UTF-8 goes through the layer's own converter, so that every platform reads
// and writes it by the same rules.
bool IsUtf8(const CodePage& codePage) {
    std::string name = codePage.Name();
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name == "UTF-8" || name == "UTF8";
}

} // namespace

std::optional<std::string> EncodeText(std::u16string_view text, const CodePage& codePage,
                                      Unrepresentable policy) {
    if (IsUtf8(codePage))
        return policy == Unrepresentable::Fail ? ToUtf8Exact(text) : ToUtf8(text, U'?');
    IconvHandle cd(codePage.Name(), NativeUtf16);
    if (!cd.valid())
        return std::nullopt;
    std::string question = "?";
    if (policy == Unrepresentable::Question) {
        IconvHandle questionCd(codePage.Name(), NativeUtf16);
        question = Convert(questionCd, UnitBytes(u"?"), [](std::size_t) {
                       return Replacement{};
                   }).value_or("?");
    }
    return Convert(cd, UnitBytes(text), [&](std::size_t offset) -> Replacement {
        if (policy == Unrepresentable::Fail)
            return std::nullopt;
        // A surrogate pair is one character and becomes one '?'.
        const std::size_t index = offset / sizeof(char16_t);
        const bool pair = text[index] >= 0xD800 && text[index] <= 0xDBFF &&
                          index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
                          text[index + 1] <= 0xDFFF;
        return std::pair{(pair ? 2 : 1) * sizeof(char16_t), question};
    });
}

std::optional<std::u16string> DecodeText(std::string_view bytes, const CodePage& codePage) {
    if (IsUtf8(codePage))
        return FromUtf8Exact(bytes);
    IconvHandle cd(NativeUtf16, codePage.Name());
    if (!cd.valid())
        return std::nullopt;
    const auto units = Convert(cd, bytes, [](std::size_t) { return Replacement{}; });
    if (!units || units->size() % sizeof(char16_t) != 0)
        return std::nullopt;
    std::u16string text(units->size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), units->data(), units->size());
    return text;
}

} // namespace platform
