/*
 * Works out where install records live, creating the local application data folder if missing;
 * failure gives an empty path.
 */
#include "InstallRecords.h"

#include <shlobj.h>

namespace platform {

std::filesystem::path InstallRecordsFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, true))
        return {};
    return std::filesystem::path(folder) / L"Belmora" / L"installs";
}

} // namespace platform
