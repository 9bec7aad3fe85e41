/*
 * Keeps one text file per product listing its installed files, and checks such entries against the
 * disk. WriteManifest emits a header line, then tab-separated "folder" and "file" lines, where a
 * file belongs to the nearest folder line above it; ReadManifest rebuilds the list from that
 * order. Texts are escaped so that tabs and line feeds can only be separators. The product's name
 * is part of the file name, which is how OtherManifests finds the other products.
 */
#include "ProductManifest.h"

#include "AtomicFile.h"
#include "InstallRecords.h"
#include "InstallerError.h"
#include "Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <string>
#include <zlib.h>

namespace {

// ReadManifest compares the first line with this text exactly, so changing it makes manifests
// already on disk count as absent.
constexpr auto Header = "belmora-manifest 1";
const QString Suffix = QStringLiteral(".manifest");

QString RecordsFolder() {
    const auto folder = platform::InstallRecordsFolder();
    return folder.empty() ? QString() : QString::fromStdString(platform::PathToUtf8(folder));
}

// Tabs and line breaks would break a line.
QString Escaped(QString text) {
    // The backslash goes first: done last, it would double the one in a tab's "\t", which would
    // then read back as a backslash and a 't'.
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// Undoes Escaped in a single pass, because successive replacements would misread an escaped
// backslash followed by 't' as a tab. A lone backslash at the end is kept as it is.
QString Unescaped(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString ManifestPath(const QString& product) {
    const QString folder = RecordsFolder();
    return folder.isEmpty() ? folder : folder + u'/' + product + Suffix;
}

void WriteManifest(const ProductManifest& manifest) {
    const QString path = ManifestPath(manifest.product);
    if (path.isEmpty())
        throw InstallerError(QStringLiteral("no user folder to keep the manifest in"));
    // Built as the bytes written: a product of many files has a manifest of
    // megabytes, which a QString would hold twice over.
    std::string text = std::string(Header) + '\n';
    // 64 bytes per file is only a capacity estimate; longer entries make the string grow.
    text.reserve(text.size() + static_cast<std::size_t>(manifest.files.size()) * 64);
    const auto append = [&text](const QString& field) {
        const QByteArray bytes = Escaped(field).toUtf8();
        text.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    QString folder;
    for (const ManifestFile& file : manifest.files) {
        // Consecutive files of one folder share a folder line. A list that alternates between
        // folders is still written correctly, only with more lines.
        if (file.folder != folder) {
            folder = file.folder;
            text += "folder\t";
            append(folder);
            text += '\n';
        }
        // Large enough: two tabs, up to 20 characters of size, 8 hex digits, the line feed and the
        // terminator make 32. A size of 1024 with CRC 0xAB gives "1024" and "000000ab".
        char figures[48];
        std::snprintf(figures, sizeof figures, "\t%lld\t%08x\n", static_cast<long long>(file.size),
                      static_cast<unsigned>(file.crc));
        text += "file\t";
        append(file.relative);
        text += figures;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::error_code reason;
    if (!platform::ReplaceFileAtomically(platform::PathFromUtf8(path.toStdString()), text, &reason,
                                         platform::FileAccess::OwnerOnly))
        throw InstallerError(QStringLiteral("Cannot write %1: %2")
                                 .arg(path, QString::fromStdString(reason.message())),
                             reason);
}

std::optional<ProductManifest> ReadManifest(const QString& product) {
    QFile file(ManifestPath(product));
    // The file name is empty when there is no records folder.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Splitting before unescaping works because line feeds and tabs inside a field were escaped.
    // SkipEmptyParts drops the empty piece after the last line feed.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines[0] != QLatin1String(Header))
        return std::nullopt;
    ProductManifest manifest{product, {}};
    QString folder;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        bool sized = true, crced = true;
        if (fields.size() == 2 && fields[0] == QStringLiteral("folder")) {
            // Applies to the file lines that follow, until the next folder line.
            folder = Unescaped(fields[1]);
        } else if (fields.size() == 4 && fields[0] == QStringLiteral("file") && !folder.isEmpty()) {
            // The entry is added before its numbers are checked; a bad number discards the whole
            // manifest, so it never reaches the caller.
            manifest.files.push_back({folder, Unescaped(fields[1]), fields[2].toLongLong(&sized),
                                      fields[3].toUInt(&crced, 16)});
            if (!sized || !crced)
                return std::nullopt;
        } else {
            // One unknown line, or a file line before any folder, rejects everything: callers get
            // a complete list or none.
            return std::nullopt;
        }
    }
    return manifest;
}

bool RemoveManifest(const QString& product) {
    const QString path = ManifestPath(product);
    return !path.isEmpty() && QFile::remove(path);
}

QList<ProductManifest> OtherManifests(const QString& except) {
    QList<ProductManifest> manifests;
    const QString folder = RecordsFolder();
    if (folder.isEmpty())
        return manifests;
    for (const QString& name : QDir(folder).entryList({u'*' + Suffix}, QDir::Files)) {
        const QString product = name.chopped(Suffix.size());
        if (product == except)
            continue;
        // A manifest that ReadManifest rejects is left out without an error.
        if (auto manifest = ReadManifest(product))
            manifests.push_back(std::move(*manifest));
    }
    return manifests;
}

FileState CheckFile(const ManifestFile& manifestFile) {
    QFile file(manifestFile.Path());
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return FileState::Missing;
    // Comparing sizes first spares reading the contents when they already differ. A file that
    // exists but cannot be opened counts as Changed, not Missing.
    if (info.size() != manifestFile.size || !file.open(QIODevice::ReadOnly))
        return FileState::Changed;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        // Blocks of 1 MiB keep large files out of memory; the running CRC gives the same value as
        // one pass over the whole file.
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()),
                    static_cast<uInt>(block.size()));
    }
    // uLong can be 64 bits wide, so the CRC is narrowed to the manifest's 32 bits before
    // comparing.
    return static_cast<quint32>(crc) == manifestFile.crc ? FileState::Intact : FileState::Changed;
}
