#include "DriveRoot.h"

#include "WideText.h"

namespace platform {

std::filesystem::path MountRootOf(const std::filesystem::path& folder) {
    // The system's own idea of the full path: std::filesystem's would put a
    // server-and-share path on the current drive.
    const std::wstring& given = folder.native();
    std::wstring full(given.size() + MAX_PATH, L'\0');
    const DWORD length =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length > 0 && length < full.size() ? length : 0);
    const std::u16string root = WindowsDriveRoot(win32::FromWide(full.empty() ? given : full));
    return std::filesystem::path(win32::Wide(root));
}

} // namespace platform
