#pragma once

#include "ZipDirectory.h"

#include <QList>
#include <QString>

// What unpacking takes on the disk of the folder it goes to, and whether the
// disk has it: the extraction checks this before it writes anything, and a
// look before a run asks the same of the archives' directories.

// The bytes that unpacking entries of these sizes into `folder` adds to its
// disk.
qint64 SpaceToUnpack(const QString& folder, const QList<ZipEntrySize>& entries);

// The free space of the disk that holds `folder`, or would hold it (that of
// the nearest folder above it that exists); -1 when the system does not say.
qint64 FreeSpaceFor(const QString& folder);

// "needs N MB in FOLDER, where M MB are free" when the disk has less than
// `needed` bytes free; empty when they fit, or the free space is not known.
QString SpaceShortfall(const QString& folder, qint64 needed);

// Bytes as the messages give them, in whole MB rounded up.
QString Megabytes(qint64 bytes);
