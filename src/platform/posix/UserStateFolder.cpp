/*
 * Picks the user's state folder: an absolute $XDG_STATE_HOME, else .local/state under the home,
 * else an empty path.
 */
#include "UserStateFolder.h"

#include "UserFolders.h"

#include <cstdlib>

namespace platform {

std::filesystem::path UserStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state;
    const auto home = HomeFolder();
    return home.empty() ? home : home / ".local" / "state";
}

} // namespace platform
