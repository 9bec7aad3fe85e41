/*
 * Works out the expected file by splitting it into lines that remember their own endings, changing
 * or adding one entry and joining the lines again, so that untouched lines come back byte for
 * byte. Section and key names are compared without regard to ASCII case or outer blanks. Entries
 * that must be refused are turned away before the file is looked at, and nothing is kept between
 * calls.
 */
#include "ProfileModel.h"

#include <algorithm>
#include <vector>

namespace {

struct Line {
    std::string text;
    std::string end; // "\r\n", "\n" or "" for a last line without an end
};

// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}; an empty file gives no lines. A '\r' that does not
// stand right before '\n' stays in the text.
std::vector<Line> Lines(const std::string& file) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t lf = file.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back({file.substr(start), ""});
            break;
        }
        std::size_t textEnd = lf;
        // The first test keeps an empty line from looking at the character before its own start.
        if (textEnd > start && file[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back(
            {file.substr(start, textEnd - start), file.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    // Every byte up to the space counts as blank, control characters too. Without the cast, bytes
    // from 0x80 up could be negative and be trimmed as well.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool Same(const std::string& a, const std::string& b) {
    return Lower(Trim(a)) == Lower(Trim(b));
}

// Text after the bracket is ignored, and a missing bracket is allowed: " [ab]x" and "[ab" both
// give "ab".
std::optional<std::string> SectionName(const Line& line) {
    const std::string t = Trim(line.text);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    const std::size_t close = t.find(']');
    return t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// Blanks before '=' stay in the name, so "a = 1" gives "a "; callers trim it.
std::optional<std::string> KeyName(const Line& line) {
    const std::string t = Trim(line.text);
    if (t.empty() || t[0] == ';' || t[0] == '[' || t.find('=') == std::string::npos)
        return std::nullopt;
    return t.substr(0, t.find('='));
}

bool Breaks(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::optional<std::string> ModelProfileWrite(const std::string& file, const std::string& section,
                                             const std::string& key, const std::string& value) {
    const std::string k = Trim(key);
    // Each of these would read back as something else: a '=' would end the key early, a ']' the
    // section name, and a line break would start another line.
    if (k.empty() || key.find('=') != std::string::npos || k[0] == ';' || k[0] == '[' ||
        section.find(']') != std::string::npos || Breaks(section) || Breaks(key) || Breaks(value))
        return std::nullopt;

    std::vector<Line> lines = Lines(file);
    const Line entry{key + "=" + value, "\r\n"};
    const auto header = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
        const auto name = SectionName(l);
        return name && Same(*name, section);
    });
    if (header == lines.end()) {
        // Without this the new header would be joined to the last line.
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = "\r\n";
        lines.push_back({"[" + section + "]", "\r\n"});
        lines.push_back(entry);
    } else {
        // Moves on with each key line passed, so a new entry goes behind the section's last key
        // and before any blank lines or comments that follow it; in a section without keys it goes
        // right below the header.
        auto insertAfter = header;
        bool replaced = false;
        for (auto it = header + 1; it != lines.end() && !SectionName(*it); ++it) {
            const auto name = KeyName(*it);
            if (!name)
                continue;
            if (Same(*name, key)) {
                // Only the value changes: the key keeps the file's spelling.
                *it = Line{Trim(*name) + "=" + value, "\r\n"};
                replaced = true;
                break;
            }
            insertAfter = it;
        }
        if (!replaced) {
            if (insertAfter->end.empty())
                insertAfter->end = "\r\n";
            lines.insert(insertAfter + 1, entry);
        }
    }
    std::string out;
    for (const Line& l : lines)
        out += l.text + l.end;
    return out;
}
