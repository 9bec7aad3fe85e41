#pragma once

#include "ArchiveExtractor.h"

#include <QString>

// Unpacks archivePath into destFolder; false when the archive is missing or
// the extraction failed. The busy cursor shows for the call.
bool ExtractArchive(const QString& archivePath, const QString& destFolder, const QString& password,
                    ArchiveExtractor* component);
