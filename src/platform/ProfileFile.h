#pragma once

#include "AnsiCodePage.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class ProfileWriteResult {
    Written,
    InvalidEntry, // a name or value that would break the file's lines (see below)
    Unencodable,  // the file's code page has no bytes for a character of the entry
    WriteFailed   // the file could not be read or replaced (folder, permissions, disk)
};

// Sets key=value in section of the profile (INI) file, keeping the rules the
// suite's Windows programs rely on:
// - an existing key (first match in the first matching section) gets its line
//   rewritten in place as key=value, the key spelled as the file spells it;
// - a new key goes right after the section's last entry line (right after its
//   header when it has none), so blank lines and comments that end the section
//   stay below it;
// - a missing section is appended at the end of the file, a missing file created;
// - section and key names match without regard to ASCII letter case;
// - every other byte stays as it was; the lines written end with CR LF;
// - a new file, or one without a byte-order mark, is in ansiCodePage (the
//   system's, CodePage::SystemAnsi, for the suite's files); a file starting
//   with a UTF-16 (LE or BE) or UTF-8 byte-order mark keeps it.
// The file is replaced atomically, so it is never left half written.
// Refused as InvalidEntry: an empty key, a key with '=' or starting with ';'
// or '[', a section with ']', and any line break in section, key or value.
// valuePolicy says what a character of the value that the file's code page
// cannot hold does; names always need every character. WriteFailed puts the
// system's reason into *reason when given; a path that is a link leading out
// of its folder, or not a regular file, is never followed (see WritableTarget).
// (Not "WriteProfileString": windows.h takes that name for a macro.)
ProfileWriteResult WriteProfileEntry(const std::filesystem::path& file, std::u16string_view section,
                                     std::u16string_view key, std::u16string_view value,
                                     const CodePage& ansiCodePage,
                                     Unrepresentable valuePolicy = Unrepresentable::Fail,
                                     std::error_code* reason = nullptr);

} // namespace platform
