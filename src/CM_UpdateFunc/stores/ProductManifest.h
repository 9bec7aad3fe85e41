#pragma once

#include <QList>
#include <QString>
#include <optional>

// What an installation of one product put on the disk, written when its run
// commits and read by repair and uninstall: each file by its folder and its
// name relative to it, with its size and the CRC-32 the archive stored.
struct ManifestFile {
    QString folder;   // absolute, '/' between components, no trailing '/'
    QString relative; // '/' between components
    qint64 size = 0;
    quint32 crc = 0;
    QString Path() const { return folder + u'/' + relative; }
    bool operator==(const ManifestFile&) const = default;
};

struct ProductManifest {
    QString product; // the catalogue's short name: ERP, POS...
    QList<ManifestFile> files;
};

// The file that keeps a product's manifest, in the installer's records
// folder beside the registry store; empty when there is none.
QString ManifestPath(const QString& product);
// Replaces the product's manifest atomically. Throws InstallerError.
void WriteManifest(const ProductManifest& manifest);
// None when the product has no manifest (or it cannot be read).
std::optional<ProductManifest> ReadManifest(const QString& product);
// Removes it; false when there was none.
bool RemoveManifest(const QString& product);
// The manifests of every product installed, but `except`.
QList<ProductManifest> OtherManifests(const QString& except);

// What a file of a manifest is on the disk now.
enum class FileState { Intact, Missing, Changed };
FileState CheckFile(const ManifestFile& file);
