/*
 * Unpacks a zip on a worker thread while it is still being downloaded, and checks the staged
 * result against the finished file's directory before moving it into place. The download feeds
 * blocks through Take into a bounded queue, which libarchive drains on the worker through the Read
 * callback. Begin has to come before the data, End says whether the stream was whole, and without
 * DownloadCompleted before it Commit gives up. One mutex and one condition variable cover what the
 * threads share, while the stage and the list of entries are the worker's until it is joined. When
 * Commit returns false, the stage is gone and WhyNot has the reason.
 */
#include "StreamedUnpack.h"

#include "ArchiveStaging.h"
#include "DeploymentSettings.h"
#include "EscapedText.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "UnpackSpace.h"
#include "ZipDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>
#include <zlib.h>

namespace {

// What the download may run ahead of the unpacking before it waits.
constexpr std::size_t QueueLimit = 8 * 1024 * 1024;
// The free space is looked at after this much data or these many entries
// (a look reads the system's list of disks), with room for what is written
// in between.
constexpr qint64 SpaceLookBytes = 4 * MiB;
constexpr int SpaceLookEntries = 1024;
constexpr qint64 SpaceMargin = 32 * MiB;
// How long Take and checked sleep before they ask again whether their caller wants to stop.
constexpr auto WaitSlice = std::chrono::milliseconds(5);

// Thrown inside the unpacking's thread when it is told to stop.
struct Stopped {};

// An entry as the stream gave it.
struct StreamedEntry {
    QByteArray name;
    // Empty when there is nothing to write for the entry; it is still recorded, so that positions
    // match the directory's.
    QByteArray relative;
    bool folder = false;
    bool madeHere = false; // a folder this entry made (none was there before it)
    qint64 size = 0;
    quint32 crc = 0;
    platform::FileMoments moments;
};

// Two unset moments are equal whatever their numbers hold; a set one never equals an unset one.
bool SameMoment(const platform::FileMoment& a, const platform::FileMoment& b) {
    return a.set == b.set && (!a.set || (a.seconds == b.seconds && a.nanoseconds == b.nanoseconds));
}

bool SameMoments(const platform::FileMoments& a, const platform::FileMoments& b) {
    return SameMoment(a.access, b.access) && SameMoment(a.modification, b.modification);
}

// Whether `relative` is the folder `folder` or lies below it, letter case
// aside (as Windows compares names).
bool Inside(const QByteArray& relative, const QByteArray& folder) {
    // Only `relative` is lowered, so `folder` has to come in lower case. The slash keeps "data2/x"
    // from counting as inside "data".
    const QByteArray r = relative.toLower();
    return r == folder || r.startsWith(folder + '/');
}

} // namespace

struct StreamedUnpack::Impl {
    QString zipFile;
    QString baseDir;
    KeptFiles kept;
    std::vector<QByteArray> others; // relative, in lower case
    qint64 reserve = 0;
    // Held by reference: it has to outlive this object, whose stage is opened with it.
    platform::InstallJournal& journal;
    // Not owned; they are called when this archive's Commit fails.
    std::vector<StreamedUnpack*> laters;
    qint64 sinceLook = 0;
    int entriesSinceLook = 0;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<char>> queue;
    // Bytes waiting in the queue, without the block libarchive is reading.
    std::size_t queued = 0;
    // Has to stay untouched until the next Read, which is when libarchive is done with the pointer
    // it was given.
    std::vector<char> current;            // the block libarchive reads
    std::vector<std::vector<char>> spare; // blocks read, for the next ones
    bool begun = false;
    bool ended = false;
    // Means something only once `ended` is set.
    bool whole = false;
    bool stop = false;
    bool finished = false; // the thread's work is over
    bool downloaded = false;
    bool movedIn = false;
    // The first reason stays; later ones do not replace it.
    QString whyNot;

    std::unique_ptr<platform::FolderStage> stage;
    std::unique_ptr<EntryWriter> writer;
    std::vector<StreamedEntry> entries;
    qint64 bytes = 0;
    std::thread worker;

    Impl(platform::InstallJournal& j) : journal(j) {}

    // Throws the staged work away and marks the work as over, which also frees a waiting Take. It
    // runs on the worker, or on another thread after the join. The empty stage it leaves is how
    // checked sees the failure.
    void giveUp(const QString& why) {
        // Before anything else is staged in the stage's folders again.
        writer.reset();
        stage.reset();
        entries.clear();
        const std::lock_guard<std::mutex> hold(lock);
        if (whyNot.isEmpty())
            whyNot = why;
        // Set even if no thread ever ran, so a later Take returns at once.
        finished = true;
        queue.clear();
        queued = 0;
        changed.notify_all();
    }

