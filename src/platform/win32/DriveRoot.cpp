#include "DriveRoot.h"

namespace platform {

std::filesystem::path MountRootOf(const std::filesystem::path& folder) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(folder, error);
    if (error)
        absolute = folder;
    const std::wstring& native = absolute.native();
    const std::u16string root = WindowsDriveRoot(
        std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
    return std::filesystem::path(std::wstring(root.begin(), root.end()));
}

} // namespace platform
