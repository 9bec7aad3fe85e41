#include "FolderWriter.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

#ifdef O_PATH
// Enough to create and open below a folder, and allowed without read access.
constexpr int FolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opened folders kept for the next entries: archives list a folder's files
// together, so a handful saves nearly every walk from the base.
constexpr std::size_t CachedFolders = 16;

// The last close of a large unlinked file gives its blocks back to the disk:
// about a second for 2 GiB on ext4, too long for the window's thread.
constexpr std::int64_t LargeFile = std::int64_t{16} << 20;

#ifdef O_PATH
// A reference to the file that needs no read access.
constexpr int FileHold = O_PATH | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int FileHold = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
#endif

// Closes `fd` on a thread of its own; here when there is none.
void CloseBeside(UniqueFd fd) noexcept {
    try {
        std::thread([held = std::move(fd)]() mutable { held.reset(); }).detach();
    } catch (...) {
    }
}

[[noreturn]] void Fail(const std::string& what, int code = errno) {
    throw std::system_error(code, std::generic_category(), what);
}

std::pair<std::string_view, std::string_view> Split(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

timespec MomentOf(const FileMoment& moment) {
    if (!moment.set)
        return {0, UTIME_NOW};
    timespec t{};
    t.tv_sec = static_cast<time_t>(moment.seconds);
    t.tv_nsec = moment.nanoseconds;
    return t;
}

struct Times {
    timespec t[2];
    explicit Times(const FileMoments& m) : t{MomentOf(m.access), MomentOf(m.modification)} {}
};

} // namespace

struct FolderWriter::Impl {
    UniqueFd base;
    struct Cached {
        std::string relative;
        UniqueFd fd;
    };
    std::vector<Cached> folders; // the most recently used last
    UniqueFd file;
    int fileFolder = -1;
    std::string fileLeaf;
    std::int64_t fileEnd = 0;
    std::vector<std::pair<std::string, FileMoments>> folderMoments;

    // The folder `relative` (empty: the base), made where missing.
    int folder(std::string_view relative) {
        if (relative.empty())
            return base.get();
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            if (it->relative == relative) {
                if (it != folders.rbegin())
                    std::rotate(it.base() - 1, it.base(), folders.end());
                return folders.back().fd.get();
            }
        const auto [parentName, leaf] = Split(relative);
        const int parent = folder(parentName);
        UniqueFd opened = openFolder(parent, leaf, relative, 0775);
        if (folders.size() >= CachedFolders)
            folders.erase(folders.begin());
        folders.push_back({std::string(relative), std::move(opened)});
        return folders.back().fd.get();
    }

