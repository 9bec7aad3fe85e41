#pragma once

#include <filesystem>

namespace platform {

// The folder that keeps what the installer knows of its installations: the
// product manifests, the journals of runs under way and, on Linux, the
// uninstall entries. Beside the registry store: belmora-installs in the
// user's configuration folder; on Windows Belmora\installs in the local
// application-data folder. Empty when the user has no such folder.
std::filesystem::path InstallRecordsFolder();

} // namespace platform
