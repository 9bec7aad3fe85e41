#include "ShellLink.h"

#include "CommandLine.h"
#include "DesktopEntry.h"
#include "UniqueFd.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::filesystem::path ConfigHome(const std::filesystem::path& home) {
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    return home / ".config";
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string name) : name_(std::move(name)) {}
    ~TemporaryName() {
        if (!kept_)
            ::unlink(name_.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    const std::string& name() const { return name_; }
    void keep() { kept_ = true; }

private:
    std::string name_;
    bool kept_ = false;
};

} // namespace

std::u16string ShellLinkExtension() {
    return u".desktop";
}

std::filesystem::path UserDesktopFolder() {
    const auto home = HomeFolder();
    const auto configured = desktop_entry::DesktopFromUserDirs(
        ReadWholeFile(ConfigHome(home) / "user-dirs.dirs"), home);
    return configured.empty() ? home / "Desktop" : configured;
}

std::filesystem::path SpecialFolderPath(std::uint16_t csidl) {
    constexpr std::uint16_t desktop = 0;
    return csidl == desktop ? UserDesktopFolder() : std::filesystem::path{};
}

bool SaveShellLink(const ShellLink& link, const std::filesystem::path& file) {
    const std::string text = EntryText(link, file);
    // Written beside the link and renamed over it, so that a desktop never
    // shows a half-written entry.
    std::string pattern =
        (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkstemp(pattern.data()));
    if (!fd)
        return false;
    TemporaryName temporary(pattern);
    // Desktops refuse to start entries that are not executable.
    if (::fchmod(fd.get(), 0755) != 0 || !WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0 ||
        !fd.reset())
        return false;
    if (::rename(temporary.name().c_str(), file.c_str()) != 0)
        return false;
    temporary.keep();
    return true;
}

} // namespace platform
