#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// A file this process made and holds while the object lives, so that other
// processes can tell it is still in use; one whose holder has ended (a
// killed download's) is no one's and may be removed by anyone.
class HeldFile {
public:
    // Creates `path`, which must not exist yet, and holds it. Throws
    // std::filesystem::filesystem_error, with EEXIST when the name is taken
    // (also when another process removed the new file before it was held).
    explicit HeldFile(const std::filesystem::path& path);
    // Holds `path`, which must exist as a regular file that no process
    // holds (one a download kept for a later one). Throws
    // std::filesystem::filesystem_error, with EBUSY when another holds it.
    struct Existing {};
    HeldFile(const std::filesystem::path& path, Existing);
    ~HeldFile(); // lets go; the file stays
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Gives the file the name `target`, replacing a file there, and lets go
    // of it, in the order the system needs (Windows renames no file held
    // open). The reason when the rename failed.
    std::error_code RenameTo(const std::filesystem::path& target);

private:
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

// Removes `path` unless some process holds it as a HeldFile; false when it
// is held, is not a regular file, or cannot be removed.
bool RemoveUnlessHeld(const std::filesystem::path& path);

} // namespace platform
