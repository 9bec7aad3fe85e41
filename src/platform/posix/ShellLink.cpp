/*
 * Writes application launchers as desktop entry files and finds the user's desktop folder to put
 * them in. The link's fields become the entry's text, which replaces the target file and is then
 * marked executable. The desktop folder comes from the user's user-dirs.dirs file, or is Desktop
 * under the home folder when that names none.
 */
#include "ShellLink.h"

#include "AtomicFile.h"
#include "CommandLine.h"
#include "DesktopEntry.h"
#include "UserFolders.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Empty when the file is missing or unreadable: the default folder applies then.
std::string ReadUserDirs(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Arguments are split into words first so that ExecLine receives each separately. EscapeValue
// comes last, over the finished command line, because a reader undoes the value escapes before it
// looks at the quoting. The shown name is the file's stem: Editor.desktop gives Editor.
std::string EntryText(const ShellLink& link, const std::filesystem::path& file) {
    using desktop_entry::EscapeValue;
    std::vector<std::string> words;
    for (const auto& word : SplitCommandLine(link.Arguments))
        words.push_back(ToUtf8(word));
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeValue(file.stem().string()) + '\n';
    if (!link.Description.empty())
        text += "Comment=" + EscapeValue(ToUtf8(link.Description)) + '\n';
    text += "Exec=" + EscapeValue(desktop_entry::ExecLine(link.Target, words)) + '\n';
    if (!link.WorkingDir.empty())
        text += "Path=" + EscapeValue(link.WorkingDir.string()) + '\n';
    if (!link.IconLocation.empty())
        text += "Icon=" + EscapeValue(link.IconLocation.string()) + '\n';
    text += "Terminal=false\n";
    return text;
}

} // namespace

std::u16string ShellLinkExtension() {
    return u".desktop";
}

std::filesystem::path UserDesktopFolder() {
    const auto home = HomeFolder();
    const auto configured =
        desktop_entry::DesktopFromUserDirs(ReadUserDirs(ConfigHome() / "user-dirs.dirs"), home);
    return configured.empty() ? home / "Desktop" : configured;
}

std::filesystem::path SpecialFolderPath(std::uint16_t csidl) {
    constexpr std::uint16_t desktop = 0;
    // Without a home folder the fallback would be the relative path Desktop, and it would be
    // created in the working folder.
    if (csidl != desktop || HomeFolder().empty())
        return {};
    // A fresh account has no desktop folder until a desktop session makes it.
    const auto folder = UserDesktopFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool SaveShellLink(const ShellLink& link, const std::filesystem::path& file,
                   std::error_code* reason) {
    // The mode is set after the replacement, since the replacement brings a new file with its own
    // mode. If chmod fails the entry stays in place, though the result is false.
    if (!ReplaceFileAtomically(file, EntryText(link, file), reason))
        return false;
    // Desktops refuse to start entries that are not executable.
    if (::chmod(file.c_str(), 0755) == 0)
        return true;
    if (reason)
        *reason = std::error_code(errno, std::generic_category());
    return false;
}

} // namespace platform
