#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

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

// The shell's link object could not be made (Windows).
class ShellLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the link as file, replacing an existing one; false when it cannot
// be saved (a missing folder included), with the reason in *reason when
// given. Throws ShellLinkError.
bool SaveShellLink(const ShellLink& link, const std::filesystem::path& file,
                   std::error_code* reason = nullptr);

// The folder part of a file name with its trailing separator (backslash,
// slash or drive colon on Windows, slash here); empty for a bare name.
std::u16string FolderPart(std::u16string_view fileName);

// The user's desktop folder: $XDG_CONFIG_HOME/user-dirs.dirs's
// XDG_DESKTOP_DIR, else $HOME/Desktop; CSIDL_DESKTOPDIRECTORY on Windows.
std::filesystem::path UserDesktopFolder();

// The folder of a shell special folder number (0: the user's desktop),
// made when it is missing, as the shell makes it; empty when there is no
// such folder here.
std::filesystem::path SpecialFolderPath(std::uint16_t csidl);

} // namespace platform
