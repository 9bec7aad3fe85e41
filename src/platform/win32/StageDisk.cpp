/*
 * Carries out file operations below one base folder, which must exist when the object is made.
 * Callers name things by UTF-8 paths relative to the base, with '/' between parts, and each
 * operation turns them into full Windows paths through the same helper. MoveIn, Move and Replace
 * differ in what an existing target means: an answer of false, an error, or something to
 * overwrite. Other failures are mostly thrown as system errors; setting folder times is best
 * effort.
 */
#include "StageDisk.h"

#include "FileTimes.h"
#include "UniqueHandle.h"
#include "Utf8.h"
#include "WideText.h"

#include <algorithm>
#include <system_error>

namespace platform {
namespace {

using win32::UniqueHandle;

[[noreturn]] void Fail(const std::string& what, DWORD code = ::GetLastError()) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

// A folder that can't be listed counts as not empty, so KindAt reports it as a plain Folder.
bool IsEmptyFolder(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        const std::wstring_view name = found.cFileName;
        // Listings normally hold "." and ".." even in an empty folder, so these don't count. The
        // first other name ends the search.
        if (name != L"." && name != L"..")
            empty = false;
    } while (empty && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return empty;
}

} // namespace

struct StageDisk::Impl {
    std::wstring base;
    // With base C:\Stage, "bin/app.exe" becomes C:\Stage\bin\app.exe, and an empty path means the
    // base itself. Nothing here resolves or refuses "..", so that is up to the caller.
    std::wstring path(const std::string& relative) const {
        if (relative.empty())
            return base;
        std::wstring full = base + L'\\' + win32::Wide(FromUtf8(relative));
        std::replace(full.begin(), full.end(), L'/', L'\\');
        return full;
    }
};

StageDisk::StageDisk(const std::string& base) : impl_(std::make_unique<Impl>()) {
    impl_->base = win32::Wide(FromUtf8(base));
    std::replace(impl_->base.begin(), impl_->base.end(), L'/', L'\\');
    // Trailing backslashes go, since path() adds its own, but a root keeps its one: "C:\" has
    // three characters and stays, because "C:" would mean the current folder on that drive.
    while (impl_->base.size() > 3 && impl_->base.back() == L'\\')
        impl_->base.pop_back();
    const DWORD attributes = ::GetFileAttributesW(impl_->base.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail("Cannot open folder " + base,
             attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY);
}

StageDisk::~StageDisk() = default;

StageDisk::Kind StageDisk::KindAt(const std::string& relative, bool follow) const {
    const std::wstring path = impl_->path(relative);
    // For a link these are the attributes of the link, not of its target.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only these two errors prove that nothing is there; after others, such as denied access,
        // something may be, so the answer is Other.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing
                                                                              : Kind::Other;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Kind::Other;
    // A link to a folder counts as one only when links are followed.
    if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Kind::Other;
    // Emptiness is looked at only when links are not followed; with follow set, an empty folder is
    // simply Folder.
    return !follow && IsEmptyFolder(path) ? Kind::EmptyFolder : Kind::Folder;
}

// True means the folder was made here, false that it was there already. The second argument has no
// effect on Windows.
bool StageDisk::MakeFolder(const std::string& relative, unsigned) {
    const std::wstring path = impl_->path(relative);
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return true;
    // Saved first, because the attribute query below may change the last error.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A file of the same name gives the same error code, so the attributes decide: only a folder
    // is acceptable, anything else throws.
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    Fail("Cannot create folder " + relative, error);
}

// A file that is already gone counts as removed, but a missing parent folder is a different error
// and throws.
void StageDisk::RemoveFile(const std::string& relative) {
    if (!::DeleteFileW(impl_->path(relative).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        Fail("Cannot replace " + relative);
}

bool StageDisk::MoveIn(const std::string& from, const std::string& to, const std::string& failure) {
    // Without MOVEFILE_REPLACE_EXISTING nothing at `to` is replaced.
    if (::MoveFileExW(impl_->path(from).c_str(), impl_->path(to).c_str(), 0))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    Fail(failure, error);
}

void StageDisk::Move(const std::string& from, const std::string& to, const std::string& failure) {
    // Unlike in MoveIn, an existing target is a failure here. With no flags set, a file can't be
    // moved to another volume either.
    if (!::MoveFileExW(impl_->path(from).c_str(), impl_->path(to).c_str(), 0))
        Fail(failure);
}

void StageDisk::Replace(const std::string& from, const std::string& to,
                        const std::string& failure) {
    if (!::MoveFileExW(impl_->path(from).c_str(), impl_->path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING))
        Fail(failure);
}

void StageDisk::SetFolderMoments(const std::string& relative, const FileMoments& moments) {
    // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS. If it can't be opened,
    // its times are left as they are and nobody is told.
    UniqueHandle folder(::CreateFileW(impl_->path(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder)
        win32::SetMoments(folder.get(), moments);
}

std::filesystem::path StageDisk::Absolute(const std::string& relative) const {
    return std::filesystem::path(impl_->path(relative));
}

} // namespace platform
