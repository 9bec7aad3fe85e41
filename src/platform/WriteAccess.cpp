/*
 * Climbs from a folder to the nearest one that exists and lets detail::TryWriteIn decide there.
 */
#include "WriteAccess.h"

namespace platform {

namespace detail {
std::error_code TryWriteIn(const std::filesystem::path& folder);
}

std::error_code FolderWriteRefusal(const std::filesystem::path& folder) {
    std::filesystem::path existing = folder.lexically_normal();
    std::error_code ignored;
    while (!std::filesystem::is_directory(existing, ignored)) {
        // Something other than a folder is in the way, so nothing can be made below it.
        if (std::filesystem::exists(existing, ignored))
            return std::make_error_code(std::errc::not_a_directory);
        // Ends the climb at a root, which is its own parent, or at a used-up relative path.
        if (!existing.has_relative_path() || existing.parent_path() == existing)
            return std::make_error_code(std::errc::no_such_file_or_directory);
        existing = existing.parent_path();
    }
    return detail::TryWriteIn(existing);
}

} // namespace platform
