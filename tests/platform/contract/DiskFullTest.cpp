#include "DiskFull.h"

#include <cerrno>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The codes a full disk gives on this platform, and neighbours that are not
// a full disk: the command line's exit status depends on telling them apart.
TEST(DiskFull, TheSystemsFullDiskErrorsAreFullAndOthersAreNot) {
    const auto system = [](int code) { return std::error_code(code, std::system_category()); };
    const auto generic = [](int code) { return std::error_code(code, std::generic_category()); };
    const struct {
        const char* name;
        std::error_code code;
        bool full;
    } cases[] = {
#ifdef _WIN32
        {"ERROR_DISK_FULL", system(ERROR_DISK_FULL), true},
        {"ERROR_HANDLE_DISK_FULL", system(ERROR_HANDLE_DISK_FULL), true},
        {"ERROR_DISK_QUOTA_EXCEEDED", system(1295), true},
        {"ENOSPC from the C library", generic(ENOSPC), true},
        {"ERROR_ACCESS_DENIED", system(ERROR_ACCESS_DENIED), false},
        {"ERROR_WRITE_PROTECT", system(ERROR_WRITE_PROTECT), false},
        {"ERROR_FILE_TOO_LARGE", system(ERROR_FILE_TOO_LARGE), false},
#else
        {"ENOSPC", generic(ENOSPC), true},      {"ENOSPC as a system error", system(ENOSPC), true},
        {"EDQUOT", generic(EDQUOT), true},      {"EFBIG", generic(EFBIG), false},
        {"EROFS", generic(EROFS), false},       {"EACCES", generic(EACCES), false},
#endif
        {"no error", std::error_code(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::IsDiskFull(c.code), c.full);
    }
}

#ifndef _WIN32
// The error a device that is always full really gives.
TEST(DiskFull, AWriteToAFullDeviceIsAFullDisk) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ssize_t written = ::write(fd, "x", 1);
    const int error = errno;
    ::close(fd);
    ASSERT_LT(written, 0);
    EXPECT_TRUE(platform::IsDiskFull(std::error_code(error, std::generic_category())));
}
#endif

} // namespace
