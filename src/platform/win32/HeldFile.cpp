#include "HeldFile.h"

#include <windows.h>

namespace platform {

HeldFile::HeldFile(const std::filesystem::path& path)
    : path_(path),
      // Others may read and write it (the download opens it again) but
      // never delete it while this handle is open.
      handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        throw std::filesystem::filesystem_error(
            "cannot create", path,
            error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                ? std::make_error_code(std::errc::file_exists)
                : std::error_code(static_cast<int>(error), std::system_category()));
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
