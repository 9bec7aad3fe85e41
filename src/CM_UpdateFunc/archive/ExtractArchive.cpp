/*
 * Runs one archive through the caller's extractor or a temporary one, and turns a missing file, a
 * nonzero result or an exception into false.
 */
#include "ExtractArchive.h"

#include "ServiceHooks.h"

#include <QFileInfo>
#include <memory>

bool ExtractArchive(const QString& archivePath, const QString& destFolder, const QString& password,
                    ArchiveExtractor* component) {
    const BusyCursor busy;
    if (!QFileInfo::exists(archivePath))
        return false;
    try {
        std::unique_ptr<ArchiveExtractor> own;
        ArchiveExtractor& extractor =
            component ? *component : *(own = std::make_unique<ArchiveExtractor>());
        // A component passed in has its own values overwritten here.
        extractor.Password = password;
        extractor.ExtrBaseDir = destFolder;
        extractor.ZipFileName = archivePath;
        return extractor.Extract() == 0;
    } catch (...) {
        return false;
    }
}
