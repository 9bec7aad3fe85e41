#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The names of the entries that a zip's directory stores as named pipes.
// libarchive reports such an entry as a regular file (Info-ZIP stored what
// it read from a pipe that way), so only the directory itself tells; a
// hostile archive's pipe would otherwise become an empty file. Names are
// shown as a user may see them. Empty when the directory cannot be read:
// the reader then finds the damage itself.
QStringList NamedPipeEntries(const QString& zipFile, qint64 maxEntries);

// A regular file a zip's directory lists: its name as the reader gives it
// (UTF-8; names without the UTF-8 flag decoded from CP949), its size and the
// CRC-32 of its content, as the archive stored them.
struct ArchiveFile {
    QByteArray name;
    qint64 size = 0;
    quint32 crc = 0;
};
// Calls `each` for every regular file the directory lists, in its order;
// none when it cannot be read. Reading the directory costs milliseconds,
// not a pass over the data.
void ForEachArchiveFile(const QString& zipFile, qint64 maxEntries,
                        const std::function<void(const ArchiveFile&)>& each);

// How far from its end a zip's end record may lie: the record and the
// longest comment.
inline constexpr qint64 ZipEndSearch = 65535 + 22;

struct ZipDirectorySpan {
    qint64 start;
    qint64 size;
};

// Where the directory of a zip of `fileSize` bytes lies, read from `tail`,
// the file's last bytes (at least ZipEndSearch of them, or the whole file);
// none when they hold no end record.
std::optional<ZipDirectorySpan> ZipDirectorySpanIn(const QByteArray& tail, qint64 fileSize);

// An entry as the directory declares it: name (as stored), unpacked size.
struct ZipEntrySize {
    QString name;
    qint64 size = 0;
    bool folder = false;
};

// The entries of a directory read whole (its bytes from the span's start);
// none when it is damaged or lists more than `maxEntries`.
std::optional<QList<ZipEntrySize>> ZipDirectoryEntries(const QByteArray& directory,
                                                       qint64 maxEntries);
