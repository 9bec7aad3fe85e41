// Mutated archives unpacked into a fresh folder: whatever the bytes, nothing
// appears beside the destination and no link made there leads out of it.
#include "ArchiveFuzzing.h"
#include "ExtractArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

bool StaysInside(const QString& dest) {
    // The closing slash matters: without it a link to a neighbour such as "dest2" would pass as
    // lying below "dest".
    const QString base = QFileInfo(dest).canonicalFilePath() + u'/';
    // Without FollowSymlinks the iterator lists links but does not walk through them, so the check
    // itself stays in the folder.
    QDirIterator it(dest, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString target = QFileInfo(info.symLinkTarget()).absoluteFilePath();
        if (!target.startsWith(base))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString root = FuzzRoot("extract-fuzz");
    const QString zip = root + QStringLiteral("/in.zip");
    const QString dest = root + QStringLiteral("/dest/");
    WriteInput(zip, reinterpret_cast<const char*>(data), size);
    QDir().mkpath(dest);
    // The outcome is not looked at, since refusing a broken archive is as good as unpacking it;
    // only what is left on the disk counts.
    ExtractArchive(zip, dest, {}, nullptr);
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // entryList sorts by name, so the order of this list is fixed.
    if (beside != QStringList{QStringLiteral("dest"), QStringLiteral("in.zip")})
        __builtin_trap();
    if (!StaysInside(dest))
        __builtin_trap();
    // The root is shared by all inputs of the process, so the folder is cleared for the next one.
    QDir(dest).removeRecursively();
    return 0;
}
