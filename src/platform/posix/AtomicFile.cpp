/*
 * Reads whole files and replaces them so that a reader finds either the old content or the new,
 * never a part. Both directions first pass the path through WritableTarget, which follows a
 * symbolic link only within its own folder. A replacement is written to a scratch file in the
 * target's folder, synced, and then renamed over the target. The scratch file has no name until
 * its content is complete where the system allows that; elsewhere it is named first, and what a
 * killed process left behind is swept by a later write to the same target.
 */
#include "AtomicFile.h"

#include "PendingFile.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// A write may take fewer bytes than it was given, so the rest is offered again until nothing is
// left.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno; without this the caller would report a stale one.
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Call it right after the failure, before another system call can change errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Appended piece by piece: GCC 12 warns (-Wrestrict) about "." + string.
std::string TempPrefix(const std::filesystem::path& target) {
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

// Gives ".a.txt.4711.3.tmp" for a.txt: the process id lets SweepStaleSiblings see whether the
// writer still runs, and the counter makes each attempt differ.
std::filesystem::path TempName(const std::filesystem::path& target) {
    static unsigned counter = 0;
    std::string name = TempPrefix(target);
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(++counter);
    name += ".tmp";
    std::filesystem::path candidate = target;
    candidate.replace_filename(name);
    return candidate;
}

// Removes the temporary files that a process of ours, killed between naming
// its file and renaming it, left next to target. A file whose process still
// runs is left alone.
void SweepStaleSiblings(const std::filesystem::path& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".tmp"))
            continue;
        // For ".a.txt.4711.3.tmp" this is "4711.3", the process id and the counter.
        const std::string_view middle =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
        const auto dot = middle.find('.');
        pid_t pid = 0;
        unsigned long counter = 0;
        const auto pidText = middle.substr(0, dot);
        const auto counterText = dot == middle.npos ? std::string_view() : middle.substr(dot + 1);
        // Both parts must parse to their last character, so that a similarly named file of another
        // origin is kept. An id of 0 or less would make kill address process groups, and our own
        // id may belong to a write in progress.
        if (dot == middle.npos ||
            std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ptr !=
                pidText.data() + pidText.size() ||
            std::from_chars(counterText.data(), counterText.data() + counterText.size(), counter)
                    .ptr != counterText.data() + counterText.size() ||
            pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; EPERM
        // means that it runs under another user.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(entry.path().c_str());
    }
}

// The file being written: anonymous (it vanishes with the process) until it
// is given a name right before the rename, or named from the start where the
// file system has no anonymous files.
struct Scratch {
    UniqueFd fd;
    bool anonymous = false;
};

std::optional<Scratch> OpenScratch(const std::filesystem::path& target, std::error_code& ec) {
#ifdef O_TMPFILE
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return Scratch{UniqueFd(fd), true};
    // These errors mean that anonymous files are not supported here, and lead to the named way.
    // Others, such as EACCES, would stop a named file too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        ec = LastError();
        return std::nullopt;
    }
#endif
    // Still without a descriptor: NameScratch opens the file when it names it.
    return Scratch{};
}

// Opens a fresh named file next to target; O_EXCL makes the name ours alone.
std::optional<UniqueFd> CreateSibling(const std::filesystem::path& candidate, std::error_code& ec) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return UniqueFd(fd);
    ec = LastError();
    return std::nullopt;
}

// Gives the scratch file a name next to target, for the rename.
std::optional<std::filesystem::path>
NameScratch(Scratch& scratch, const std::filesystem::path& target, std::error_code& ec) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = TempName(target);
        if (!scratch.anonymous) {
            if (auto fd = CreateSibling(candidate, ec)) {
                scratch.fd = std::move(*fd);
                return candidate;
            }
        } else {
            // An anonymous file is linked through its /proc entry, which has to be followed to
            // reach the file itself. linkat never replaces an existing name, so a final rename is
            // still needed.
            const std::string self = "/proc/self/fd/" + std::to_string(scratch.fd.get());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                return candidate;
            ec = LastError();
        }
        // Only a taken name is worth another attempt; after the last one ec still says
        // file_exists.
        if (ec != std::errc::file_exists)
            return std::nullopt;
    }
    return std::nullopt;
}

bool SyncFolder(const std::filesystem::path& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    return dir && ::fsync(dir.get()) == 0;
}

// Compares whole components, so /a/bc is not below /a/b, and a folder is not below itself.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end() && p != path.end();
}

} // namespace

