#pragma once

#include <QString>
#include <memory>

// The archive component: unpacks a zip archive below a base folder, keeping
// the stored folder names and replacing existing files.
class ArchiveExtractor {
public:
    ArchiveExtractor();
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    QString Password;
    QString ExtrBaseDir;
    QString ZipFileName;
    // Extracts every entry; 0 when it completed without an error. The text of
    // the last error is in LastError().
    int Extract();
    const QString& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Unpacks archivePath into destFolder; false when the archive is missing or
// the extraction failed. The busy cursor shows for the call.
bool ExtractArchive(const QString& archivePath, const QString& destFolder, const QString& password,
                    ArchiveExtractor* component);
