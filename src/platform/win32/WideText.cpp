/*
 * Turns system error codes into readable text, in UTF-16 or UTF-8.
 */
#include "WideText.h"

#include "Utf8.h"

#include <cstdio>

namespace platform::win32 {

std::u16string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When the call fails the length is 0 and the buffer may still be null, so the text comes out
    // empty.
    std::wstring text(buffer ? buffer : L"", length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return FromWide(text);
}

std::string SystemMessageUtf8(DWORD code) {
    const std::u16string text = SystemMessage(code);
    if (!text.empty())
        return ToUtf8(text);
    // 32 characters hold the longest result: "error 0x" and eight digits.
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "error 0x%08lX", static_cast<unsigned long>(code));
    return fallback;
}

} // namespace platform::win32
