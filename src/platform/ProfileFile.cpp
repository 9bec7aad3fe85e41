/*
 * Sets one entry in an INI file by editing a list of raw lines. WriteProfileEntry checks the
 * names, reads the file, picks its encoding from the first bytes and cuts the rest into lines that
 * keep their own bytes and endings. ScanForEntry decodes lines just to find where the entry
 * belongs; the new text is encoded, put into the list, and everything is joined behind the
 * byte-order mark and swapped in at once. Each early return comes before that swap, so the old
 * file then stays as it was.
 */
#include "ProfileFile.h"

#include "AnsiCodePage.h"
#include "AsciiCase.h"
#include "AtomicFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {
namespace {

struct FileEncoding {
    std::string_view byteOrderMark;
    CodePage codePage;
    std::size_t unitSize = 1;
    bool bigEndian = false;
};

FileEncoding DetectEncoding(std::string_view bytes, const CodePage& ansiCodePage) {
    if (bytes.starts_with("\xFF\xFE"))
        return {"\xFF\xFE", "UTF-16LE", 2, false};
    if (bytes.starts_with("\xFE\xFF"))
        return {"\xFE\xFF", "UTF-16BE", 2, true};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {"\xEF\xBB\xBF", "UTF-8", 1, false};
    return {"", ansiCodePage, 1, false};
}

// One line of the file as it lies on disk; only the lines this writer
// produces are ever re-encoded.
struct Line {
    std::string content; // without the line end
    std::string ending;  // CR LF, LF, or nothing for an unterminated last line
};

// Compares a whole unit, not a byte: in UTF-16LE the character U+010A is stored as 0A 01 and must
// not pass for a line feed. The caller makes sure that a full unit lies at this offset.
bool IsUnit(std::string_view bytes, std::size_t at, char ascii, const FileEncoding& enc) {
    if (enc.unitSize == 1)
        return bytes[at] == ascii;
    const char high = enc.bigEndian ? bytes[at] : bytes[at + 1];
    const char low = enc.bigEndian ? bytes[at + 1] : bytes[at];
    return high == '\0' && low == ascii;
}

std::vector<Line> SplitLines(std::string_view body, const FileEncoding& enc) {
    std::vector<Line> lines;
    const std::size_t unit = enc.unitSize;
    std::size_t start = 0;
    for (std::size_t at = 0; at + unit <= body.size(); at += unit) {
        if (!IsUnit(body, at, '\n', enc))
            continue;
        std::size_t contentEnd = at;
        // The length test keeps a line feed at the very start from looking before the body. For
        // one-byte text "a\r\nb" the feed is at 2, contentEnd drops to 1, and the line becomes "a"
        // with the ending CR LF.
        if (contentEnd >= start + unit && IsUnit(body, contentEnd - unit, '\r', enc))
            contentEnd -= unit;
        lines.push_back({std::string(body.substr(start, contentEnd - start)),
                         std::string(body.substr(contentEnd, at + unit - contentEnd))});
        start = at + unit;
    }
    // The rest has no line end; an odd last byte of UTF-16 text lands here too, so joining the
    // lines gives back the same bytes.
    if (start < body.size())
        lines.push_back({std::string(body.substr(start)), {}});
    return lines;
}

std::u16string_view Trimmed(std::u16string_view text) {
    // Everything up to the space counts, so tabs and other control characters are stripped as
    // well.
    const auto blank = [](char16_t c) { return c <= u' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return EqualIgnoringAsciiCase(Trimmed(a), Trimmed(b));
}

struct LineMeaning {
    enum Kind { Other, Section, Entry } kind = Other;
    std::u16string name; // section name or key
};

LineMeaning Classify(const Line& line, const FileEncoding& enc) {
    // A line that is not valid in the file's code page keeps its shape (its
    // ASCII structure) but its names never match.
    auto text = DecodeText(line.content, enc.codePage);
    if (!text) {
        text.emplace();
        // In UTF-16 every byte turns into U+FFFD, leaving no bracket or equals sign, so the line
        // counts as Other.
        for (const unsigned char byte : line.content)
            text->push_back(byte < 0x80 && enc.unitSize == 1 ? char16_t(byte) : u'\uFFFD');
    }
    const std::u16string_view trimmed = Trimmed(*text);
    if (trimmed.starts_with(u'[')) {
        const auto close = trimmed.find(u']');
        // A header without its closing bracket takes the rest of the line as its name; for "[Main]
        // x" the bracket is at 5 and four characters are taken.
        return {LineMeaning::Section, std::u16string(trimmed.substr(
                                          1, close == trimmed.npos ? trimmed.npos : close - 1))};
    }
    const auto equals = trimmed.find(u'=');
    if (trimmed.starts_with(u';') || equals == trimmed.npos)
        return {};
    return {LineMeaning::Entry, std::u16string(trimmed.substr(0, equals))};
}

// Rejects text that Classify would read back differently: key "a=b" with value "c" would be
// written as "a=b=c" and found again as key "a".
bool ValidEntry(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    const auto breaksLine = [](std::u16string_view s) {
        return s.find_first_of(u"\r\n") != s.npos;
    };
    const std::u16string_view trimmedKey = Trimmed(key);
    return !trimmedKey.empty() && !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           section.find(u']') == section.npos && key.find(u'=') == key.npos &&
           !trimmedKey.starts_with(u';') && !trimmedKey.starts_with(u'[');
}

// Where key lies in the first section named section.
struct SectionScan {
    std::optional<std::size_t> header;
    std::optional<std::size_t> match;
    std::u16string matchedKey; // the key as the file spells it
    std::optional<std::size_t> lastEntry;
};

SectionScan ScanForEntry(const std::vector<Line>& lines, const FileEncoding& enc,
                         std::u16string_view section, std::u16string_view key) {
    SectionScan scan;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineMeaning meaning = Classify(lines[i], enc);
        if (meaning.kind == LineMeaning::Section) {
            // The next header ends the search, so a second section of the same name is not looked
            // into.
            if (scan.header)
                break;
            if (SameName(meaning.name, section))
                scan.header = i;
        } else if (scan.header && meaning.kind == LineMeaning::Entry) {
            if (SameName(meaning.name, key)) {
                scan.match = i;
                scan.matchedKey = Trimmed(meaning.name);
                break;
            }
            // Remembered as the insertion point in case the key does not turn up.
            scan.lastEntry = i;
        }
    }
    return scan;
}

} // namespace

