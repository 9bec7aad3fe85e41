#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// SHA-256 checksums in the format sha256sum writes and checks: "HEX  NAME"
// (or "HEX *NAME"), a name holding a backslash or a line break escaped
// behind a leading "\", and the tagged form "SHA256 (NAME) = HEX".
class ChecksumList {
public:
    // Lines that are not checksums (blank ones aside) are skipped and counted.
    static ChecksumList Parse(const QByteArray& text);

    // The digest (32 bytes) listed for `name`, spelt exactly, else the one
    // entry that differs from it in letter case only (as Windows compares
    // names); empty when there is none.
    QByteArray Find(const QString& name) const;
    // Lists `digest` (32 bytes) for `name`, in place of an earlier entry.
    void Set(const QString& name, const QByteArray& digest);
    // As sha256sum writes it, by name: what "sha256sum -c" checks.
    QByteArray Text() const;

    qsizetype Size() const { return entries_.size(); }
    int Skipped() const { return skipped_; }

private:
    QList<std::pair<QString, QByteArray>> entries_;
    int skipped_ = 0;
};

// The checksum list a folder holds for all its files.
inline const QString ChecksumListName = QStringLiteral("SHA256SUMS");
// The checksum file beside one file: "NAME.sha256".
inline QString ChecksumFileName(const QString& name) {
    return name + QStringLiteral(".sha256");
}
