/*
 * Turns text into the string values and command lines of a desktop entry, and reads the desktop
 * folder out of the text of user-dirs.dirs. The writing side has two layers: ExecLine quotes the
 * program and its words through QuoteExecArgument, and EscapeValue is then applied to the whole
 * line, so a backslash added by the quoting is itself doubled. The reading side goes line by line,
 * trims, matches the key and hands the rest to ParseFolderValue. An empty path means that no
 * usable folder was found.
 */
#include "DesktopEntry.h"

namespace platform::desktop_entry {

std::string EscapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (const char c = text[i]) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        // Only the first blank needs the escape: " a b" becomes "\sa b".
        case ' ':
            out += i == 0 ? "\\s" : " ";
            break; // a leading blank would be trimmed
        default:
            out += c;
        }
    }
    return out;
}

std::string QuoteExecArgument(std::string_view word) {
    std::string out = "\"";
    for (const char c : word) {
        // These four stay special inside double quotes and take a backslash, while a percent sign
        // is doubled: a$b%c becomes "a\$b%%c", quotes included.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        else if (c == '%')
            out += '%';
        out += c;
    }
    return out + '"';
}

std::string ExecLine(const std::filesystem::path& program, const std::vector<std::string>& words) {
    std::string line = QuoteExecArgument(program.string());
    for (const auto& word : words)
        line += ' ' + QuoteExecArgument(word);
    return line;
}

namespace {

// The value of one XDG_DESKTOP_DIR line: "$HOME/..." or an absolute path in
// double quotes, with backslash escapes.
std::filesystem::path ParseFolderValue(std::string_view value, const std::filesystem::path& home) {
    if (value.empty() || value.front() != '"')
        return {};
    value.remove_prefix(1);
    std::string text;
    bool closed = false;
    for (std::size_t i = 0; i < value.size() && !closed; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            text += value[++i];
        else if (value[i] == '"')
            closed = true;
        else
            text += value[i];
    }
    if (!closed)
        return {};
    constexpr std::string_view homeVariable = "$HOME";
    if (text.starts_with(homeVariable)) {
        // What follows the variable must be nothing or a slash, so "$HOMEX/a" is refused rather
        // than read as a folder in home.
        const std::string_view rest = std::string_view(text).substr(homeVariable.size());
        if (rest.empty() || rest == "/")
            return home;
        if (rest.front() != '/')
            return {};
        // The slash is dropped because joining an absolute path would replace home instead of
        // extending it.
        return home / rest.substr(1);
    }
    if (!text.starts_with('/'))
        return {};
    return text;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::filesystem::path DesktopFromUserDirs(std::string_view userDirsText,
                                          const std::filesystem::path& home) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR";
    std::filesystem::path found;
    while (!userDirsText.empty()) {
        const auto end = userDirsText.find('\n');
        const std::string_view line = Trim(userDirsText.substr(0, end));
        // The line is consumed before any check, so that each continue below still moves on.
        userDirsText =
            end == std::string_view::npos ? std::string_view{} : userDirsText.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        // Requiring the equals sign next rejects longer keys that merely begin with this one.
        const std::string_view rest = Trim(line.substr(key.size()));
        if (!rest.starts_with('='))
            continue;
        // A later line overrides an earlier one, as in the tools that write the file.
        if (auto folder = ParseFolderValue(Trim(rest.substr(1)), home); !folder.empty())
            found = std::move(folder);
    }
    return found;
}

} // namespace platform::desktop_entry
