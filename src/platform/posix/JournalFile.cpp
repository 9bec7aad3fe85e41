/*
 * Keeps an append-only journal in a file whose exclusive flock marks it as in use. Create makes a
 * new file and TakeOver adopts one left without a holder; both go through Hold, so a JournalFile
 * exists only once the lock is won and the name still leads to the locked file. Append, Sync and
 * Read then work on that one descriptor, while Remove goes by the path.
 */
#include "JournalFile.h"

#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int code = errno) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(code, std::generic_category()));
}

// The lock, not the open file, tells a holder apart; and the name must still
// be the file locked (a holder may have removed it in between).
bool Hold(int fd, const std::filesystem::path& path, int how) {
    struct stat held {
    }, named{};
    return ::flock(fd, how) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

struct JournalFile::Handle {
    UniqueFd fd;
};

JournalFile::JournalFile(std::filesystem::path path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

JournalFile::~JournalFile() = default;

// O_EXCL makes an existing file an error, so a journal already there is never reused by accident.
std::unique_ptr<JournalFile> JournalFile::Create(const std::filesystem::path& path) {
    UniqueFd fd(
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        Fail("cannot create", path);
    if (!Hold(fd.get(), path, LOCK_EX))
        Fail("cannot hold", path, errno ? errno : EEXIST);
    return std::unique_ptr<JournalFile>(
        new JournalFile(path, std::make_unique<Handle>(Handle{std::move(fd)})));
}

// Returns null when the file is missing, is not a regular one, is held elsewhere or was replaced
// meanwhile. LOCK_NB makes a held file an immediate refusal instead of a wait.
std::unique_ptr<JournalFile> JournalFile::TakeOver(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !Hold(fd.get(), path, LOCK_EX | LOCK_NB))
        return nullptr;
    return std::unique_ptr<JournalFile>(
        new JournalFile(path, std::make_unique<Handle>(Handle{std::move(fd)})));
}

// One write may take only part of the bytes, so the loop drops what was written and goes on;
// O_APPEND puts each piece at the end. Bytes written before a failure stay in the file.
void JournalFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle_->fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write", path_, n == 0 ? EIO : errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Append alone leaves the bytes in the system's cache; a caller that needs them to survive a power
// loss must call this afterwards.
void JournalFile::Sync() {
    if (::fdatasync(handle_->fd.get()) != 0)
        Fail("cannot write", path_);
}

std::string JournalFile::Read() const {
    std::string content;
    char block[64 * 1024];
    // Reading by explicit offset starts at the beginning whatever was appended before, and leaves
    // the descriptor's own position alone.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(handle_->fd.get(), block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("cannot read", path_);
        if (n == 0)
            return content;
        content.append(block, static_cast<std::size_t>(n));
        at += n;
    }
}

// Only the name goes; the descriptor and its lock stay with this object.
std::error_code JournalFile::Remove() {
    if (::unlink(path_.c_str()) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace platform
