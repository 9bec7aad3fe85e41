#pragma once

// What the archive targets share: a folder of their own, removed at exit,
// small limits and no error boxes.
#include "DeploymentSettings.h"
#include "ServiceHooks.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// The target's folder below the temporary one, made at the first call.
inline const QString& FuzzRoot(const char* prefix) {
    static const QString root = [prefix] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + '/' + prefix + "-XXXXXX";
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
        std::atexit([] { QDir(root).removeRecursively(); }) == 0;
    return root;
}

inline void WriteInput(const QString& path, const char* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(data, static_cast<qint64>(size));
}
