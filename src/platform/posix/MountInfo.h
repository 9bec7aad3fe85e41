#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The mount point in mountinfo's text (the format of /proc/self/mountinfo)
// that is the longest whole-component prefix of the absolute path folder;
// "/" when none is.
std::filesystem::path LongestMountPoint(std::string_view mountinfo,
                                        const std::filesystem::path& folder);

} // namespace platform