    static la_ssize_t Read(archive* a, void* self, const void** buffer) {
        auto& s = *static_cast<Impl*>(self);
        std::unique_lock<std::mutex> hold(s.lock);
        // Sleeps until there is a block, an end or a stop; a stop wins over blocks still queued.
        s.changed.wait(hold, [&s] { return s.stop || s.ended || !s.queue.empty(); });
        if (s.stop) {
            archive_set_error(a, ECANCELED, "stopped");
            return ARCHIVE_FATAL;
        }
        // Blocks left at the end are handed out first, so this is reached only when the stream has
        // ended and the queue is drained.
        if (s.queue.empty()) {
            // Zero tells libarchive the file is over. A broken download has to be an error
            // instead, or a cut stream could pass for a complete one.
            if (s.whole)
                return 0;
            archive_set_error(a, EIO, "the download ended before its end");
            return ARCHIVE_FATAL;
        }
        // libarchive asks for more, so it is done with the last block; its memory goes back for
        // Take to fill.
        if (s.current.capacity() > 0)
            s.spare.push_back(std::move(s.current));
        s.current = std::move(s.queue.front());
        s.queue.pop_front();
        s.queued -= s.current.size();
        // Wakes a Take that waits for room.
        s.changed.notify_all();
        *buffer = s.current.data();
        return static_cast<la_ssize_t>(s.current.size());
    }

    void checkStop() {
        const std::lock_guard<std::mutex> hold(lock);
        if (stop)
            throw Stopped();
    }

    // Between blocks and entries: a stop, and the room the downloads need.
    void checkStopAndSpace(qint64 written, int entriesBegun) {
        checkStop();
        sinceLook += written;
        entriesSinceLook += entriesBegun;
        if (sinceLook < SpaceLookBytes && entriesSinceLook < SpaceLookEntries)
            return;
        sinceLook = 0;
        entriesSinceLook = 0;
        const qint64 free = FreeSpaceFor(baseDir);
        // With a reserve of 100 MiB, unpacking gives up once less than 132 MiB is free.
        if (free < reserve + SpaceMargin)
            throw InstallerError(QStringLiteral("%1 free on the disk, which the downloads need")
                                     .arg(Megabytes(std::max<qint64>(free, 0))));
    }

    [[noreturn]] void refuse(const QByteArray& name, const QString& why) const {
        throw InstallerError(QStringLiteral("%1: %2: %3").arg(zipFile, EscapedText(name), why));
    }

    // The thread's body. No exception may leave it, since that would end the process; each failure
    // goes through giveUp instead. On success the stage stays for checked to examine.
    void run() {
        const Utf8CType utf8;
        try {
            unpack();
            const std::lock_guard<std::mutex> hold(lock);
            finished = true;
            changed.notify_all();
        } catch (const Stopped&) {
            giveUp(QStringLiteral("stopped"));
        } catch (const std::exception& e) {
            giveUp(ErrorMessage(e));
        } catch (...) {
            giveUp(QStringLiteral("failed"));
        }
    }

