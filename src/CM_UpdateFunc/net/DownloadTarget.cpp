/*
 * Readies the place a download lands in, and turns a caught exception into an outcome by
 * rethrowing it to learn its type.
 */
#include "DownloadTarget.h"

#include "InstallerError.h"
#include "ServiceHooks.h"
#include "TransferError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

void RemoveLocal(const QString& path) {
    const QFileInfo info(path);
    // isFile follows links, so a link to a folder or to nothing passes only through isSymLink.
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

void MakeTargetFolder(const QString& localFile) {
    const QString folder = QFileInfo(localFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(folder));
}

QString MessageOf(std::exception_ptr error) {
    return OutcomeOf(std::move(error)).message;
}

DownloadOutcome OutcomeOf(std::exception_ptr error) {
    DownloadOutcome outcome;
    try {
        // Precondition: `error` holds an exception, as rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        outcome.message = ErrorMessage(e);
        outcome.stopped = dynamic_cast<const OperationAborted*>(&e) != nullptr;
        outcome.transient = IsTransient(e);
        outcome.reason = ErrorReason(e);
    } catch (...) {
        // Here transient and stopped stay false, so this counts as a lasting failure.
        outcome.message = QStringLiteral("Unknown error.");
    }
    return outcome;
}
