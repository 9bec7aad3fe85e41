/*
 * Builds the installed tree a benchmark compares against, then packs it into what the FTP server
 * hands out. MakeInstallSet reads the sizes and sets the paths, and MakeInstallFiles writes the
 * tree first and zips it last, so the archives hold exactly the reference's bytes. One generator
 * with a fixed seed feeds the random files in turn, so their order decides their content.
 */
#include "InstallFiles.h"

#include "../BenchCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

void WriteRandomFile(QRandomGenerator& random, const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(std::min<qint64>(size, 1 << 20), Qt::Uninitialized);
    // The block only shrinks for the last piece: 2.5 MiB is written as 1, 1 and 0.5 MiB. Size 0
    // leaves an empty file.
    for (qint64 left = size; left > 0; left -= block.size()) {
        block.resize(std::min<qint64>(left, block.size()));
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (out.write(block) != block.size())
            qFatal("cannot write %s", qPrintable(path));
    }
}

void MakeInstallFiles(const QString& reference, const QString& served, int archiveMib, int files) {
    QRandomGenerator random(1);
    // Rounded down: 256 MiB over 30000 files gives 8947 bytes each. `files` must not be 0.
    const qint64 each = (qint64(archiveMib) << 20) / files;
    for (int i = 0; i < files; ++i)
        WriteRandomFile(
            random,
            files == 1
                ? reference + QStringLiteral("/Data/erp.bin")
                : QStringLiteral("%1/Data/dir%2/part%3.bin").arg(reference).arg(i / 100).arg(i),
            each);
    const QString updater = reference + QStringLiteral("/kelo_Update.EXE");
    QFile script(updater);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n") < 0)
        qFatal("cannot write %s", qPrintable(updater));
    // Closed before zip reads it, so the text is on file; the execute bit is also set first, as
    // zip records the mode.
    script.close();
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteRandomFile(random, reference + QStringLiteral("/Modules/common.bin"), 1 << 20);
    WriteRandomFile(random, reference + QStringLiteral("/DelZip190.dll"), 300 << 10);
    QDir().mkpath(served);
    // The library is served on its own and Modules gets its own archive, so both are left out of
    // the product's. The second zip runs inside Modules: its names lack that folder, and it has to
    // be unpacked into it.
    Prepare(QStringLiteral("cd '%1' && cp DelZip190.dll '%2/' && "
                           "zip -q -0 -r '%2/kelo_ERP.Zip' . -x 'Modules/*' DelZip190.dll && "
                           "cd Modules && zip -q -0 -r '%2/kelo_System.Zip' .")
                .arg(reference, served));
}

QString InstallSet::label() const {
    return files == 1 ? QStringLiteral("%1 MiB archive").arg(archiveMib)
                      : QStringLiteral("%1 MiB archive of %2 files").arg(archiveMib).arg(files);
}

InstallSet MakeInstallSet(const QString& root, int argc, char** argv) {
    InstallSet set;
    if (argc > 1)
        set.archiveMib = std::atoi(argv[1]);
    // At least 1, also for text that is no number (atoi gives 0), as the size is divided by it.
    if (argc > 2)
        set.files = std::max(1, std::atoi(argv[2]));
    set.reference = root + QStringLiteral("/reference");
    set.served = root + QStringLiteral("/ftp/") + ServedFolder;
    std::fprintf(stderr, "preparing a %d MiB product archive of %d files...\n", set.archiveMib,
                 set.files);
    MakeInstallFiles(set.reference, set.served, set.archiveMib, set.files);
    return set;
}

} // namespace bench
