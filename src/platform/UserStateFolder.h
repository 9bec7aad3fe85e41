#pragma once

#include <filesystem>

namespace platform {

// Where a program keeps this user's logs and state on this PC: an absolute
// $XDG_STATE_HOME, else ~/.local/state; on Windows the local application-data
// folder (FOLDERID_LocalAppData), which does not roam with the profile.
// Empty when the system names none.
std::filesystem::path UserStateFolder();

} // namespace platform