    // Opens (or makes) the folder `leaf` of `parent`; a file or a link to
    // something other than a folder at its place is replaced.
    static UniqueFd openFolder(int parent, std::string_view leafView, std::string_view relative,
                               unsigned mode) {
        const std::string leaf(leafView);
        int reason = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            UniqueFd fd(::openat(parent, leaf.c_str(), FolderOpen));
            if (fd)
                return fd;
            reason = errno;
            if (reason == ENOENT) {
                // Another writer may have made it in between.
                if (::mkdirat(parent, leaf.c_str(), mode) != 0 && errno != EEXIST)
                    Fail("Cannot create folder " + std::string(relative));
            } else if (reason == ENOTDIR) {
                if (::unlinkat(parent, leaf.c_str(), 0) != 0 && errno != ENOENT)
                    Fail("Cannot replace " + std::string(relative) + " with a folder");
            } else {
                break;
            }
        }
        Fail("Cannot open folder " + std::string(relative), reason);
    }

    // Drops the cached folders at or below `relative`, which was replaced.
    void forget(std::string_view relative) {
        std::erase_if(folders, [relative](const Cached& c) {
            return c.relative.size() >= relative.size() &&
                   std::string_view(c.relative).substr(0, relative.size()) == relative &&
                   (c.relative.size() == relative.size() || c.relative[relative.size()] == '/');
        });
    }

    // Clears the place of a new entry: a link or file goes, an empty folder
    // too; a folder with content stays and fails the entry.
    void clear(int parent, const std::string& leaf, const std::string& relative) {
        struct stat st {};
        if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const bool isFolder = S_ISDIR(st.st_mode);
        UniqueFd held;
        if (S_ISREG(st.st_mode) && st.st_size >= LargeFile)
            held = UniqueFd(::openat(parent, leaf.c_str(), FileHold));
        if (::unlinkat(parent, leaf.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            Fail("Cannot replace " + relative);
        if (held)
            CloseBeside(std::move(held));
        if (isFolder)
            forget(relative);
    }
};

FolderWriter::FolderWriter(const std::string& base) : impl_(std::make_unique<Impl>()) {
    impl_->base = UniqueFd(::open(base.c_str(), FolderOpen));
    if (!impl_->base)
        Fail("Cannot open folder " + base);
}

FolderWriter::~FolderWriter() {
    AbandonFile();
}

void FolderWriter::BeginFile(const std::string& relative, unsigned permissions) {
    AbandonFile();
    const auto [folderName, leafView] = Split(relative);
    const int parent = impl_->folder(folderName);
    std::string leaf(leafView);
    // O_EXCL: a link at the file's place is never followed.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const mode_t mode = permissions & 0777;
    UniqueFd fd(::openat(parent, leaf.c_str(), flags, mode));
    if (!fd && errno == EEXIST) {
        impl_->clear(parent, leaf, relative);
        fd = UniqueFd(::openat(parent, leaf.c_str(), flags, mode));
    }
    if (!fd)
        Fail("Cannot create " + relative);
    impl_->file = std::move(fd);
    impl_->fileFolder = parent;
    impl_->fileLeaf = std::move(leaf);
    impl_->fileEnd = 0;
}

void FolderWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(impl_->file.get(), at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("Write failed", n == 0 ? EIO : errno);
        at += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    impl_->fileEnd = std::max(impl_->fileEnd, offset);
}

void FolderWriter::FinishFile(std::int64_t size, const FileMoments& moments) {
    if (size > impl_->fileEnd && ::ftruncate(impl_->file.get(), static_cast<off_t>(size)) != 0)
        Fail("Write failed");
    // A time that cannot be set leaves the content whole.
    const Times times(moments);
    ::futimens(impl_->file.get(), times.t);
    if (!impl_->file.reset())
        Fail("Write failed");
    impl_->fileFolder = -1;
}

void FolderWriter::AbandonFile() noexcept {
    if (impl_->fileFolder < 0)
        return;
    // The name goes first, so that only the blocks remain to be freed.
    ::unlinkat(impl_->fileFolder, impl_->fileLeaf.c_str(), 0);
    if (impl_->fileEnd >= LargeFile)
        CloseBeside(std::move(impl_->file));
    impl_->file.reset();
    impl_->fileFolder = -1;
}

void FolderWriter::MakeFolder(const std::string& relative, unsigned permissions,
                              const FileMoments& moments) {
    AbandonFile();
    const auto [parentName, leaf] = Split(relative);
    const int parent = impl_->folder(parentName);
    // Made here with the entry's own permissions when missing; the cache
    // then holds it for the files that follow.
    {
        const std::string name(leaf);
        if (::mkdirat(parent, name.c_str(), (permissions & 0777) | 0700) != 0 && errno != EEXIST)
            Fail("Cannot create folder " + relative);
    }
    impl_->folder(relative);
    impl_->folderMoments.emplace_back(relative, moments);
}

void FolderWriter::MakeLink(const std::string& relative, const std::string& target,
                            const FileMoments& moments) {
    AbandonFile();
    const auto [folderName, leafView] = Split(relative);
    const int parent = impl_->folder(folderName);
    const std::string leaf(leafView);
    if (::symlinkat(target.c_str(), parent, leaf.c_str()) != 0) {
        if (errno != EEXIST)
            Fail("Cannot create link " + relative);
        impl_->clear(parent, leaf, relative);
        if (::symlinkat(target.c_str(), parent, leaf.c_str()) != 0)
            Fail("Cannot create link " + relative);
    }
    const Times times(moments);
    ::utimensat(parent, leaf.c_str(), times.t, AT_SYMLINK_NOFOLLOW);
}

void FolderWriter::Close() {
    AbandonFile();
    auto& pending = impl_->folderMoments;
    std::sort(pending.begin(), pending.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [relative, moments] : pending) {
        const Times times(moments);
        ::utimensat(impl_->base.get(), relative.c_str(), times.t, AT_SYMLINK_NOFOLLOW);
    }
    pending.clear();
}

} // namespace platform
