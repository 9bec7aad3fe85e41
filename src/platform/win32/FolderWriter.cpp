#include "FolderWriter.h"

#include "UniqueHandle.h"
#include "Utf8.h"
#include "WideText.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

using win32::UniqueHandle;

[[noreturn]] void Fail(const std::string& what, DWORD code = ::GetLastError()) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

std::wstring WidePath(const std::wstring& base, const std::string& relative) {
    std::wstring path = base + L'\\' + win32::Wide(FromUtf8(relative));
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

FILETIME FileTimeOf(const FileMoment& moment) {
    FILETIME t{};
    if (!moment.set) {
        ::GetSystemTimeAsFileTime(&t);
        return t;
    }
    // 100 ns ticks since 1601-01-01.
    const auto ticks = static_cast<ULONGLONG>(moment.seconds * 10000000LL +
                                              moment.nanoseconds / 100 + 116444736000000000LL);
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

void SetMoments(HANDLE handle, const FileMoments& moments) {
    const FILETIME access = FileTimeOf(moments.access);
    const FILETIME modification = FileTimeOf(moments.modification);
    ::SetFileTime(handle, nullptr, &access, &modification);
}

// Makes every missing folder of `path` up to the base; a file in the way
// is replaced.
void MakeFolders(const std::wstring& base, const std::wstring& path) {
    for (std::size_t at = base.size() + 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != L'\\')
            continue;
        const std::wstring part = path.substr(0, at);
        const DWORD attributes = ::GetFileAttributesW(part.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (attributes != INVALID_FILE_ATTRIBUTES && !::DeleteFileW(part.c_str()))
            Fail("Cannot replace " + ToUtf8(win32::FromWide(part)) + " with a folder");
        if (!::CreateDirectoryW(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            Fail("Cannot create folder " + ToUtf8(win32::FromWide(part)));
    }
}

// Removes a file, a link or an empty folder at `path`.
void Clear(const std::wstring& path, const std::string& relative) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                            : ::DeleteFileW(path.c_str());
    if (!ok)
        Fail("Cannot replace " + relative);
}

std::wstring ParentOf(const std::wstring& path) {
    return path.substr(0, path.rfind(L'\\'));
}

} // namespace

struct FolderWriter::Impl {
    std::wstring base;
    UniqueHandle file;
    std::wstring filePath;
    std::int64_t fileEnd = 0;
    std::vector<std::pair<std::wstring, FileMoments>> folderMoments;
};

FolderWriter::FolderWriter(const std::string& base) : impl_(std::make_unique<Impl>()) {
    impl_->base = win32::Wide(FromUtf8(base));
    std::replace(impl_->base.begin(), impl_->base.end(), L'/', L'\\');
    while (impl_->base.size() > 3 && impl_->base.back() == L'\\')
        impl_->base.pop_back();
    const DWORD attributes = ::GetFileAttributesW(impl_->base.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail("Cannot open folder " + base,
             attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY);
}

FolderWriter::~FolderWriter() {
    AbandonFile();
}

void FolderWriter::BeginFile(const std::string& relative, unsigned permissions) {
    AbandonFile();
    const std::wstring path = WidePath(impl_->base, relative);
    MakeFolders(impl_->base, ParentOf(path));
    Clear(path, relative);
    const DWORD attributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    UniqueHandle handle(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (!handle)
        Fail("Cannot create " + relative);
    impl_->file = std::move(handle);
    impl_->filePath = path;
    impl_->fileEnd = 0;
}

void FolderWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(impl_->file.get(), to, nullptr, FILE_BEGIN))
        Fail("Write failed");
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(impl_->file.get(), at, chunk, &written, nullptr) || written == 0)
            Fail("Write failed", written == 0 ? ERROR_WRITE_FAULT : ::GetLastError());
        at += written;
        size -= written;
        offset += written;
    }
    impl_->fileEnd = std::max(impl_->fileEnd, offset);
}

void FolderWriter::FinishFile(std::int64_t size, const FileMoments& moments) {
    if (size > impl_->fileEnd) {
        LARGE_INTEGER to{};
        to.QuadPart = size;
        if (!::SetFilePointerEx(impl_->file.get(), to, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(impl_->file.get()))
            Fail("Write failed");
    }
    SetMoments(impl_->file.get(), moments);
    if (!impl_->file.reset())
        Fail("Write failed");
    impl_->filePath.clear();
}

void FolderWriter::AbandonFile() noexcept {
    if (impl_->filePath.empty())
        return;
    impl_->file.reset();
    ::DeleteFileW(impl_->filePath.c_str());
    impl_->filePath.clear();
}

void FolderWriter::MakeFolder(const std::string& relative, unsigned, const FileMoments& moments) {
    AbandonFile();
    const std::wstring path = WidePath(impl_->base, relative);
    MakeFolders(impl_->base, path);
    impl_->folderMoments.emplace_back(path, moments);
}

void FolderWriter::MakeLink(const std::string& relative, const std::string& target,
                            const FileMoments&) {
    AbandonFile();
    const std::wstring path = WidePath(impl_->base, relative);
    MakeFolders(impl_->base, ParentOf(path));
    Clear(path, relative);
    std::wstring to = win32::Wide(FromUtf8(target));
    std::replace(to.begin(), to.end(), L'/', L'\\');
    const DWORD leadsTo = ::GetFileAttributesW((ParentOf(path) + L'\\' + to).c_str());
    const DWORD kind = leadsTo != INVALID_FILE_ATTRIBUTES && (leadsTo & FILE_ATTRIBUTE_DIRECTORY)
                           ? SYMBOLIC_LINK_FLAG_DIRECTORY
                           : 0;
    if (!::CreateSymbolicLinkW(path.c_str(), to.c_str(), kind))
        Fail("Cannot create link " + relative);
}

void FolderWriter::Close() {
    AbandonFile();
    auto& pending = impl_->folderMoments;
    std::sort(pending.begin(), pending.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [path, moments] : pending) {
        UniqueHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (folder)
            SetMoments(folder.get(), moments);
    }
    pending.clear();
}

} // namespace platform
