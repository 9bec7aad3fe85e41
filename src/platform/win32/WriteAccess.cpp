#include "WriteAccess.h"

#include <string>
#include <windows.h>

namespace platform {

namespace detail {

std::error_code TryWriteIn(const std::filesystem::path& folder) {
    const std::wstring probe =
        (folder / (L".belmora-write-check-" + std::to_wstring(::GetCurrentProcessId()))).wstring();
    // Hidden, never written, and deleted by the system as the handle closes.
    HANDLE file = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {static_cast<int>(::GetLastError()), std::system_category()};
    ::CloseHandle(file);
    return {};
}

} // namespace detail

std::error_code RegistryWriteRefusal(RegistryRoot root, std::u16string_view keyPath) {
    const HKEY hive = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring path(keyPath.begin(), keyPath.end());
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LSTATUS status = ::RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS)
        return {static_cast<int>(status), std::system_category()};
    ::RegCloseKey(key);
    // The run makes the key anyway; the check leaves no new one behind.
    if (disposition == REG_CREATED_NEW_KEY)
        ::RegDeleteKeyW(hive, path.c_str());
    return {};
}

} // namespace platform
