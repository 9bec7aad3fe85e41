#pragma once

#include "HeldFile.h"

#include <QString>
#include <optional>

// Where a download's bytes land until they are complete: a hidden file
// ".NAME.<8 hex digits>.part" beside its target, held while the download
// runs and renamed to the target's name only once every byte is there, so
// that name never holds a partial file.
class PartFile {
public:
    // Creates a fresh part file of `target`. Throws InstallerError.
    explicit PartFile(const QString& target);
    ~PartFile(); // removed unless committed
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return path_; }
    // Renames it to the target's name. Throws InstallerError.
    void commit();

    // Whether `fileName` (a bare name) is a part file of the target named
    // `targetName`.
    static bool IsPartFileOf(const QString& fileName, const QString& targetName);
    // Removes the part files of `target` that no running download holds:
    // those a killed download left behind.
    static void RemoveStale(const QString& target);

private:
    QString target_;
    QString path_;
    std::optional<platform::HeldFile> held_;
    bool committed_ = false;
};
