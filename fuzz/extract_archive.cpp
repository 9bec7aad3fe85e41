// Mutated archives unpacked into a fresh folder: whatever the bytes, nothing
// appears beside the destination and no link made there leads out of it.
#include "DeploymentSettings.h"
#include "ExtractArchive.h"
#include "ServiceHooks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString& Root() {
    static const QString root = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/extract-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ServiceHooks().ShowError = [](const QString&) {};
        // Small limits keep one input from writing for long.
        Deployment().MaxUnpackedMegabytes = 64;
        Deployment().MaxEntryMegabytes = 32;
        Deployment().MaxArchiveEntries = 2000;
        return QString::fromLocal8Bit(pattern);
    }();
    // The run ends through exit(); registered after root, this runs before
    // root is destroyed.
    [[maybe_unused]] static const bool removed =
        std::atexit([] { QDir(Root()).removeRecursively(); }) == 0;
    return root;
}

bool StaysInside(const QString& dest) {
    const QString base = QFileInfo(dest).canonicalFilePath() + u'/';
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
    const QString root = Root();
    const QString zip = root + QStringLiteral("/in.zip");
    const QString dest = root + QStringLiteral("/dest/");
    {
        QFile f(zip);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QDir().mkpath(dest);
    ExtractArchive(zip, dest, {}, nullptr);
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("dest"), QStringLiteral("in.zip")})
        __builtin_trap();
    if (!StaysInside(dest))
        __builtin_trap();
    QDir(dest).removeRecursively();
    return 0;
}
