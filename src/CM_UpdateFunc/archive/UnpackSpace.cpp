/*
 * Sums the sizes that entries declare and compares a need with what the destination's disk has
 * available, wording the shortfall in MB.
 */
#include "UnpackSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

qint64 SpaceToUnpack(const QString&, const QList<ZipEntrySize>& entries) {
    qint64 total = 0;
    for (const ZipEntrySize& entry : entries)
        total += entry.folder ? 0 : entry.size;
    return total;
}

qint64 FreeSpaceFor(const QString& folder) {
    QString existing = QFileInfo(folder).absoluteFilePath();
    // Climbs to the parent until a folder exists. A root is its own parent, so a missing drive
    // ends the climb with -1.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    const QStorageInfo disk(existing);
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

QString SpaceShortfall(const QString& folder, qint64 needed) {
    const qint64 free = FreeSpaceFor(folder);
    if (free < 0 || free >= needed)
        return {};
    return QStringLiteral("needs %1 in %2, where %3 are free")
        .arg(Megabytes(needed), folder, Megabytes(free));
}

QString Megabytes(qint64 bytes) {
    // 1048576 bytes give 1 MB and 1048577 give 2.
    return QStringLiteral("%1 MB").arg((bytes + MiB - 1) / MiB);
}
