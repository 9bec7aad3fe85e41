/*
 * Works out the user's home and configuration folders from the environment, with the password
 * database as a fallback for the home.
 */
#include "UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::filesystem::path ConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    const auto home = HomeFolder();
    // Joining onto an empty home would give the relative path ".config".
    return home.empty() ? home : home / ".config";
}

} // namespace platform
