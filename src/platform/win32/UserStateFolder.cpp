#include "UserStateFolder.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::filesystem::path UserStateFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        path = folder;
    ::CoTaskMemFree(folder);
    return path;
}

} // namespace platform