std::optional<std::filesystem::path> WritableTarget(const std::filesystem::path& file,
                                                    std::error_code& reason) {
    struct stat st {};
    // lstat looks at the link itself, where stat would hide that there is one.
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return file;
        reason = LastError();
        return std::nullopt;
    }
    if (S_ISREG(st.st_mode))
        return file;
    if (!S_ISLNK(st.st_mode)) {
        reason = WriteRefusal::NotARegularFile;
        return std::nullopt;
    }
    std::error_code folderError, targetError;
    const std::filesystem::path folder = std::filesystem::canonical(
        file.parent_path().empty() ? "." : file.parent_path(), folderError);
    // Resolves a link whose target does not exist yet, too. In /data, a link to sub/cfg gives
    // /data/sub/cfg and is accepted; one to ../cfg is refused.
    const std::filesystem::path target = std::filesystem::weakly_canonical(file, targetError);
    if (folderError || targetError || !IsBelow(target, folder)) {
        reason = WriteRefusal::LinkLeavesFolder;
        return std::nullopt;
    }
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        reason = WriteRefusal::NotARegularFile;
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    const auto fail = [&file](std::error_code code) {
        throw std::filesystem::filesystem_error("cannot read", file, code);
    };
    std::error_code refusal;
    const auto target = WritableTarget(file, refusal);
    if (!target)
        fail(refusal);
    // The path may have changed since it was checked: O_NOFOLLOW refuses a link put there, and
    // O_NONBLOCK keeps a pipe from blocking the open. The fstat below then judges the file
    // actually opened.
    UniqueFd fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        // A missing file is an ordinary answer, not an error; other failures throw.
        if (errno == ENOENT)
            return std::nullopt;
        fail(LastError());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail(LastError());
    if (!S_ISREG(st.st_mode))
        fail(WriteRefusal::NotARegularFile);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(LastError());
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           std::error_code* reason, FileAccess access) {
    std::error_code ec;
    const auto failed = [&](std::error_code code) {
        if (reason)
            *reason = code;
        return false;
    };
    const auto target = WritableTarget(file, ec);
    if (!target)
        return failed(ec);
    if (!target->has_filename())
        return failed(WriteRefusal::NotARegularFile);

    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    // The rename needs rights to the folder only, so without this test a write-protected file
    // would be replaced.
    if (exists && ::access(target->c_str(), W_OK) != 0)
        return failed(LastError());

    SweepStaleSiblings(*target);
    auto scratch = OpenScratch(*target, ec);
    if (!scratch)
        return failed(ec);
    std::optional<PendingFile> pending;
    if (!scratch->anonymous) {
        const auto named = NameScratch(*scratch, *target, ec);
        if (!named)
            return failed(ec);
        pending.emplace(*named);
    }
    const int fd = scratch->fd.get();
    // Done before any content is written, so that others cannot open the file and read it. An
    // existing 0644 becomes 0600, and 0755 becomes 0700.
    if (access == FileAccess::OwnerOnly) {
        const mode_t kept = exists ? existing.st_mode & 0700 : 0600;
        if (::fchmod(fd, kept) != 0)
            return failed(LastError());
    }
    if (exists) {
        // The mode given to open is cut by the umask, so the old file's mode has to be set
        // explicitly.
        if (access == FileAccess::Shared && ::fchmod(fd, existing.st_mode & 07777) != 0)
            return failed(LastError());
        // Only root can give the file back to its owner; others already own it.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && ::geteuid() == 0)
            return failed(LastError());
    }
    // Synced before the rename; otherwise a crash could leave the target's name on a file whose
    // content never reached the disk.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        return failed(LastError());
    // Named only now that the content is complete, so a process killed earlier leaves nothing in
    // the folder.
    if (scratch->anonymous) {
        const auto named = NameScratch(*scratch, *target, ec);
        if (!named)
            return failed(ec);
        pending.emplace(*named);
    }
    // Closing can still report a failed write; the target is untouched until the rename, so the
    // old file stays.
    if (!scratch->fd.reset())
        return failed(LastError());
    // Both names are in one folder, which lets the system swap the file in a single step.
    if (::rename(pending->path().c_str(), target->c_str()) != 0)
        return failed(LastError());
    pending->committed();
    // The rename itself is durable only once the folder is synced; the file is
    // already whole, so a failure here is not a failed write.
    SyncFolder(target->parent_path());
    return true;
}

} // namespace platform
