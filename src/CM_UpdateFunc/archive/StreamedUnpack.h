#pragma once

#include "DownloadTap.h"

#include <QString>
#include <QStringList>
#include <memory>

class RunPacer;
namespace platform {
class InstallJournal;
}

// A zip unpacked on a thread of its own while it downloads: the bytes the
// download writes are read as a stream, and every entry is staged below the
// destination under the same rules and limits as ArchiveExtractor's, its
// CRC-32 computed as it is written. Nothing is moved in before Commit, and
// Commit moves in only when the download completed and the complete file's
// directory agrees with what was staged (names, sizes, CRCs, types and
// times; the permissions come from the directory). Anything else (a stream
// the reader cannot follow, a refused entry, a full disk, a stop) throws the
// stage away, and the file is unpacked as usual.
class StreamedUnpack : public DownloadTap {
public:
    // `zipFile` is the download's target, `baseDir` the destination;
    // `keepFiles` as ArchiveExtractor's; an entry inside one of
    // `otherFolders` (another archive of the run unpacks there) ends the
    // streaming, as does less than `reserve` bytes free on the destination's
    // disk (what the run's downloads still need, so that the streaming never
    // fails one). The stage is recorded in `journal`.
    StreamedUnpack(const QString& zipFile, const QString& baseDir, const QStringList& keepFiles,
                   const QStringList& otherFolders, qint64 reserve,
                   platform::InstallJournal& journal);
    ~StreamedUnpack() override; // stops, and throws away what was not moved in
    StreamedUnpack(const StreamedUnpack&) = delete;
    StreamedUnpack& operator=(const StreamedUnpack&) = delete;

    void Begin(bool fresh) override;
    void Take(const char* data, std::size_t size, const std::function<bool()>& dropped) override;
    void End(bool whole) override;

    // The download completed: the file is whole and matched its checksum.
    void DownloadCompleted();
    // Waits, paced, for the unpacking, checks it against the file's
    // directory and moves it in: true when it did. False when nothing was
    // moved in and nothing is staged any more (why in WhyNot()). A failed
    // move in throws InstallerError, as ArchiveExtractor's does; a stop
    // (from the pacer) is thrown as it comes.
    bool Commit(RunPacer* pacer);
    const QString& WhyNot() const;
    // The streaming of an archive unpacked after this one, thrown away when
    // this one is not moved in: from there the run unpacks every archive
    // from its file, in order, as it would have without streaming.
    void HoldBack(StreamedUnpack& later);
    // Stops the streaming and throws its stage away.
    void Abandon(const QString& why);
    bool MovedIn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
