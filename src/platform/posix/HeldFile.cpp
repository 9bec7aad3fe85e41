/*
 * Keeps a file marked as in use through an exclusive flock on its open descriptor, held from
 * construction until RenameTo succeeds or the object goes. RemoveUnlessHeld is the counterpart: it
 * deletes a file only after winning the same lock. Both sides check after locking that the path
 * still names the locked file, since it can be removed or replaced between open and flock.
 */
#include "HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Device and inode together identify a file; lstat keeps a link at the path from passing for its
// target.
bool SameFile(int fd, const std::filesystem::path& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

[[noreturn]] void Fail(const std::filesystem::path& path, int code) {
    throw std::filesystem::filesystem_error("cannot create", path,
                                            std::error_code(code, std::generic_category()));
}

} // namespace

HeldFile::HeldFile(const std::filesystem::path& path)
    : path_(path),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (fd_ < 0)
        Fail(path, errno);
    // A lock, not the open file, tells a holder apart: another process may
    // have taken the new file for a stale one and removed it before the lock.
    if (::flock(fd_, LOCK_EX) != 0) {
        const int code = errno;
        ::close(fd_);
        Fail(path, code);
    }
    if (!SameFile(fd_, path)) {
        ::close(fd_);
        Fail(path, EEXIST);
    }
}

// Takes over a file that is already there, without waiting: EBUSY means another holder has it.
// O_NONBLOCK keeps the open from hanging on a pipe, which the regular file check then refuses.
HeldFile::HeldFile(const std::filesystem::path& path, Existing)
    : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0)
        Fail(path, errno);
    struct stat info {};
    int code = 0;
    if (::fstat(fd_, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = EINVAL;
    else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        code = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (!SameFile(fd_, path))
        code = ENOENT;
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (code) {
        ::close(fd_);
        Fail(path, code);
    }
}

HeldFile::~HeldFile() {
    ::close(fd_);
}

// The lock is given up only once the new name is in place; after a failure the file stays held
// under its old path.
std::error_code HeldFile::RenameTo(const std::filesystem::path& target) {
    std::error_code reason;
    std::filesystem::rename(path_, target, reason);
    if (!reason) {
        path_ = target;
        ::flock(fd_, LOCK_UN);
    }
    return reason;
}

bool RemoveUnlessHeld(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Removed while the lock is ours, so no holder can take it in between.
    const bool removed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path) &&
                         ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace platform
