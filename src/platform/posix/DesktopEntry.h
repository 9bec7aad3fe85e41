#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The text rules of freedesktop desktop entries, kept apart from the file
// writing so that they can be checked on their own.
namespace platform::desktop_entry {

// A string value with \s \n \t \r \\ escapes.
std::string EscapeValue(std::string_view text);

// One argument of an Exec line, always quoted, so that a launcher hands the
// program exactly this word; "%" is doubled against field codes.
std::string QuoteExecArgument(std::string_view word);

// The Exec value before EscapeValue: the program, then each word.
std::string ExecLine(const std::filesystem::path& program, const std::vector<std::string>& words);

// The desktop folder that $XDG_CONFIG_HOME/user-dirs.dirs names, given that
// file's text; empty when it names none. home expands $HOME.
std::filesystem::path DesktopFromUserDirs(std::string_view userDirsText,
                                          const std::filesystem::path& home);

} // namespace platform::desktop_entry
