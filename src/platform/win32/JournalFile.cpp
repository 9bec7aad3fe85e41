/*
 * Keeps one journal file open under a handle that shuts out other writers for as long as the
 * object lives. Create makes a new file and throws if it can't, while TakeOver opens an existing
 * one and answers null if it can't. Append and Read share the handle's single file position, so
 * each seeks first. Remove gives up the handle, after which Append, Sync and Read must not be
 * called.
 */
#include "JournalFile.h"

#include "UniqueHandle.h"

namespace platform {
namespace {

using win32::UniqueHandle;

// The default code is fetched as the call is made, before building the exception can change the
// thread's last error.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path,
                       DWORD code = ::GetLastError()) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(code), std::system_category()));
}

// Others may read the file, but neither write nor delete it while it is
// held: a second holder's open, which asks for both, is refused.
constexpr DWORD Access = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD Sharing = FILE_SHARE_READ;

} // namespace

struct JournalFile::Handle {
    UniqueHandle file;
};

JournalFile::JournalFile(std::filesystem::path path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

JournalFile::~JournalFile() = default;

std::unique_ptr<JournalFile> JournalFile::Create(const std::filesystem::path& path) {
    // CREATE_NEW refuses a path that already exists, so a journal left by another run is never
    // emptied or shared here.
    UniqueHandle file(::CreateFileW(path.c_str(), Access, Sharing, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        Fail("cannot create", path);
    return std::unique_ptr<JournalFile>(
        new JournalFile(path, std::make_unique<Handle>(Handle{std::move(file)})));
}

std::unique_ptr<JournalFile> JournalFile::TakeOver(const std::filesystem::path& path) {
    // The flag opens a link itself instead of its target, so the attribute check below sees the
    // link and turns it down.
    UniqueHandle file(::CreateFileW(path.c_str(), Access, Sharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return nullptr;
    return std::unique_ptr<JournalFile>(
        new JournalFile(path, std::make_unique<Handle>(Handle{std::move(file)})));
}

void JournalFile::Append(std::string_view bytes) {
    // Read may have left the position elsewhere, so each append seeks to the end first.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle_->file.get(), end, nullptr, FILE_END))
        Fail("cannot write", path_);
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so larger input goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three writes.
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle_->file.get(), bytes.data(), chunk, &written, nullptr) ||
            written == 0)
            Fail("cannot write", path_, written == 0 ? ERROR_WRITE_FAULT : ::GetLastError());
        // Drops just what was written, so a partial write continues with the rest.
        bytes.remove_prefix(written);
    }
}

void JournalFile::Sync() {
    if (!::FlushFileBuffers(handle_->file.get()))
        Fail("cannot write", path_);
}

std::string JournalFile::Read() const {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle_->file.get(), start, nullptr, FILE_BEGIN))
        Fail("cannot read", path_);
    std::string content;
    char block[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(handle_->file.get(), block, sizeof block, &read, nullptr))
            Fail("cannot read", path_);
        // A successful read of zero bytes is the end of the file.
        if (read == 0)
            return content;
        content.append(block, read);
    }
}

std::error_code JournalFile::Remove() {
    // Deleted when the handle closes, so that no other process can take the
    // file over in between.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // This needs the DELETE right in Access. On failure the handle stays open, so the file is
    // still held and usable.
    if (!::SetFileInformationByHandle(handle_->file.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition))
        return {static_cast<int>(::GetLastError()), std::system_category()};
    handle_->file.reset();
    return {};
}

} // namespace platform
