#pragma once

#include <system_error>

namespace platform {

// Whether a write failed because the disk, or the user's quota on it, is
// full: ENOSPC and EDQUOT on POSIX; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
// and ERROR_DISK_QUOTA_EXCEEDED on Windows (and ENOSPC from its C library).
bool IsDiskFull(const std::error_code& code);

} // namespace platform
