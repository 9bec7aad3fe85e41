#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A moment of a file's life; unset means the moment it is written.
struct FileMoment {
    bool set = false;
    std::int64_t seconds = 0; // since 1970-01-01 UTC
    long nanoseconds = 0;
};

struct FileMoments {
    FileMoment access, modification;
};

// Writes files, folders and links below one folder by names relative to it
// (UTF-8, '/' between components, none empty, "." or ".."; the caller checks
// them). Folders on the way are made as needed; a link that was already on
// the way is followed, as a user may keep a folder on another disk. The entry
// itself replaces what was at its place (a file, a link, an empty folder):
// an existing link is removed, never written through.
//
// Failures throw std::system_error, whose what() names the step and the
// system's reason ("Write failed: File too large"). One writer per thread;
// several may work below the same folder at once.
class FolderWriter {
public:
    // Throws when `base`, an existing folder, cannot be opened.
    explicit FolderWriter(const std::string& base);
    ~FolderWriter(); // removes a file begun and not finished
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // Starts a new file with these permission bits (less the umask).
    void BeginFile(const std::string& relative, unsigned permissions);
    // Writes at `offset` of the file begun; a short write is a failure.
    void Write(const void* data, std::size_t size, std::int64_t offset);
    // Extends the file to `size` where its data ended before, sets its
    // moments and closes it.
    void FinishFile(std::int64_t size, const FileMoments& moments);
    // Removes the file begun and not finished; nothing when there is none.
    void AbandonFile() noexcept;

    // A folder, made if missing; its moments are set by Close, once nothing
    // is written into it any more.
    void MakeFolder(const std::string& relative, unsigned permissions, const FileMoments& moments);
    void MakeLink(const std::string& relative, const std::string& target,
                  const FileMoments& moments);

    // Sets the folders' moments, the deepest first.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
