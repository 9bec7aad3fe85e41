#pragma once

#include <string>
#include <string_view>
#include <windows.h>

// wchar_t is a UTF-16 code unit on Windows: the layer's std::u16string and the
// API's wide strings hold the same units.
namespace platform::win32 {

inline std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// The system's text for an error code (a Win32 error or an HRESULT), without
// the line break it ends with; empty when the system has none.
std::u16string SystemMessage(DWORD code);

// The same as UTF-8, or "error <code>" when the system has no text for it.
std::string SystemMessageUtf8(DWORD code);

} // namespace platform::win32
