#pragma once

#include "ChecksumCheck.h"
#include "DownloadOutcome.h"
#include "PartFile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <exception>

// What every way of fetching a file does with the file it fetches.

// Removes a file, or a symbolic link in its place (also one to a folder);
// anything else stays and the download's rename will fail on it.
void RemoveLocal(const QString& path);

// Makes the folder of `localFile` with every missing parent. Throws
// InstallerError.
void MakeTargetFolder(const QString& localFile);

// The message of a caught error, for the error box.
QString MessageOf(std::exception_ptr error);

// How a fetch that threw `error` ended.
DownloadOutcome OutcomeOf(std::exception_ptr error);

// Fetches `name` into `localFile` as every fetch does: the local file is
// removed, `prepare` runs, the bytes go into a fresh part file beside the
// target through `fetch(partPath, hashed)` (which returns their SHA-256
// when hashed), the sum is checked when `check` expects one, and only then
// does the part take the file's name. On any error no local file remains.
template <typename Prepare, typename Fetch>
DownloadOutcome FetchThroughPartFile(const QString& name, const QString& localFile,
                                     ChecksumCheck* check, Prepare&& prepare, Fetch&& fetch) {
    try {
        RemoveLocal(localFile);
        prepare();
        MakeTargetFolder(localFile);
        // Parts a killed download left would lie there for ever.
        PartFile::RemoveStale(localFile);
        PartFile part(localFile);
        const QByteArray received = fetch(part.path(), check != nullptr);
        if (check) {
            check->received = received;
            // Before the file takes its name, let alone is unpacked or loaded.
            if (check->expected)
                VerifyChecksum(name, received, *check->expected);
        }
        part.commit();
        DownloadOutcome outcome;
        outcome.ok = QFileInfo::exists(localFile);
        return outcome;
    } catch (...) {
        RemoveLocal(localFile);
        return OutcomeOf(std::current_exception());
    }
}