    // Stages the entries in stream order and records one StreamedEntry for each header, so that
    // the later check can compare by position. The first entry that breaks a rule throws and ends
    // the whole attempt.
    void unpack() {
        // Made in place: a stage neither copies nor moves.
        stage.reset(new platform::FolderStage(OpenStage(baseDir, journal)));
        writer = std::make_unique<EntryWriter>(zipFile, *stage, nullptr);
        ArchiveReader reader(archive_read_new());
        if (!reader)
            throw std::bad_alloc();
        // This reader goes by the header in front of each entry and needs no seek to the directory
        // at the file's end.
        archive_read_support_format_zip_streamable(reader.get());
        ConfigureZipReader(reader.get(), zipFile, {});
        // Each file's CRC-32 is computed here and held against the directory
        // at the end: libarchive's own check would be a second pass.
        archive_read_set_format_option(reader.get(), "zip", "ignorecrc32", "1");
        if (archive_read_open(reader.get(), this, nullptr, &Impl::Read, nullptr) != ARCHIVE_OK)
            writer->Fail(reader.get());
        const qint64 maxEntries = Deployment().MaxArchiveEntries;
        // Stays empty, as link types are refused below and no link is made.
        const QSet<QByteArray> noLinks;
        QSet<QByteArray> folders; // made so far, by this archive or before it
        archive_entry* entry = nullptr;
        entriesSinceLook = SpaceLookEntries; // a look before the first
        for (;;) {
            checkStopAndSpace(0, 1);
            const int r = archive_read_next_header(reader.get(), &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK)
                writer->Fail(reader.get());
            const std::optional<QByteArray> name = PathnameOf(entry);
            if (!name)
                writer->Fail(reader.get());
            // Checked before the entry is added: with a limit of 1000, the 1001st is refused.
            if (static_cast<qint64>(entries.size()) >= maxEntries)
                refuse(*name, QStringLiteral("too many entries"));
            StreamedEntry streamed{*name, {}, false, false, 0, 0, MomentsOf(entry)};
            if (const QString refusal = Refusal(entry, *name, noLinks, kept, streamed.relative);
                !refusal.isEmpty())
                refuse(*name, refusal);
            for (const QByteArray& other : others)
                if (Inside(streamed.relative, other))
                    refuse(*name, QStringLiteral("inside the folder of another archive"));
            const auto type = archive_entry_filetype(entry);
            streamed.folder = type == AE_IFDIR;
            if (!streamed.relative.isEmpty()) {
                if (type == AE_IFREG) {
                    uLong crc = crc32(0, nullptr, 0);
                    // The size at the last look, so that only new bytes are counted: at 64 KiB and
                    // then 192 KiB, the second call reports 128 KiB.
                    qint64 before = 0;
                    // Owner only until the directory gives the permissions.
                    writer->Write(
                        reader.get(), entry, *name, streamed.relative,
                        [&] {
                            checkStopAndSpace(streamed.size - before, 0);
                            before = streamed.size;
                        },
                        [&](const void* data, std::size_t size) {
                            // A null block would start the CRC afresh.
                            if (size == 0)
                                return;
                            crc = crc32(crc, static_cast<const Bytef*>(data),
                                        static_cast<uInt>(size));
                            streamed.size += static_cast<qint64>(size);
                        },
                        0600);
                    streamed.crc = static_cast<quint32>(crc);
                    // The stream's header may leave the size unset, and then the counted bytes
                    // stand alone. Otherwise the larger wins: 10 bytes seen with 12 declared gives
                    // 12, which the directory has to match.
                    streamed.size = std::max<qint64>(streamed.size, archive_entry_size_is_set(entry)
                                                                        ? archive_entry_size(entry)
                                                                        : 0);
                    bytes += streamed.size;
                } else if (type == AE_IFDIR) {
                    // False when an earlier entry, such as a file below it, already brought the
                    // folder about; its permissions are then left alone.
                    streamed.madeHere = !folders.contains(streamed.relative);
                    writer->Write(reader.get(), entry, *name, streamed.relative, {}, {}, 0700);
                    folders.insert(streamed.relative);
                } else {
                    refuse(*name, QStringLiteral("not a file or folder in the stream"));
                }
                // Notes each parent folder too: "a/b/c.txt" adds "a" and "a/b".
                for (qsizetype at = streamed.relative.indexOf('/'); at >= 0;
                     at = streamed.relative.indexOf('/', at + 1))
                    folders.insert(streamed.relative.left(at));
            }
            entries.push_back(std::move(streamed));
        }
        writer->Close();
    }