ProfileWriteResult WriteProfileEntry(const std::filesystem::path& file, std::u16string_view section,
                                     std::u16string_view key, std::u16string_view value,
                                     const CodePage& ansiCodePage, Unrepresentable valuePolicy,
                                     std::error_code* reason) {
    if (!ValidEntry(section, key, value))
        return ProfileWriteResult::InvalidEntry;

    std::optional<std::string> existing;
    try {
        existing = ReadWholeFile(file);
    } catch (const std::filesystem::filesystem_error& e) {
        if (reason)
            *reason = e.code();
        return ProfileWriteResult::WriteFailed;
    }
    const std::string bytes = existing.value_or(std::string());
    const FileEncoding enc = DetectEncoding(bytes, ansiCodePage);
    std::vector<Line> lines =
        SplitLines(std::string_view(bytes).substr(enc.byteOrderMark.size()), enc);

    const auto encode = [&](std::u16string_view text) { return EncodeText(text, enc.codePage); };
    const auto newline = encode(u"\r\n");
    // Only the value goes through valuePolicy; the name is encoded apart from it in entryFor, so a
    // lenient policy cannot alter a key.
    const auto encodedValue = EncodeText(value, enc.codePage, valuePolicy);
    if (!newline || !encodedValue)
        return ProfileWriteResult::Unencodable;
    // A key that is already there keeps the file's spelling of it.
    const auto entryFor = [&](std::u16string_view name) -> std::optional<std::string> {
        const auto encodedName = encode(std::u16string(name) + u'=');
        if (!encodedName)
            return std::nullopt;
        return *encodedName + *encodedValue;
    };

    // Text appended after a last line without a line end must not join it.
    const auto terminate = [&](Line& line) {
        if (line.ending.empty())
            line.ending = *newline;
    };

    const SectionScan scan = ScanForEntry(lines, enc, section, key);
    // matchedKey is already trimmed, so "Name = old" becomes "Name=new" without the blanks around
    // the equals sign.
    const auto entry = entryFor(scan.match ? std::u16string_view(scan.matchedKey) : key);
    if (!entry)
        return ProfileWriteResult::Unencodable;
    if (scan.match) {
        lines[*scan.match] = {*entry, *newline};
    } else if (scan.header) {
        // With the header at 0, entries at 1 and 2 and a blank line at 3, after is 2 and the new
        // line goes in at 3.
        const std::size_t after = scan.lastEntry.value_or(*scan.header);
        terminate(lines[after]);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                     Line{*entry, *newline});
    } else {
        const auto sectionLine = encode(u"[" + std::u16string(section) + u"]");
        if (!sectionLine)
            return ProfileWriteResult::Unencodable;
        if (!lines.empty())
            terminate(lines.back());
        lines.push_back({*sectionLine, *newline});
        lines.push_back({*entry, *newline});
    }

    std::string output(enc.byteOrderMark);
    for (const Line& line : lines)
        output += line.content + line.ending;
    return ReplaceFileAtomically(file, output, reason) ? ProfileWriteResult::Written
                                                       : ProfileWriteResult::WriteFailed;
}

} // namespace platform
