#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The mount point that holds folder (symbolic links followed; a folder that
// does not exist yet counts as its nearest existing parent), with a trailing
// separator.
std::filesystem::path MountRootOf(const std::filesystem::path& folder);

// The drive part of a Windows path and a backslash: "D:\" for "D:\apps\setup\",
// "\\server\share\" for "\\server\share\apps\"; "\" for a path with neither.
std::u16string WindowsDriveRoot(std::u16string_view path);

} // namespace platform
