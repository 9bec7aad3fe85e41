#pragma once

#include "ChecksumCheck.h"
#include "ChecksumList.h"

#include <QHash>
#include <QString>
#include <optional>

class PackageFiles;

// The checksum a file of the run is checked against: its entry in the
// source's SHA256SUMS, else its own NAME.sha256. SHA256SUMS is asked for
// once; a source without any checksum costs one refused request, after
// which a file's own checksum file is fetched only where the source says it
// is there (or where checksums are required). Each finding goes to the run
// log, none is shown.
class ChecksumLookup {
public:
    explicit ChecksumLookup(PackageFiles& files) : files_(files) {}

    // None when no checksum lists the file. Throws InstallerError when a
    // checksum file cannot be read.
    std::optional<ExpectedChecksum> For(const QString& name);

    // The message that refuses a file without a checksum (RequireChecksums).
    QString MissingText(const QString& name) const;

private:
    void ReadList();
    std::optional<ExpectedChecksum> OwnFile(const QString& name);

    PackageFiles& files_;
    bool listRead_ = false;
    bool refusalSpent_ = false;
    std::optional<ChecksumList> list_;
    QHash<QString, std::optional<ExpectedChecksum>> found_;
};

// Whether the deployment refuses a file without a checksum.
bool ChecksumsRequired();
