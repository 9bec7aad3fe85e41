#include "WriteAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::detail {

std::error_code TryWriteIn(const std::filesystem::path& folder) {
    // An unnamed file: nothing appears in the folder, even for a moment.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int code = errno;
    // File systems without unnamed files say so in several ways.
    if (code != EOPNOTSUPP && code != EISDIR && code != EINVAL)
        return {code, std::generic_category()};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace platform::detail
