/*
 * Carries out folder and file operations below one base folder that is opened once and kept as a
 * descriptor. Relative paths are resolved against that descriptor, so they still reach the same
 * folder if the base is renamed; Absolute alone builds on the original path text. Most failures
 * are thrown as system_error with the errno value, while expected outcomes such as an existing
 * target come back as results.
 */
#include "StageDisk.h"

#include "FileTimes.h"
#include "UniqueFd.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& what, int code = errno) {
    throw std::system_error(code, std::generic_category(), what);
}

// "." for the base itself.
const char* Name(const std::string& relative) {
    return relative.empty() ? "." : relative.c_str();
}

bool IsEmptyFolder(int base, const std::string& relative) {
    // A symbolic link is not followed here, and a folder that cannot be opened counts as not
    // empty, so KindAt reports it as Folder.
    const int fd = ::openat(base, Name(relative), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns fd and closedir closes it; only on failure must it be closed by
    // hand.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

} // namespace

struct StageDisk::Impl {
    std::string base;
    UniqueFd fd;
};

StageDisk::StageDisk(const std::string& base) : impl_(std::make_unique<Impl>()) {
    impl_->base = base;
    impl_->fd = UniqueFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!impl_->fd)
        Fail("Cannot open folder " + base);
}

StageDisk::~StageDisk() = default;

StageDisk::Kind StageDisk::KindAt(const std::string& relative, bool follow) const {
    struct stat st {};
    // Only ENOENT means missing. Other errors, such as a file where a parent folder should be,
    // give Other.
    if (::fstatat(impl_->fd.get(), Name(relative), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    if (!S_ISDIR(st.st_mode))
        return Kind::Other;
    // EmptyFolder is reported only when links are not followed; with follow set, an empty folder
    // is a plain Folder.
    return !follow && IsEmptyFolder(impl_->fd.get(), relative) ? Kind::EmptyFolder : Kind::Folder;
}

// Returns true for a folder made now and false for one already there, including a link to a
// folder. The mask drops the set-id and sticky bits.
bool StageDisk::MakeFolder(const std::string& relative, unsigned permissions) {
    if (::mkdirat(impl_->fd.get(), relative.c_str(), permissions & 0777) == 0)
        return true;
    // Saved because the fstatat below may overwrite errno before it is reported.
    const int reason = errno;
    struct stat st {};
    if (reason == EEXIST && ::fstatat(impl_->fd.get(), relative.c_str(), &st, 0) == 0 &&
        S_ISDIR(st.st_mode))
        return false;
    Fail("Cannot create folder " + relative, reason);
}

void StageDisk::RemoveFile(const std::string& relative) {
    // A file already gone is as good as removed. With flags 0 a folder is refused and throws.
    if (::unlinkat(impl_->fd.get(), relative.c_str(), 0) != 0 && errno != ENOENT)
        Fail("Cannot replace " + relative);
}

bool StageDisk::MoveIn(const std::string& from, const std::string& to, const std::string& failure) {
    const int base = impl_->fd.get();
#ifdef RENAME_NOREPLACE
    // The kernel checks and renames in one step, so nothing can take the name in between.
    if (::renameat2(base, from.c_str(), base, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // These two mean that the file system or kernel lacks the flag, so the check below takes over;
    // other errors are final.
    if (errno != EINVAL && errno != ENOSYS)
        Fail(failure);
#endif
    // A file system that cannot refuse to replace: asked first.
    struct stat st {};
    // A link at the target counts as taken even if it leads nowhere, since it is not followed.
    if (::fstatat(base, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    Move(from, to, failure);
    return true;
}

void StageDisk::Move(const std::string& from, const std::string& to, const std::string& failure) {
    if (::renameat(impl_->fd.get(), from.c_str(), impl_->fd.get(), to.c_str()) != 0)
        Fail(failure);
}

void StageDisk::Replace(const std::string& from, const std::string& to,
                        const std::string& failure) {
    Move(from, to, failure);
}

void StageDisk::SetFolderMoments(const std::string& relative, const FileMoments& moments) {
    // A time that cannot be set leaves the content whole.
    const FileTimes times(moments);
    ::utimensat(impl_->fd.get(), Name(relative), times.t, AT_SYMLINK_NOFOLLOW);
}

std::filesystem::path StageDisk::Absolute(const std::string& relative) const {
    std::filesystem::path path(impl_->base);
    return relative.empty() ? path : path / relative;
}

} // namespace platform
