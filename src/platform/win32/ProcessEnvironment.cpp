#include "ProcessEnvironment.h"

#include "WideText.h"

namespace platform {

void SetProcessPath(std::u16string_view value) {
    ::SetEnvironmentVariableW(L"Path", win32::Wide(value).c_str());
}

void PinLocalTimeZone() {
    // The runtime reads the zone from the system once by itself.
}

void ShareOneHeap() {
    // The process heap is shared by its threads already.
}

std::u16string ProcessPath() {
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed =
            ::GetEnvironmentVariableW(L"Path", value.data(), static_cast<DWORD>(value.size()));
        if (needed < value.size()) {
            value.resize(needed);
            return win32::FromWide(value);
        }
        value.resize(needed); // too small: needed counts the terminating NUL
    }
    return {};
}

std::optional<std::u16string> TakeEnvironmentVariable(std::u16string_view name) {
    const std::wstring key = win32::Wide(name);
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD needed =
            ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (needed == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        if (needed < value.size()) {
            value.resize(needed);
            ::SetEnvironmentVariableW(key.c_str(), nullptr);
            return win32::FromWide(value);
        }
        value.resize(needed);
    }
    return std::nullopt;
}

} // namespace platform
