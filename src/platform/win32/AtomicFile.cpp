/*
 * Reads a file whole and replaces a file's content in one step. For a replacement, the bytes go to
 * a fresh file beside the target, are flushed and closed, and only then take the target's name, so
 * a failure while writing leaves the old content alone. Replace returns just a bool;
 * ReplaceFileAtomically clears the thread's last error beforehand and reads it afterwards to give
 * the reason.
 */
#include "AtomicFile.h"

#include "PendingFile.h"
#include "UniqueHandle.h"

#include <string>
#include <system_error>

namespace platform {
namespace {

using win32::UniqueHandle;

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so large content goes out in pieces of at most 1 GiB:
        // 2.5 GiB needs at least three calls.
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // Success with nothing written counts as failure, or the loop might never end.
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Creates a fresh file next to target; CREATE_NEW makes the name ours alone.
std::optional<std::pair<UniqueHandle, std::filesystem::path>>
CreateSibling(const std::filesystem::path& target) {
    // The process id and this counter keep names apart: the first try for Log.txt in process 1234
    // is ".Log.txt.1234.1.tmp". Staying in the target's folder keeps both files on one volume.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target;
        candidate.replace_filename(L"." + target.filename().native() + L"." +
                                   std::to_wstring(::GetCurrentProcessId()) + L"." +
                                   std::to_wstring(++counter) + L".tmp");
        UniqueHandle file(::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            return std::pair{std::move(file), candidate};
        // Only a taken name is worth another attempt; other errors end the search.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    const auto fail = [&file] {
        throw std::filesystem::filesystem_error(
            "cannot read", file,
            std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    };
    UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        // A missing file is an ordinary answer, nullopt; other failures to open throw.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        fail();
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr))
            fail();
        // A read of zero bytes marks the end, so an empty file gives an empty string and not
        // nullopt.
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

namespace {

bool Replace(const std::filesystem::path& given, std::string_view bytes) {
    // ReplaceFileW under Wine refuses a name relative to the current folder
    // (Log.txt is one).
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(given, error);
    if (error || !file.has_filename())
        return false;
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A folder or a read-only file is refused before anything is created.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;

    auto created = CreateSibling(file);
    if (!created)
        return false;
    auto& [handle, tempPath] = *created;
    PendingFile pending(tempPath);
    // The order matters: the data must reach the disk before the rename, and the handle, opened
    // without sharing, must be closed before the file can be moved.
    if (!WriteAll(handle.get(), bytes) || !::FlushFileBuffers(handle.get()) || !handle.reset())
        return false;
    // ReplaceFileW carries the old file's attributes over on Windows, not
    // under Wine: the new file takes them itself.
    if (exists && !::SetFileAttributesW(pending.path().c_str(), attributes))
        return false;
    // ReplaceFileW keeps the old file's security; a new file is simply moved
    // into place.
    const auto moveIntoPlace = [&] {
        return ::MoveFileExW(pending.path().c_str(), file.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    };
    bool replaced = exists ? ::ReplaceFileW(file.c_str(), pending.path().c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                           : moveIntoPlace();
    // Without a backup name this error means the old file is already gone:
    // the new one must still take its place.
    if (!replaced && exists && ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        replaced = moveIntoPlace();
    if (!replaced)
        return false;
    // Reached only once the new file bears the target's name, so there is no temporary file left
    // to clean up.
    pending.committed();
    return true;
}

} // namespace

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           std::error_code* reason, FileAccess) {
    ::SetLastError(ERROR_SUCCESS);
    if (Replace(file, bytes))
        return true;
    if (reason) {
        // A refusal made without a failing system call, such as a read-only target, can leave the
        // error at zero; access denied is reported then.
        const DWORD error = ::GetLastError();
        *reason = std::error_code(static_cast<int>(error ? error : ERROR_ACCESS_DENIED),
                                  std::system_category());
    }
    return false;
}

} // namespace platform
