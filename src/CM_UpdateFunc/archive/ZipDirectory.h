#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
// Every regular file the directory lists, in its order; empty when it cannot
// be read. Reading the directory costs milliseconds, not a pass over the data.
QList<ArchiveFile> ArchiveFiles(const QString& zipFile, qint64 maxEntries);
