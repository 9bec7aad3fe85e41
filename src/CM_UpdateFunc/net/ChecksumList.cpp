/*
 * Turns checksum text into pairs of name and digest, and back. Parse brings each line to a plain
 * name and a binary digest and stores them through Set, so the last line for a name wins. Text
 * sorts a copy of the pairs and escapes the names again.
 */
#include "ChecksumList.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::optional<QByteArray> Digest(const QByteArray& hex) {
    if (hex.size() != 64)
        return std::nullopt;
    // Checked digit by digit because fromHex skips characters that are not hex instead of failing.
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(hex);
}

// sha256sum's escapes: "\\" and "\n" (and "\r" since coreutils 9.2).
std::optional<QByteArray> Unescaped(const QByteArray& name) {
    QByteArray plain;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        // A backslash with nothing behind it, or with an unknown letter, spoils the name, and
        // Parse then counts the line as skipped.
        if (++i == name.size())
            return std::nullopt;
        switch (name[i]) {
        case '\\':
            plain += '\\';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

QByteArray Escaped(const QByteArray& name, bool& escaped) {
    QByteArray text;
    for (const char c : name) {
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
            continue;
        }
        // Reached only after an escape, as the default case continues the loop. The flag is never
        // cleared here, so the caller has to start with false.
        escaped = true;
    }
    return text;
}

// A name as listed: "./kelo_ERP.Zip" is the folder's own kelo_ERP.Zip.
QString ListedName(const QByteArray& raw) {
    const QString name = QString::fromUtf8(raw);
    return name.startsWith(QStringLiteral("./")) ? name.mid(2) : name;
}

} // namespace

ChecksumList ChecksumList::Parse(const QByteArray& text) {
    ChecksumList list;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // The mark is removed first, so that the fixed positions below hold for escaped lines too.
        const bool escaped = line.startsWith('\\');
        if (escaped)
            line.remove(0, 1);
        std::optional<QByteArray> digest, name;
        if (line.startsWith("SHA256 (")) {
            // The last ") = " is taken, as a name may contain one. In "SHA256 (a) = " the name
            // starts at 8, close is 9 and the digest starts at 13; close at 8 would be an empty
            // name.
            const qsizetype close = line.lastIndexOf(") = ");
            if (close > 8) {
                digest = Digest(line.mid(close + 4));
                name = line.mid(8, close - 8);
            }
        } else if (line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*')) {
            digest = Digest(line.left(64));
            name = line.mid(66);
        }
        if (name && escaped)
            name = Unescaped(*name);
        if (!digest || !name || name->isEmpty()) {
            ++list.skipped_;
            continue;
        }
        list.Set(ListedName(*name), *digest);
    }
    return list;
}

QByteArray ChecksumList::Find(const QString& name) const {
    QByteArray other;
    int others = 0;
    for (const auto& [listed, digest] : entries_) {
        if (listed == name)
            return digest;
        if (listed.compare(name, Qt::CaseInsensitive) == 0) {
            other = digest;
            ++others;
        }
    }
    // Two spellings that differ only in case are ambiguous: with SETUP.ZIP and Setup.zip listed,
    // setup.zip finds nothing.
    return others == 1 ? other : QByteArray();
}

void ChecksumList::Set(const QString& name, const QByteArray& digest) {
    for (auto& [listed, listedDigest] : entries_)
        if (listed == name) {
            listedDigest = digest;
            return;
        }
    entries_.push_back({name, digest});
}

QByteArray ChecksumList::Text() const {
    auto sorted = entries_;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray text;
    for (const auto& [name, digest] : sorted) {
        bool escaped = false;
        const QByteArray listed = Escaped(name.toUtf8(), escaped);
        // The backslash goes in front of the digest, where Parse looks for it.
        text += (escaped ? "\\" : "") + digest.toHex() + "  " + listed + '\n';
    }
    return text;
}
