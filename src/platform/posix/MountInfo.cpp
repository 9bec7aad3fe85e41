/*
 * Finds the mount point that holds a folder by scanning mountinfo text. Each line passes through
 * MountPointField and Unescape, IsWithin tests the result against the folder, and the deepest
 * match wins. No file system is touched, so the folder must already be absolute and resolved by
 * the caller.
 */
#include "MountInfo.h"

#include <string>

namespace platform {
namespace {

// Mount points in mountinfo have blanks, tabs, newlines and backslashes as
// three-digit octal escapes.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t k) {
            return k < field.size() && field[k] >= '0' && field[k] <= '7';
        };
        // For example \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal
        // digits after it is kept as it is.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The fifth blank-separated field of a line.
std::string_view MountPointField(std::string_view line) {
    for (int field = 0; field < 4; ++field) {
        const auto blank = line.find(' ');
        // A line that is too short yields an empty field, which the caller skips as not absolute.
        if (blank == std::string_view::npos)
            return {};
        line.remove_prefix(blank + 1);
    }
    return line.substr(0, line.find(' '));
}

// Compares whole components, so /media/ab does not count as within /media/a, as a plain text
// prefix would.
bool IsWithin(const std::filesystem::path& folder, const std::filesystem::path& mountPoint) {
    auto inner = folder.begin();
    for (const auto& part : mountPoint) {
        if (part.empty())
            continue; // the empty name after a trailing separator
        if (inner == folder.end() || *inner != part)
            return false;
        ++inner;
    }
    return true;
}

} // namespace

std::filesystem::path LongestMountPoint(std::string_view mountinfo,
                                        const std::filesystem::path& folder) {
    std::filesystem::path best = "/";
    std::size_t bestDepth = 0;
    while (!mountinfo.empty()) {
        const auto end = mountinfo.find('\n');
        const std::filesystem::path mountPoint =
            Unescape(MountPointField(mountinfo.substr(0, end)));
        mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
        if (!mountPoint.is_absolute() || !IsWithin(folder, mountPoint))
            continue;
        // The root counts as a component: "/" has depth 1 and "/media/usb" depth 3, so the latter
        // wins for /media/usb/x.
        const auto depth =
            static_cast<std::size_t>(std::distance(mountPoint.begin(), mountPoint.end()));
        if (depth >= bestDepth) { // a later mount over the same point hides the earlier
            best = mountPoint;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace platform
