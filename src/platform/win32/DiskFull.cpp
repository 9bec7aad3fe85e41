/*
 * Tells whether an error code means a full disk or a used-up quota: by Windows error number in the
 * system category, by the portable condition in others.
 */
#include "DiskFull.h"

#include <windows.h>

namespace platform {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's winerror.h lacks.
constexpr int DiskQuotaExceeded = 1295;

} // namespace

bool IsDiskFull(const std::error_code& code) {
    if (code.category() == std::system_category()) {
        switch (code.value()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case DiskQuotaExceeded:
            return true;
        default:
            return false;
        }
    }
    return code == std::errc::no_space_on_device;
}

} // namespace platform
