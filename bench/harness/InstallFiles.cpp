#include "InstallFiles.h"

#include "../BenchCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace bench {

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray Random(QRandomGenerator& random, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

} // namespace

void MakeInstallFiles(const QString& reference, const QString& served, int archiveMib, int files) {
    QRandomGenerator random(1);
    const qint64 each = (qint64(archiveMib) << 20) / files;
    for (int i = 0; i < files; ++i)
        Write(files == 1 ? reference + QStringLiteral("/Data/erp.bin")
                         : QStringLiteral("%1/Data/dir%2/part%3.bin")
                               .arg(reference)
                               .arg(i / 100)
                               .arg(i),
              Random(random, each));
    const QString updater = reference + QStringLiteral("/kelo_Update.EXE");
    Write(updater, "#!/bin/sh\n");
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Write(reference + QStringLiteral("/Modules/common.bin"), Random(random, 1 << 20));
    Write(reference + QStringLiteral("/DelZip190.dll"), Random(random, 300 << 10));
    QDir().mkpath(served);
    Prepare(QStringLiteral("cd '%1' && cp DelZip190.dll '%2/' && "
                           "zip -q -0 -r '%2/kelo_ERP.Zip' . -x 'Modules/*' DelZip190.dll && "
                           "cd Modules && zip -q -0 -r '%2/kelo_System.Zip' .")
                .arg(reference, served));
}

} // namespace bench
