#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A temporary folder for tests of the platform layer (no Qt here), with
// XDG_CONFIG_HOME pointed into it; both are put back on destruction.
class PlatformTempFolder {
public:
    PlatformTempFolder();
    ~PlatformTempFolder();
    PlatformTempFolder(const PlatformTempFolder&) = delete;
    PlatformTempFolder& operator=(const PlatformTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> oldConfigHome_;
};

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
