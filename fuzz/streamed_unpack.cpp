// Mutated archives fed to the streamed unpacking in chunks, as a download
// writes them: whatever the bytes, nothing appears beside the destination,
// a stream that is not moved in leaves no staged name, and putting the run
// back leaves the destination empty.
#include "ArchiveFuzzing.h"
#include "InstallJournal.h"
#include "StreamedUnpack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QStringList Below(const QString& folder) {
    QStringList found;
    for (QDirIterator it(folder,
                         QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    return found;
}

} // namespace

// The first byte chooses the size of the chunks; the rest is the archive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + static_cast<std::size_t>(data[0]) * 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    const QString root = FuzzRoot("streamed-fuzz");
    const QString zip = root + QStringLiteral("/in.zip");
    const QString dest = root + QStringLiteral("/dest");
    WriteInput(zip, bytes, length);
    QDir().mkpath(dest);
    platform::InstallJournal journal;
    {
        StreamedUnpack stream(zip, dest, {}, {}, 0, journal);
        stream.Begin(true);
        for (std::size_t at = 0; at < length; at += chunk)
            stream.Take(bytes + at, std::min(chunk, length - at), [] { return false; });
        stream.End(true);
        stream.DownloadCompleted();
        bool moved = false;
        try {
            moved = stream.Commit(nullptr);
        } catch (...) {
        }
        if (!moved && !Below(dest).filter(QStringLiteral(".new")).isEmpty())
            __builtin_trap();
    }
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("dest"), QStringLiteral("in.zip")})
        __builtin_trap();
    journal.RollBack();
    if (!Below(dest).isEmpty())
        __builtin_trap();
    return 0;
}
