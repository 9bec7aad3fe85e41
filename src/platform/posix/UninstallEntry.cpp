// The entry is a small text file beside the registry store, one
// "Name=value" line per value, as the Windows entry's values are named.
#include "UninstallEntry.h"

#include "AtomicFile.h"
#include "InstallRecords.h"
#include "Utf8.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Throws without a records folder, since the bare file name would otherwise land in the working
// folder.
fs::path EntryFile(std::u16string_view key) {
    const fs::path folder = InstallRecordsFolder();
    if (folder.empty())
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "no user folder to keep the uninstall entry in");
    return folder / (ToUtf8(key) + ".uninstall");
}

// Line breaks would end the value early.
std::string Escape(const std::u16string& text) {
    std::string out;
    // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none can look like a backslash or line break.
    for (const char c : ToUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Takes a backslash and the next character as one pair, so a stored \\n gives a backslash and an
// n, not a line break. An unknown pair yields its second character, and a lone backslash at the
// end is kept.
std::u16string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return FromUtf8(out);
}

} // namespace

void WriteUninstallEntry(std::u16string_view key, const UninstallEntry& entry) {
    const fs::path file = EntryFile(key);
    std::error_code reason;
    // The result is not checked here: if the folder is missing, the replacement below fails and
    // supplies the reason that is thrown.
    fs::create_directories(file.parent_path(), reason);
    std::string text;
    text += "DisplayName=" + Escape(entry.DisplayName) + '\n';
    text += "Publisher=" + Escape(entry.Publisher) + '\n';
    text += "InstallLocation=" + Escape(entry.InstallLocation) + '\n';
    text += "UninstallString=" + Escape(entry.UninstallString) + '\n';
    // Written as plain decimal digits without Escape, the form from_chars expects in
    // ReadUninstallEntry.
    text += "EstimatedSize=" + std::to_string(entry.EstimatedSize) + '\n';
    if (!ReplaceFileAtomically(file, text, &reason, FileAccess::OwnerOnly))
        throw std::system_error(reason, "Cannot write the uninstall entry " + file.string());
}

// Gives nullopt when there is no entry or it cannot be read, including when EntryFile throws for
// want of a folder. Lines without an equals sign and unknown names are skipped, so an entry with
// extra lines still loads.
std::optional<UninstallEntry> ReadUninstallEntry(std::u16string_view key) {
    std::optional<std::string> text;
    try {
        text = ReadWholeFile(EntryFile(key));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    // A field with no line keeps its initial value. So does EstimatedSize when its text is not a
    // number, as from_chars leaves the target alone on failure. Of repeated names the last one
    // wins.
    UninstallEntry entry;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a line feed: for "A=1" end is 3, and the limit keeps the removal
        // at 3 instead of 4, past the end of the view.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t eq = line.find('=');
        if (eq == line.npos)
            continue;
        // Only the first equals sign splits, so a command such as tool --mode=x keeps its own.
        const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "DisplayName")
            entry.DisplayName = Unescape(value);
        else if (name == "Publisher")
            entry.Publisher = Unescape(value);
        else if (name == "InstallLocation")
            entry.InstallLocation = Unescape(value);
        else if (name == "UninstallString")
            entry.UninstallString = Unescape(value);
        else if (name == "EstimatedSize")
            std::from_chars(value.data(), value.data() + value.size(), entry.EstimatedSize);
    }
    return entry;
}

bool RemoveUninstallEntry(std::u16string_view key) {
    std::error_code reason;
    // remove returns false without an error when the file does not exist, so removing an absent
    // entry is not a failure.
    const bool removed = fs::remove(EntryFile(key), reason);
    if (reason)
        throw std::system_error(reason, "Cannot remove the uninstall entry");
    return removed;
}

} // namespace platform