    // Waits for the thread, then checks what it staged: false when it has
    // been thrown away.
    bool checked(RunPacer* pacer) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // Without a started stream and a completed download the stage cannot be used, so the
            // worker is told to stop.
            if (!begun || !downloaded) {
                stop = true;
                if (whyNot.isEmpty())
                    whyNot = QStringLiteral("the download did not complete");
                changed.notify_all();
            }
            // If Begin never started a thread, `finished` may never come, hence the test of
            // `begun`.
            while (begun && !finished) {
                // The worker needs the mutex to get on, so it is not held during Pace.
                hold.unlock();
                // A stop here goes out as it came; the destructor ends the thread.
                Pace(pacer, PacePoint::Unpacking);
                hold.lock();
                changed.wait_for(hold, WaitSlice, [this] { return finished; });
            }
        }
        // From here the stage, the writer and the entries are this thread's alone.
        if (worker.joinable())
            worker.join();
        if (!stage)
            return false;
        try {
            const Utf8CType utf8;
            checkAgainstDirectory(pacer);
        } catch (const OperationAborted&) {
            // Caught ahead of the other so that a user's stop goes out and is not turned into a
            // failed check.
            throw;
        } catch (const InstallerError& e) {
            giveUp(e.message());
            return false;
        }
        return true;
    }

    // Whether what was staged is what the complete file's directory holds;
    // the permissions it gives are then applied. Throws InstallerError with
    // the reason where it is not.
    void checkAgainstDirectory(RunPacer* pacer) {
        const DeploymentSettings& limits = Deployment();
        if (entries.empty())
            throw InstallerError(QStringLiteral("no entries"));
        if (!NamedPipeEntries(zipFile, limits.MaxArchiveEntries).isEmpty())
            throw InstallerError(QStringLiteral("the directory lists named pipes"));
        // At least 1, so that an empty or missing file does not lead to a division by zero.
        const qint64 packed = std::max<qint64>(QFileInfo(zipFile).size(), 1);
        // Up to 16 MiB of output passes at any ratio. Above that, 200 MiB from a 1 MiB file gives
        // 200; fractions are dropped.
        if (bytes > 16 * MiB && bytes / packed > limits.MaxExpansionRatio)
            throw InstallerError(QStringLiteral("expands beyond the limit"));
        // Names, sizes and CRCs of the files, in any order.
        using FileKey = std::tuple<QByteArray, qint64, quint32>;
        std::vector<FileKey> listed, streamed;
        ForEachArchiveFile(zipFile, limits.MaxArchiveEntries, [&listed](const ArchiveFile& file) {
            listed.emplace_back(file.name, file.size, file.crc);
        });
        for (const StreamedEntry& e : entries)
            if (!e.folder)
                streamed.emplace_back(e.name, e.size, e.crc);
        // Sorted, the lists match in any order, and duplicates count: a file listed twice must
        // have been streamed twice.
        std::sort(listed.begin(), listed.end());
        std::sort(streamed.begin(), streamed.end());
        if (listed != streamed)
            throw InstallerError(QStringLiteral("the directory lists other files"));
        // Each entry in the file's order: the same name, type and times;
        // its permissions from the directory.
        const ArchiveReader reader = OpenReader(zipFile, {}, 4096);
        archive_entry* entry = nullptr;
        std::size_t index = 0;
        for (;; ++index) {
            const int r = archive_read_next_header(reader.get(), &entry);
            if (r == ARCHIVE_EOF)
                break;
            // More entries in the directory than in the stream end here; fewer are caught after
            // the loop.
            if (r != ARCHIVE_OK || index >= entries.size())
                throw InstallerError(QStringLiteral("the directory lists other entries"));
            const StreamedEntry& e = entries[index];
            const auto type = archive_entry_filetype(entry);
            if (PathnameOf(entry) != e.name || archive_entry_hardlink(entry) ||
                type != (e.folder ? AE_IFDIR : AE_IFREG) ||
                !SameMoments(MomentsOf(entry), e.moments))
                throw InstallerError(
                    QStringLiteral("the directory differs at %1").arg(EscapedText(e.name)));
            // Paced at every 64th entry, first at index 63.
            if (index % 64 == 63)
                Pace(pacer, PacePoint::Unpacking);
            // Nothing was staged for an empty name, and a folder not made by this entry keeps the
            // permissions it has.
            if (e.relative.isEmpty() || (e.folder && !e.madeHere))
                continue;
            try {
                writer->Writer().SetPermissions(e.relative.toStdString(), archive_entry_perm(entry),
                                                e.folder);
            } catch (const std::system_error& failure) {
                writer->FailWith(e.name, QString::fromLocal8Bit(failure.what()), failure.code());
            }
        }
        if (index != entries.size())
            throw InstallerError(QStringLiteral("the directory lists other entries"));
        writer->Close();
    }
};

StreamedUnpack::StreamedUnpack(const QString& zipFile, const QString& baseDir,
                               const QStringList& keepFiles, const QStringList& otherFolders,
                               qint64 reserve, platform::InstallJournal& journal)
    : impl_(std::make_unique<Impl>(journal)) {
    impl_->reserve = reserve;
    impl_->zipFile = zipFile;
    impl_->baseDir = baseDir;
    const QString base = QFileInfo(baseDir).canonicalFilePath();
    impl_->kept = KeptBelow(QFile::encodeName(base), keepFiles);
    for (const QString& folder : otherFolders) {
        // Only folders below the base are kept: with base "/app", "/app/Data/" becomes "data", the
        // lower-case form without a slash that Inside expects.
        const QString other = QFileInfo(folder).absoluteFilePath();
        const QString absoluteBase = QFileInfo(baseDir).absoluteFilePath();
        if (other.startsWith(absoluteBase + u'/'))
            impl_->others.push_back(QFile::encodeName(other.mid(absoluteBase.size() + 1))
                                        .toLower()
                                        .chopped(other.endsWith(u'/') ? 1 : 0));
    }
}

