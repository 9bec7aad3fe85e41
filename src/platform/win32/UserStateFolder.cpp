#include "UserStateFolder.h"

#include <shlobj.h>
// After the shell's header, which brings the declarations it needs.
#include <knownfolders.h>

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
