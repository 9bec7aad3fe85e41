#pragma once

#include <QString>
#include <QStringList>

// The names of the entries that a zip's directory stores as named pipes.
// libarchive reports such an entry as a regular file (Info-ZIP stored what
// it read from a pipe that way), so only the directory itself tells; a
// hostile archive's pipe would otherwise become an empty file. Names are
// shown as a user may see them. Empty when the directory cannot be read:
// the reader then finds the damage itself.
QStringList NamedPipeEntries(const QString& zipFile, qint64 maxEntries);
