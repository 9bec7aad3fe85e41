#include "DriveRoot.h"

#include "MountInfo.h"

#include <fstream>
#include <sstream>

namespace platform {

std::filesystem::path MountRootOf(const std::filesystem::path& folder) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    if (error)
        resolved = std::filesystem::absolute(folder).lexically_normal();
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream mountinfo;
    mountinfo << in.rdbuf();
    auto root = LongestMountPoint(mountinfo.str(), resolved);
    // The root already ends with its separator; every other mount point gets one.
    return root == "/" ? root : root / "";
}

} // namespace platform
