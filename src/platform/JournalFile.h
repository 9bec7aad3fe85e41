#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The file in which a run writes down its changes before it makes them. The
// run holds it while it lives; a file that no running process holds belongs
// to a run that ended (a crash, a kill, a power cut) and may be taken over by
// the next one, which puts that run's changes back.
class JournalFile {
public:
    // Creates `path`, which must not exist, readable by its owner only, and
    // holds it. Throws std::filesystem::filesystem_error.
    static std::unique_ptr<JournalFile> Create(const std::filesystem::path& path);
    // Holds an existing file that no running process holds; null when one
    // does, or when it is not there.
    static std::unique_ptr<JournalFile> TakeOver(const std::filesystem::path& path);
    ~JournalFile(); // lets go; the file stays
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Adds bytes at the end. Throws std::filesystem::filesystem_error.
    void Append(std::string_view bytes);
    // Waits until what was appended is on the disk. Throws as Append.
    void Sync();
    // The whole content. Throws as Append.
    std::string Read() const;
    // Removes the file, still held; the reason when it could not be.
    std::error_code Remove();
    const std::filesystem::path& path() const { return path_; }

private:
    struct Handle;
    JournalFile(std::filesystem::path path, std::unique_ptr<Handle> handle);
    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
};

} // namespace platform
