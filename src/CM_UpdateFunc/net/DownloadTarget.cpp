#include "DownloadTarget.h"

#include "InstallerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void RemoveLocal(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

void MakeTargetFolder(const QString& localFile) {
    const QString folder = QFileInfo(localFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(folder));
}

QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}
