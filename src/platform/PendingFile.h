#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace platform {

// A temporary file that is removed unless it has been renamed into place.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~PendingFile() {
        std::error_code ignored;
        if (!committed_)
            std::filesystem::remove(path_, ignored);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void committed() { committed_ = true; }

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

} // namespace platform
