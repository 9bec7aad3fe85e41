#pragma once

#include "HeldFile.h"

#include <QString>
#include <optional>

// Where a download's bytes land until they are complete: a hidden file
// ".NAME.<8 hex digits>.part" beside its target, held while the download
// runs and renamed to the target's name only once every byte is there, so
// that name never holds a partial file.
//
// A download cut short may keep its part file for a later one: its tag is
// then the fingerprint of the file's origin (server, path, the server's
// size and modification time) and its own modification time is the
// server's. A later download of the same origin takes it over and asks
// only for the rest; a part kept for another origin (the file changed on
// the server) is never continued, and goes as a leftover.
class PartFile {
public:
    // The file on the server, as it was when the part was kept.
    struct Origin {
        QString server; // "host:port/folder/name"
        qint64 size = -1;
        qint64 modified = -1; // seconds since 1970, UTC
    };

    // Creates a fresh part file of `target`. Throws InstallerError.
    explicit PartFile(const QString& target);
    // Takes over the part kept for `origin` when it is still whole and no
    // other download holds it; else creates a fresh one.
    PartFile(const QString& target, const Origin& origin);
    ~PartFile(); // removed unless committed or kept
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return path_; }
    // The bytes of a part taken over (0 for a fresh one).
    qint64 keptBytes() const { return keptBytes_; }
    // Renames it to the target's name. Throws InstallerError.
    void commit();
    // Leaves it beside the target for a later download of `origin`; false
    // when that cannot be done (it is then removed as usual).
    bool keep(const Origin& origin) noexcept;

    // Whether `fileName` (a bare name) is a part file of the target named
    // `targetName`.
    static bool IsPartFileOf(const QString& fileName, const QString& targetName);
    // Whether some part file of `target` lies there (held or not).
    static bool HasPartFiles(const QString& target);
    // Removes the part files of `target` that no running download holds:
    // those a killed download left behind, and kept ones not taken over.
    static void RemoveStale(const QString& target);

private:
    void create();
    bool adopt(const Origin& origin);

    QString target_;
    QString path_;
    std::optional<platform::HeldFile> held_;
    qint64 keptBytes_ = 0;
    bool committed_ = false;
};
