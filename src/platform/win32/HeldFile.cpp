#include "HeldFile.h"

#include <windows.h>

namespace platform {
namespace {

// A lock on one byte far past the end is the holder's token: it keeps no
// one from reading or writing the file's bytes, and a second holder's
// lock fails at once.
bool TakeToken(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &at) != 0;
}

[[noreturn]] void Fail(const std::filesystem::path& path, DWORD error) {
    throw std::filesystem::filesystem_error(
        "cannot hold", path,
        error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
            ? std::make_error_code(std::errc::file_exists)
        : error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION
            ? std::make_error_code(std::errc::device_or_resource_busy)
            : std::error_code(static_cast<int>(error), std::system_category()));
}

} // namespace

HeldFile::HeldFile(const std::filesystem::path& path)
    : path_(path),
      // Others may read and write it (the download opens it again) but
      // never delete it while this handle is open.
      handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE)
        Fail(path, ::GetLastError());
    TakeToken(handle_);
}

HeldFile::HeldFile(const std::filesystem::path& path, Existing)
    : path_(path),
      handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE)
        Fail(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    if (!::GetFileInformationByHandle(handle_, &info))
        error = ::GetLastError();
    else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        error = ERROR_INVALID_PARAMETER;
    else if (!TakeToken(handle_))
        error = ERROR_LOCK_VIOLATION;
    if (error) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        Fail(path, error);
    }
}

HeldFile::~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_);
}

std::error_code HeldFile::RenameTo(const std::filesystem::path& target) {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    std::error_code reason;
    std::filesystem::rename(path_, target, reason);
    if (!reason)
        path_ = target;
    return reason;
}

bool RemoveUnlessHeld(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // A held file was opened without sharing its deletion: this fails.
    return ::DeleteFileW(path.c_str()) != 0;
}

} // namespace platform
