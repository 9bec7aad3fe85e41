#include "AtomicFile.h"

#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// A temporary file that is removed unless it has been renamed into place.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~PendingFile() {
        if (!committed_)
            ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void committed() { committed_ = true; }

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Opens a fresh file next to target; O_EXCL makes the name ours alone.
std::optional<std::pair<UniqueFd, std::filesystem::path>>
CreateSibling(const std::filesystem::path& target) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) on the chain of
        // operator+ that would say the same in Release builds.
        std::string name = ".";
        name += target.filename().string();
        name += '.';
        name += std::to_string(::getpid());
        name += '.';
        name += std::to_string(++counter);
        name += ".tmp";
        std::filesystem::path candidate = target;
        candidate.replace_filename(name);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::pair{UniqueFd(fd), candidate};
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool SyncFolder(const std::filesystem::path& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    return dir && ::fsync(dir.get()) == 0;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    const auto fail = [&file] {
        throw std::filesystem::filesystem_error("cannot read", file,
                                                std::error_code(errno, std::generic_category()));
    };
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        fail();
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail();
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    // Replace what a link points to, not the link.
    struct stat link {};
    std::error_code ec;
    const bool isLink = ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    const std::filesystem::path target = isLink ? std::filesystem::canonical(file, ec) : file;
    if (ec || !target.has_filename())
        return false;

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;

    auto created = CreateSibling(target);
    if (!created)
        return false;
    auto& [fd, tempPath] = *created;
    PendingFile pending(tempPath);
    if (exists) {
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0)
            return false;
        // Only root can give the file back to its owner; others already own it.
        if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 && ::geteuid() == 0)
            return false;
    }
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.reset())
        return false;
    if (::rename(pending.path().c_str(), target.c_str()) != 0)
        return false;
    pending.committed();
    // The rename itself is durable only once the folder is synced; the file is
    // already whole, so a failure here is not a failed write.
    SyncFolder(target.parent_path());
    return true;
}

} // namespace platform
