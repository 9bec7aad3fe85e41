#pragma once

#include <filesystem>

namespace platform {

// The user's home: $HOME, else the account's home from the password database;
// empty only when neither names one.
std::filesystem::path HomeFolder();

// The user's configuration folder: an absolute $XDG_CONFIG_HOME (a relative
// one is not valid and is ignored), else ~/.config; empty without a home.
std::filesystem::path ConfigHome();

} // namespace platform
