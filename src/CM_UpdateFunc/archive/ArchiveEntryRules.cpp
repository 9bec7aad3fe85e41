#include "ArchiveEntryRules.h"

#include <QList>
#include <cctype>

namespace {

bool IsControl(uint c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

bool HasControl(const QByteArray& utf8) {
    for (const uint c : QString::fromUtf8(utf8).toUcs4())
        if (IsControl(c))
            return true;
    return false;
}

// Components without the empty and "." ones; Windows archivers may also
// separate them with backslashes.
QList<QByteArray> Components(const QByteArray& name, bool backslashSeparates) {
    QByteArray unified = name;
    if (backslashSeparates)
        unified.replace('\\', '/');
    QList<QByteArray> parts;
    for (const QByteArray& part : unified.split('/'))
        if (!part.isEmpty() && part != ".")
            parts << part;
    return parts;
}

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
    if (Components(utf8Name, true).contains(QByteArray("..")))
        return {{}, QStringLiteral("path leaves the folder")};
    return {Components(utf8Name, false).join('/'), {}};
}

bool LinkTargetStaysInside(const QByteArray& target) {
    return !target.isEmpty() && !IsAbsolute(target) && !HasControl(target) &&
           !Components(target, true).contains(QByteArray(".."));
}
