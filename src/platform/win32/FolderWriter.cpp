/*
 * Writes files, folders and links into a FolderStage. Impl::place asks the stage where an entry
 * goes; one whose folder is not itself staged gets a staged name and is reported with AddItem once
 * it is complete. A file takes BeginFile, any number of Write calls, then FinishFile. One file is
 * open at a time, and starting any other operation, closing or destroying the writer deletes a
 * file that was not finished.
 */
#include "FolderWriter.h"

#include "FileTimes.h"
#include "FolderStageImpl.h"
#include "StageNames.h"
#include "UniqueHandle.h"
#include "Utf8.h"
#include "WideText.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform {
namespace {

using win32::UniqueHandle;

// The default code is read at the point of call, so Fail must directly follow the call that
// failed.
[[noreturn]] void Fail(const std::string& what, DWORD code = ::GetLastError()) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

// Removes a file, a link or an empty folder at `path`.
void Clear(const std::wstring& path, const std::string& relative) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Nothing to remove; if the path is unreadable for another reason, the creation that follows
    // reports it.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A link to a folder carries the directory attribute too, and RemoveDirectoryW removes the
    // link, not what it leads to. A folder with content makes this fail.
    const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                            : ::DeleteFileW(path.c_str());
    if (!ok)
        Fail("Cannot replace " + relative);
}

} // namespace

struct FolderWriter::Impl {
    explicit Impl(FolderStage::Impl& s) : stage(s) {}

    FolderStage::Impl& stage;
    UniqueHandle file;
    // Non-empty exactly while a file is begun and not finished; AbandonFile goes by this.
    std::wstring filePath;
    std::string fileRelative;
    bool fileIsItem = false;
    // One past the furthest byte written so far, whatever the order of the writes.
    std::int64_t fileEnd = 0;

    // Where the entry `relative` is written: its own name inside a staged
    // folder, else a hidden name beside its place.
    std::wstring place(const std::string& relative, bool& isItem) {
        const auto [folderName, leaf] = SplitRelative(relative);
        const std::string folder(folderName);
        const FolderStage::Impl::Folder where = stage.Resolve(folder, 0775);
        // Inside a staged folder the entry belongs to that folder, so it is no item of its own.
        isItem = !where.staged;
        std::string onDisk;
        if (where.staged) {
            onDisk = JoinRelative(where.onDisk, leaf);
        } else {
            if (leaf.size() > LongestStagedLeaf)
                Fail("Cannot create " + relative, ERROR_FILENAME_EXCED_RANGE);
            stage.StagingIn(folder);
            onDisk = JoinRelative(where.onDisk, StagedName(leaf, stage.tag));
        }
        return stage.disk.Absolute(onDisk).native();
    }
};

FolderWriter::FolderWriter(FolderStage& stage) : impl_(std::make_unique<Impl>(*stage.impl_)) {}

FolderWriter::~FolderWriter() {
    AbandonFile();
}

void FolderWriter::BeginFile(const std::string& relative, unsigned permissions) {
    AbandonFile();
    bool isItem = false;
    const std::wstring path = impl_->place(relative, isItem);
    // 0644 has the owner's write bit and gives a normal file, 0444 a read-only one. The attribute
    // does not stop writing through the handle that creates the file.
    const DWORD attributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const auto create = [&] {
        return UniqueHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          attributes, nullptr));
    };
    UniqueHandle handle = create();
    if (!handle &&
        (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
        Clear(path, relative);
        handle = create();
    }
    if (!handle)
        Fail("Cannot create " + relative);
    // Recorded only after the creation succeeded, so a failed BeginFile leaves nothing to abandon.
    impl_->file = std::move(handle);
    impl_->filePath = path;
    impl_->fileRelative = relative;
    impl_->fileIsItem = isItem;
    impl_->fileEnd = 0;
}

void FolderWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(impl_->file.get(), to, nullptr, FILE_BEGIN))
        Fail("Write failed");
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit length, hence pieces of at most 1 GiB.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(impl_->file.get(), at, chunk, &written, nullptr) || written == 0)
            Fail("Write failed", written == 0 ? ERROR_WRITE_FAULT : ::GetLastError());
        at += written;
        size -= written;
        offset += written;
    }
    // Writes may come in any order: 50 bytes at 500 and then 100 at 0 leave fileEnd at 550.
    impl_->fileEnd = std::max(impl_->fileEnd, offset);
}

void FolderWriter::FinishFile(std::int64_t size, const FileMoments& moments) {
    // Extends a file whose tail was never written: with fileEnd 550 and size 1000 the end moves to
    // 1000.
    if (size > impl_->fileEnd) {
        LARGE_INTEGER to{};
        to.QuadPart = size;
        if (!::SetFilePointerEx(impl_->file.get(), to, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(impl_->file.get()))
            Fail("Write failed");
    }
    // Set after the last change to the file, since writing would move the modification time again.
    win32::SetMoments(impl_->file.get(), moments);
    if (!impl_->file.reset())
        Fail("Write failed");
    // From here the file is finished. A throw before this point leaves the path set, so
    // AbandonFile still deletes the file.
    impl_->filePath.clear();
    if (impl_->fileIsItem)
        impl_->stage.AddItem(impl_->fileRelative);
}

void FolderWriter::AbandonFile() noexcept {
    if (impl_->filePath.empty())
        return;
    // The handle was opened without sharing, so the file cannot be deleted until it is closed.
    impl_->file.reset();
    ::DeleteFileW(impl_->filePath.c_str());
    impl_->filePath.clear();
}

void FolderWriter::SetPermissions(const std::string& relative, unsigned permissions, bool folder) {
    AbandonFile();
    // Only a file's write bit means something here: read-only or not.
    if (folder)
        return;
    bool isItem = false;
    const std::wstring path = impl_->place(relative, isItem);
    if (!::SetFileAttributesW(path.c_str(), (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL
                                                                 : FILE_ATTRIBUTE_READONLY))
        Fail("Cannot set the permissions of " + relative);
}

void FolderWriter::MakeFolder(const std::string& relative, unsigned permissions,
                              const FileMoments& moments) {
    AbandonFile();
    // The owner's bits are forced on: 0555 becomes 0755.
    impl_->stage.Resolve(relative, (permissions & 0777) | 0700);
    // The times are left to the stage, because entries added to the folder later would change
    // them.
    impl_->stage.AddMoments(relative, moments);
}

void FolderWriter::MakeLink(const std::string& relative, const std::string& target,
                            const FileMoments&) {
    AbandonFile();
    bool isItem = false;
    const std::wstring path = impl_->place(relative, isItem);
    Clear(path, relative);
    std::wstring to = win32::Wide(FromUtf8(target));
    // Windows does not follow forward slashes in a stored link target: "../lib" is stored as
    // "..\lib".
    std::replace(to.begin(), to.end(), L'/', L'\\');
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    // Windows fixes at creation whether a link leads to a file or a folder, so the target is
    // looked up from the link's own folder. One that does not exist yet gives a file link.
    const DWORD leadsTo = ::GetFileAttributesW((folder + L'\\' + to).c_str());
    const DWORD kind = leadsTo != INVALID_FILE_ATTRIBUTES && (leadsTo & FILE_ATTRIBUTE_DIRECTORY)
                           ? SYMBOLIC_LINK_FLAG_DIRECTORY
                           : 0;
    if (!::CreateSymbolicLinkW(path.c_str(), to.c_str(), kind))
        Fail("Cannot create link " + relative);
    if (isItem)
        impl_->stage.AddItem(relative);
}

// Drops an unfinished file and leaves the stage itself untouched.
void FolderWriter::Close() {
    AbandonFile();
}

} // namespace platform
