/*
 * Judges entry names and link targets by their bytes alone, without touching the disk.
 * CheckEntryName tests for control characters, absolute paths and ".." in that order, and the
 * first match gives the refusal; a name that passes is rebuilt from its components.
 * LinkTargetStaysInside applies the same three tests to a link's target.
 */
#include "ArchiveEntryRules.h"

#include <QByteArrayView>
#include <QList>
#include <cctype>

namespace {

bool IsControl(uint c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

bool HasControl(const QByteArray& utf8) {
    // Names are nearly always ASCII: decode only the others.
    bool ascii = true;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return true;
        ascii = ascii && c < 0x80;
    }
    if (ascii)
        return false;
    // Bytes 0x80 to 0x9F also occur inside ordinary UTF-8 letters ("À" is C3 80), so the upper
    // control range can only be told from decoded characters.
    for (const uint c : QString::fromUtf8(utf8).toUcs4())
        if (IsControl(c))
            return true;
    return false;
}

// Calls `each` for every component but the empty and "." ones; Windows
// archivers may also separate them with backslashes. Called once per entry
// of archives of tens of thousands: no copies.
template <typename Each>
void ForEachComponent(QByteArrayView name, bool backslashSeparates, Each each) {
    qsizetype start = 0;
    // Runs one step past the end so that the last component is handed over too: "a//b" yields "a"
    // at 1, nothing at 2 and "b" at 4.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && !(backslashSeparates && name[i] == '\\'))
            continue;
        const QByteArrayView part = name.sliced(start, i - start);
        if (!part.isEmpty() && part != ".")
            each(part);
        start = i + 1;
    }
}

bool LeavesFolder(QByteArrayView name) {
    bool leaves = false;
    ForEachComponent(name, true,
                     [&leaves](QByteArrayView part) { leaves = leaves || part == ".."; });
    return leaves;
}

// A drive letter counts even without a slash after it, so "C:x" is absolute here.
bool IsAbsolute(const QByteArray& name) {
    return name.startsWith('/') || name.startsWith('\\') ||
           (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
            name[1] == ':');
}

} // namespace

EntryName CheckEntryName(const QByteArray& utf8Name) {
    if (HasControl(utf8Name))
        return {{}, QStringLiteral("control character in the name")};
    if (IsAbsolute(utf8Name))
        return {{}, QStringLiteral("absolute path")};
    if (LeavesFolder(utf8Name))
        return {{}, QStringLiteral("path leaves the folder")};
    QByteArray relative;
    relative.reserve(utf8Name.size());
    // Backslashes stay part of a component here, unlike in the ".." test. A name such as "./"
    // leaves the result empty without a refusal.
    ForEachComponent(utf8Name, false, [&relative](QByteArrayView part) {
        if (!relative.isEmpty())
            relative += '/';
        relative += part;
    });
    return {relative, {}};
}

bool LinkTargetStaysInside(const QByteArray& target) {
    return !target.isEmpty() && !IsAbsolute(target) && !HasControl(target) && !LeavesFolder(target);
}
