/*
 * Names a folder below the configuration home, or an empty path without one.
 */
#include "InstallRecords.h"

#include "UserFolders.h"

namespace platform {

std::filesystem::path InstallRecordsFolder() {
    const auto config = ConfigHome();
    return config.empty() ? config : config / "belmora-installs";
}

} // namespace platform
