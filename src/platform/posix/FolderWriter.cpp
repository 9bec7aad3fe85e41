#include "FolderWriter.h"

#include "FileTimes.h"
#include "FolderStageImpl.h"
#include "StageNames.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// The process's umask, read without changing it where the system tells;
// once, as the file is made afresh at each read.
mode_t ReadUmask() {
    if (UniqueFd status{::open("/proc/self/status", O_RDONLY | O_CLOEXEC)}) {
        char text[4096];
        const ssize_t n = ::read(status.get(), text, sizeof text - 1);
        if (n > 0) {
            text[n] = 0;
            if (const char* at = std::strstr(text, "\nUmask:"))
                return static_cast<mode_t>(std::strtoul(at + 7, nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t CurrentUmask() {
    static const mode_t mask = ReadUmask();
    return mask;
}

} // namespace

struct FolderWriter::Impl {
    explicit Impl(FolderStage::Impl& s) : stage(s) {}

    FolderStage::Impl& stage;
    UniqueFd base;
    struct Cached {
        std::string relative;
        UniqueFd fd;
        bool staged;    // inside a folder staged as a whole
        bool stagingIn; // the journal knows hidden names go in here
    };
    std::vector<Cached> folders; // the most recently used last
    UniqueFd file;
    int fileFolder = -1;
    std::string fileName, fileRelative;
    bool fileIsItem = false;
    std::int64_t fileEnd = 0;

    // The folder `relative` (empty: the base), made or staged where missing.
    Cached& folder(std::string_view relative, unsigned permissions = 0775) {
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            if (it->relative == relative) {
                if (it != folders.rbegin())
                    std::rotate(it.base() - 1, it.base(), folders.end());
                return folders.back();
            }
        const std::string name(relative);
        const FolderStage::Impl::Folder where = stage.Resolve(name, permissions);
        UniqueFd fd(
            ::openat(base.get(), where.onDisk.empty() ? "." : where.onDisk.c_str(), FolderOpen));
        if (!fd)
            Fail("Cannot open folder " + name);
        if (folders.size() >= CachedFolders)
            folders.erase(folders.begin());
        folders.push_back({name, std::move(fd), where.staged, false});
        return folders.back();
    }

    // Where the entry `relative` is written: its own name inside a staged
    // folder, else a hidden name beside its place.
    std::pair<int, std::string> place(const std::string& relative, bool& isItem) {
        const auto [folderName, leaf] = SplitRelative(relative);
        Cached& at = folder(folderName);
        isItem = !at.staged;
        if (at.staged)
            return {at.fd.get(), std::string(leaf)};
        if (leaf.size() > LongestStagedLeaf)
            Fail("Cannot create " + relative, ENAMETOOLONG);
        if (!at.stagingIn) {
            stage.StagingIn(at.relative);
            at.stagingIn = true;
        }
        return {at.fd.get(), StagedName(leaf, stage.tag)};
    }

    // Clears the place of a new entry: a link or file goes, an empty folder
    // too; a folder with content stays and fails the entry.
    void clear(int parent, const std::string& name, const std::string& relative) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (::unlinkat(parent, name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            Fail("Cannot replace " + relative);
        if (isFolder)
            std::erase_if(folders, [&](const Cached& c) { return c.relative == relative; });
    }
};

FolderWriter::FolderWriter(FolderStage& stage) : impl_(std::make_unique<Impl>(*stage.impl_)) {
    const std::string base = impl_->stage.disk.Absolute({}).string();
    impl_->base = UniqueFd(::open(base.c_str(), FolderOpen));
    if (!impl_->base)
        Fail("Cannot open folder " + base);
}

FolderWriter::~FolderWriter() {
    AbandonFile();
}

void FolderWriter::BeginFile(const std::string& relative, unsigned permissions) {
    AbandonFile();
    bool isItem = false;
    auto [parent, name] = impl_->place(relative, isItem);
    // O_EXCL: a link at the file's place is never followed.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const mode_t mode = permissions & 0777;
    UniqueFd fd(::openat(parent, name.c_str(), flags, mode));
    if (!fd && errno == EEXIST) {
        impl_->clear(parent, name, relative);
        fd = UniqueFd(::openat(parent, name.c_str(), flags, mode));
    }
    if (!fd)
        Fail("Cannot create " + relative);
    impl_->file = std::move(fd);
    impl_->fileFolder = parent;
    impl_->fileName = std::move(name);
    impl_->fileRelative = relative;
    impl_->fileIsItem = isItem;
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
    const FileTimes times(moments);
    ::futimens(impl_->file.get(), times.t);
    if (!impl_->file.reset())
        Fail("Write failed");
    impl_->fileFolder = -1;
    if (impl_->fileIsItem)
        impl_->stage.AddItem(impl_->fileRelative);
}

void FolderWriter::AbandonFile() noexcept {
    if (impl_->fileFolder < 0)
        return;
    // The name goes first, so that only the blocks remain to be freed.
    ::unlinkat(impl_->fileFolder, impl_->fileName.c_str(), 0);
    if (impl_->fileEnd >= LargeFile)
        CloseBeside(std::move(impl_->file));
    impl_->file.reset();
    impl_->fileFolder = -1;
}

void FolderWriter::MakeFolder(const std::string& relative, unsigned permissions,
                              const FileMoments& moments) {
    AbandonFile();
    // Made here with the entry's own permissions when missing; the cache
    // then holds it for the files that follow.
    impl_->folder(relative, (permissions & 0777) | 0700);
    impl_->stage.AddMoments(relative, moments);
}

void FolderWriter::MakeLink(const std::string& relative, const std::string& target,
                            const FileMoments& moments) {
    AbandonFile();
    bool isItem = false;
    const auto [parent, name] = impl_->place(relative, isItem);
    if (::symlinkat(target.c_str(), parent, name.c_str()) != 0) {
        if (errno != EEXIST)
            Fail("Cannot create link " + relative);
        impl_->clear(parent, name, relative);
        if (::symlinkat(target.c_str(), parent, name.c_str()) != 0)
            Fail("Cannot create link " + relative);
    }
    const FileTimes times(moments);
    ::utimensat(parent, name.c_str(), times.t, AT_SYMLINK_NOFOLLOW);
    if (isItem)
        impl_->stage.AddItem(relative);
}

void FolderWriter::SetPermissions(const std::string& relative, unsigned permissions, bool folder) {
    AbandonFile();
    const mode_t mask = CurrentUmask();
    if (folder) {
        const FolderStage::Impl::Folder where = impl_->stage.Resolve(relative, 0775);
        if (where.staged && ::fchmodat(impl_->base.get(), where.onDisk.c_str(),
                                       (((permissions & 0777) | 0700) & ~mask), 0) != 0)
            Fail("Cannot set the permissions of " + relative);
        return;
    }
    bool isItem = false;
    const auto [parent, name] = impl_->place(relative, isItem);
    if (::fchmodat(parent, name.c_str(), (permissions & 0777) & ~mask, 0) != 0)
        Fail("Cannot set the permissions of " + relative);
}

void FolderWriter::Close() {
    AbandonFile();
}

} // namespace platform
