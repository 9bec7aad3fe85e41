#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// What a link starts and how it shows. The link's display name is its file
// name without the extension.
struct ShellLink {
    std::u16string Arguments; // parameter text, split as the target would split it
    std::u16string Description;
    std::filesystem::path IconLocation;
    std::int32_t IconIndex = 0;
    std::int32_t ShowCommand = 1;
    std::filesystem::path Target;
    std::filesystem::path WorkingDir;
};

// ".desktop" here, ".lnk" where links are shell link files.
std::u16string ShellLinkExtension();

// Writes the link as file, replacing an existing one; false when it cannot
// be saved (a missing folder included).
bool SaveShellLink(const ShellLink& link, const std::filesystem::path& file);

// $XDG_CONFIG_HOME/user-dirs.dirs's XDG_DESKTOP_DIR, else $HOME/Desktop.
std::filesystem::path UserDesktopFolder();

// The folder of a shell special folder number (0: the user's desktop);
// empty when there is no such folder here.
std::filesystem::path SpecialFolderPath(std::uint16_t csidl);

} // namespace platform
