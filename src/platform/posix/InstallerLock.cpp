#include "InstallerLock.h"

#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
    throw std::system_error(code, std::generic_category(), what);
}

// The runtime folder lives as long as the user's session and is the user's
// alone; without one, the folder the run logs go to.
fs::path LockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fs::path(runtime) / "belmora";
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return fs::path(state) / "belmora";
    const fs::path home = HomeFolder();
    if (home.empty())
        Fail("no folder for the installer's lock", ENOENT);
    return home / ".local" / "state" / "belmora";
}

} // namespace

std::unique_ptr<InstallerLock> InstallerLock::TryTake(const std::string& name) {
    const fs::path folder = LockFolder();
    std::error_code made;
    fs::create_directories(folder, made);
    if (made)
        Fail("cannot make " + folder.string(), made.value());
    ::chmod(folder.c_str(), 0700);
    const fs::path file = folder / (name + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("cannot open " + file.string(), errno);
    // A lock of the open file, which the kernel drops with the process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            return nullptr;
        Fail("cannot lock " + file.string(), code);
    }
    return std::unique_ptr<InstallerLock>(new InstallerLock(fd));
}

InstallerLock::~InstallerLock() {
    ::close(fd_);
}

} // namespace platform
