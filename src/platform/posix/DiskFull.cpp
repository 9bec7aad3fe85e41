/*
 * Counts an exhausted disk quota as a full disk, like ENOSPC itself.
 */
#include "DiskFull.h"

#include <cerrno>

namespace platform {

bool IsDiskFull(const std::error_code& code) {
    return code == std::errc::no_space_on_device ||
           code == std::error_condition(EDQUOT, std::generic_category());
}

} // namespace platform