StreamedUnpack::~StreamedUnpack() {
    {
        // Released before the join, since the worker takes the same mutex on its way out.
        const std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->stop = true;
    }
    impl_->changed.notify_all();
    if (impl_->worker.joinable())
        impl_->worker.join();
    // A stage never moved in goes now, before the journal may end.
    impl_->writer.reset();
    impl_->stage.reset();
}

// Starts the worker for a download from the first byte. Any other call stops the unpacking for
// good.
void StreamedUnpack::Begin(bool fresh) {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->begun || !fresh) {
        // A second try, or one that continues kept bytes: what the stream
        // holds is not the file any more.
        impl_->stop = true;
        if (impl_->whyNot.isEmpty())
            impl_->whyNot = QStringLiteral("the download started again");
        impl_->changed.notify_all();
        return;
    }
    impl_->begun = true;
    // The raw pointer holds as long as the thread runs, because the destructor joins it before
    // `impl_` goes.
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

// Copies a block into the queue and holds the download back while the queue is full. Once
// unpacking has stopped or finished, blocks are ignored, so the download itself can carry on.
void StreamedUnpack::Take(const char* data, std::size_t size,
                          const std::function<bool()>& dropped) {
    std::unique_lock<std::mutex> hold(impl_->lock);
    // Tested before the block is added, so the queue may pass the limit by one block.
    while (!impl_->stop && !impl_->finished && impl_->queued >= QueueLimit) {
        if (impl_->changed.wait_for(hold, WaitSlice) == std::cv_status::timeout) {
            // Only after a slice without news is the caller asked, and without the lock, so the
            // worker can go on meanwhile.
            hold.unlock();
            const bool drop = dropped();
            hold.lock();
            if (drop)
                return;
        }
    }
    if (impl_->stop || impl_->finished || impl_->ended)
        return;
    // Blocks are reused: a fresh one of this size would be a mapping of its own.
    std::vector<char> block;
    if (!impl_->spare.empty()) {
        block = std::move(impl_->spare.back());
        impl_->spare.pop_back();
    }
    block.assign(data, data + size);
    impl_->queue.push_back(std::move(block));
    impl_->queued += size;
    impl_->changed.notify_all();
}

// Blocks already queued are still read; `whole` decides what Read reports after the last of them.
void StreamedUnpack::End(bool whole) {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->ended = true;
    impl_->whole = whole;
    impl_->changed.notify_all();
}

void StreamedUnpack::DownloadCompleted() {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    // No wake-up is needed: nothing waits for this flag, and checked reads it when Commit begins.
    impl_->downloaded = true;
}

bool StreamedUnpack::Commit(RunPacer* pacer) {
    if (impl_->checked(pacer)) {
        // The writer works inside the stage, so it goes before the entries are moved out.
        impl_->writer.reset();
        MoveIn(impl_->zipFile, *impl_->stage, pacer);
        // Stays false when MoveIn throws.
        impl_->movedIn = true;
        return true;
    }
    // Their stages are dropped, so their own Commit returns false as well.
    for (StreamedUnpack* later : impl_->laters)
        later->Abandon(QStringLiteral("an archive before it was unpacked from its file"));
    return false;
}

void StreamedUnpack::HoldBack(StreamedUnpack& later) {
    // Only the address is kept, so `later` has to live until this one's Commit is over.
    impl_->laters.push_back(&later);
}

void StreamedUnpack::Abandon(const QString& why) {
    {
        const std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->stop = true;
        if (impl_->whyNot.isEmpty())
            impl_->whyNot = why;
    }
    impl_->changed.notify_all();
    // giveUp clears what the worker uses, so the thread has to be over first.
    if (impl_->worker.joinable())
        impl_->worker.join();
    impl_->giveUp(why);
}

bool StreamedUnpack::MovedIn() const {
    return impl_->movedIn;
}

const QString& StreamedUnpack::WhyNot() const {
    // Handed out by reference and without the lock, so it is meant to be read once Commit or
    // Abandon has joined the worker.
    return impl_->whyNot;
}
