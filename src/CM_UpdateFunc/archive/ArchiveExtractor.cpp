#include "ArchiveExtractor.h"

#include "ArchiveEntryRules.h"
#include "ArchiveStaging.h"
#include "DeploymentSettings.h"
#include "EscapedText.h"
#include "FolderStage.h"
#include "FolderWriter.h"
#include "IdleCores.h"
#include "InstallJournal.h"
#include "InstallerError.h"
#include "OffThread.h"
#include "RunPacer.h"
#include "ServiceHooks.h"
#include "StreamedUnpack.h"
#include "UnpackSpace.h"
#include "ZipDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <locale.h>
#endif

namespace {

// libarchive reads and indexes the whole central directory at the first
// header of a reader: tens of milliseconds for tens of thousands of entries.
// On the window's thread that read goes to a thread of its own while the
// window runs.
int ReadFirstHeader(archive* reader, archive_entry** entry, RunPacer* pacer) {
    return OffThread(pacer, PacePoint::Unpacking, [reader, entry] {
        const Utf8CType utf8;
        return archive_read_next_header(reader, entry);
    });
}

// What the archive says it holds, read from its directory before anything is
// written: an archive that would not fit or that expands absurdly is refused
// as a whole.
struct DeclaredSize {
    qint64 entries = 0;
    qint64 bytes = 0;
};

DeclaredSize CheckDeclaredSize(const QString& zipFile, const QString& password,
                               const QString& baseDir, RunPacer* pacer) {
    const DeploymentSettings& limits = Deployment();
    // Each header is read from its entry's local header: small blocks keep
    // this pass from reading the whole archive.
    ArchiveReader reader = OpenReader(zipFile, password, 4096);
    archive_entry* entry = nullptr;
    qint64 entries = 0;
    qint64 total = 0;
    for (;;) {
        const int r = entries == 0 ? ReadFirstHeader(reader.get(), &entry, pacer)
                                   : archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            throw InstallerError(
                QStringLiteral("%1: %2").arg(zipFile, ErrorOf(reader.get(), DamagedDirectory)));
        // Tens of thousands of headers take a moment; the window runs between.
        if (entries % 64 == 63)
            Pace(pacer, PacePoint::Unpacking);
        if (++entries > limits.MaxArchiveEntries)
            throw InstallerError(QStringLiteral("%1: more than %2 entries")
                                     .arg(zipFile)
                                     .arg(limits.MaxArchiveEntries));
        if (archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
            continue;
        const qint64 size = archive_entry_size(entry);
        if (size < 0 || size > limits.MaxEntryMegabytes * MiB)
            throw InstallerError(
                QStringLiteral("%1: %2: %3 is more than an entry may hold (%4)")
                    .arg(zipFile, EscapedText(PathnameOf(entry).value_or(QByteArray())),
                         Megabytes(size), Megabytes(limits.MaxEntryMegabytes * MiB)));
        total += size;
        if (total > limits.MaxUnpackedMegabytes * MiB)
            throw InstallerError(QStringLiteral("%1: unpacks to more than %2")
                                     .arg(zipFile, Megabytes(limits.MaxUnpackedMegabytes * MiB)));
    }
    if (entries == 0)
        throw InstallerError(QStringLiteral("%1: the archive holds no entries").arg(zipFile));
    const qint64 packed = std::max<qint64>(QFileInfo(zipFile).size(), 1);
    if (total > 16 * MiB && total / packed > limits.MaxExpansionRatio)
        throw InstallerError(
            QStringLiteral("%1: %2 would unpack to %3, more than %4 times its size")
                .arg(zipFile, Megabytes(packed), Megabytes(total))
                .arg(limits.MaxExpansionRatio));
    if (const QString shortfall = SpaceShortfall(baseDir, total); !shortfall.isEmpty())
        throw InstallerError(QStringLiteral("%1: %2").arg(zipFile, shortfall),
                             std::make_error_code(std::errc::no_space_on_device));
    return {entries, total};
}

// Each thread reads every header before its own entries: that costs as
// much as it saves unless entries are large on average (measured on two
// otherwise idle cores: 30 000 files of 1.7 KiB took as long on two
// threads as on one, with half again the processor time; 3 000 files of
// 120 KiB four fifths of the time). Each reader also holds the archive's
// directory, about 180 bytes an entry: many entries stay on one thread.
// A second thread only where a core is idle now: on a busy machine two
// threads took a fifth longer than one.
int WorkersFor(const DeclaredSize& size, const platform::IdleCoreProbe& idle) {
    if (size.bytes < 16 * MiB || size.bytes < size.entries * 64 * 1024 || size.entries > 10000)
        return 1;
    return std::clamp(1 + idle.IdleCores(), 1, 4);
}

// Which worker writes each entry, in the reader's order: the regular files
// are split in runs of about equal cost; folders are made after the workers,
// so their times are set once nothing is written into them any more.
struct WorkPlan {
    static constexpr signed char Nobody = -1;
    std::vector<signed char> owner;
    QStringList refused;
    struct Folder {
        QByteArray name, relative;
        unsigned permissions;
        platform::FileMoments moments;
    };
    std::vector<Folder> folders;
};

// What the workers share: the bytes written by all, and the index of the
// first entry that failed. Entries before it are still finished, as the
// archive's order would have written them; later ones stop.
struct WorkShare {
    std::atomic<qint64> total{0};
    std::atomic<qint64> stopAfter{std::numeric_limits<qint64>::max()};
    void stopAt(qint64 index) {
        qint64 seen = stopAfter;
        while (index < seen && !stopAfter.compare_exchange_weak(seen, index)) {
        }
    }
    bool stopped(qint64 index) const { return index > stopAfter; }
};

// Thrown inside a worker that another worker's failure stopped.
struct Cancelled {};

class Unpacker {
public:
    // `base` is the destination. Entries are written relative to it, each
    // folder on the way opened once, rather than by absolute paths: that
    // walk was most of the time of a small file. With a pacer, this reader
    // is the only one and paces between entries and blocks; with a share,
    // it is one of several threads and the pacing is the caller's. A file
    // begun and not finished goes with the writer.
    Unpacker(const QString& zipFile, platform::FolderStage& stage, const QString& password,
             const KeptFiles& kept, RunPacer* pacer)
        : Unpacker(zipFile, stage, password, kept, pacer, nullptr) {}
    Unpacker(const QString& zipFile, platform::FolderStage& stage, const QString& password,
             const KeptFiles& kept, WorkShare* share)
        : Unpacker(zipFile, stage, password, kept, nullptr, share) {}
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Unpacks every entry; unsafe ones are refused one by one and listed.
    QStringList run() {
        QStringList refused;
        archive_entry* entry = nullptr;
        while (next(entry)) {
            const QByteArray name = nameOf(entry);
            const QString refusal = Refusal(entry, name, madeLinks_, kept_, relative_);
            if (!refusal.isEmpty()) {
                refused << QStringLiteral("%1 (%2)").arg(EscapedText(name), refusal);
                continue;
            }
            if (relative_.isEmpty())
                continue;
            write(entry, name);
            if (archive_entry_filetype(entry) == AE_IFLNK)
                madeLinks_ << relative_;
        }
        close();
        return refused;
    }

    // Unpacks the entries the plan gives to `me`.
    void run(const WorkPlan& plan, signed char me) {
        index_ = -1;
        const std::size_t last = static_cast<std::size_t>(
            std::find(plan.owner.rbegin(), plan.owner.rend(), me).base() - plan.owner.begin());
        archive_entry* entry = nullptr;
        for (std::size_t index = 0; index < last && next(entry); ++index) {
            if (plan.owner[index] != me)
                continue;
            index_ = static_cast<qint64>(index);
            if (share_ && share_->stopped(index_))
                throw Cancelled();
            const QByteArray name = nameOf(entry);
            if (!Refusal(entry, name, madeLinks_, kept_, relative_).isEmpty() ||
                relative_.isEmpty())
                continue;
            write(entry, name);
        }
        close();
    }

    // The entry being written, in the archive's order; -1 before the first.
    qint64 index() const { return index_; }

private:
    Unpacker(const QString& zipFile, platform::FolderStage& stage, const QString& password,
             const KeptFiles& kept, RunPacer* pacer, WorkShare* share)
        : zipFile_(zipFile), pacer_(pacer), share_(share), kept_(kept),
          reader_(OpenReader(zipFile, password)),
          writer_(zipFile, stage, pacer, share ? &share->total : nullptr) {}

    bool next(archive_entry*& entry) {
        Pace(pacer_, PacePoint::Unpacking);
        const bool first = !started_;
        started_ = true;
        const int r = first && !share_ ? ReadFirstHeader(reader_.get(), &entry, pacer_)
                                       : archive_read_next_header(reader_.get(), &entry);
        if (r == ARCHIVE_EOF)
            return false;
        // A warning here is a name that would not convert: the file
        // would land under a wrong name.
        if (r != ARCHIVE_OK)
            throw InstallerError(
                QStringLiteral("%1: %2").arg(zipFile_, ErrorOf(reader_.get(), DamagedDirectory)));
        return true;
    }

    QByteArray nameOf(archive_entry* entry) const {
        std::optional<QByteArray> name = PathnameOf(entry);
        if (!name)
            fail(reader_.get());
        return *std::move(name);
    }

    void write(archive_entry* entry, const QByteArray& name) {
        if (share_)
            writer_.Write(reader_.get(), entry, name, relative_, [this] {
                if (share_->stopped(index_))
                    throw Cancelled();
            });
        else
            writer_.Write(reader_.get(), entry, name, relative_);
    }

    void close() { writer_.Close(); }

    void fail(archive* a) const { writer_.Fail(a); }

    QString zipFile_;
    RunPacer* pacer_;
    WorkShare* share_;
    KeptFiles kept_;
    qint64 index_ = 0;
    bool started_ = false; // past the first header, the one that reads the whole directory
    QByteArray relative_;
    QSet<QByteArray> madeLinks_;
    ArchiveReader reader_;
    EntryWriter writer_;
};

// Reads the archive's directory and decides who writes what; none when
// the archive must be unpacked in its own order (it makes links, names a
// path twice or as both file and folder, or a header needs the serial
// unpacking to report it where it lies).
std::optional<WorkPlan> PlanWork(const QString& zipFile, const QString& password,
                                 const KeptFiles& kept, int workers, RunPacer* pacer) {
    // Headers only: small blocks, as for the size check.
    const ArchiveReader reader = OpenReader(zipFile, password, 4096);
    const QSet<QByteArray> noLinks;
    QByteArray relative;
    WorkPlan plan;
    QSet<QByteArray> files, folders;
    std::vector<qint64> cost;
    archive_entry* entry = nullptr;
    for (bool first = true;; first = false) {
        const int r = first ? ReadFirstHeader(reader.get(), &entry, pacer)
                            : archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        const std::optional<QByteArray> rawName =
            r == ARCHIVE_OK ? PathnameOf(entry) : std::nullopt;
        if (!rawName)
            return std::nullopt;
        const QByteArray& name = *rawName;
        const QString refusal = Refusal(entry, name, noLinks, kept, relative);
        signed char owner = WorkPlan::Nobody;
        qint64 weight = 0;
        if (!refusal.isEmpty()) {
            plan.refused << QStringLiteral("%1 (%2)").arg(EscapedText(name), refusal);
        } else if (!relative.isEmpty()) {
            const auto type = archive_entry_filetype(entry);
            if (type == AE_IFLNK || files.contains(relative))
                return std::nullopt;
            for (qsizetype at = relative.indexOf('/'); at >= 0;
                 at = relative.indexOf('/', at + 1)) {
                if (files.contains(relative.left(at)))
                    return std::nullopt;
                folders.insert(relative.left(at));
            }
            if (type == AE_IFDIR) {
                folders.insert(relative);
                plan.folders.push_back(
                    {name, relative, archive_entry_perm(entry), MomentsOf(entry)});
            } else {
                if (folders.contains(relative))
                    return std::nullopt;
                files.insert(relative);
                owner = 0;
                // Creating a file costs about as much as writing 32 KiB.
                weight =
                    (archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0) + 32 * 1024;
            }
        }
        plan.owner.push_back(owner);
        if (plan.owner.size() % 64 == 0)
            Pace(pacer, PacePoint::Unpacking);
        cost.push_back(weight);
    }
    if (files.size() < 2)
        return std::nullopt;
    // Runs in the archive's order keep each reader's skips forward and
    // each worker in its own folders.
    qint64 total = 0;
    for (const qint64 c : cost)
        total += c;
    qint64 sum = 0;
    for (std::size_t i = 0; i < cost.size(); ++i) {
        if (plan.owner[i] != 0)
            continue;
        plan.owner[i] = static_cast<signed char>(
            std::min<qint64>(workers - 1, sum * workers / std::max<qint64>(total, 1)));
        sum += cost[i];
    }
    return plan;
}

// The plan's folders, after its files.
void MakeFolders(const QString& zipFile, platform::FolderStage& stage, const WorkPlan& plan,
                 RunPacer* pacer) {
    const QByteArray* entry = nullptr;
    try {
        platform::FolderWriter writer(stage);
        for (const WorkPlan::Folder& folder : plan.folders) {
            entry = &folder.name;
            writer.MakeFolder(folder.relative.toStdString(), folder.permissions, folder.moments);
            if ((&folder - plan.folders.data()) % 64 == 63)
                Pace(pacer, PacePoint::Unpacking);
        }
        entry = nullptr;
        writer.Close();
    } catch (const std::system_error& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        throw InstallerError(
            entry ? QStringLiteral("%1: %2: %3").arg(zipFile, EscapedText(*entry), what)
                  : QStringLiteral("%1: %2").arg(zipFile, what),
            e.code());
    }
}

// The plan's files written by `workers` threads, each with its own reader
// and writer, while this thread paces; then the folders. A failure stops
// the entries after it, and the first one in the archive's order is the one
// reported; an exception from the pacer (a stop) stops all.
void RunWorkers(const QString& zipFile, platform::FolderStage& stage, const QString& password,
                const KeptFiles& kept, const WorkPlan& plan, int workers, RunPacer* pacer) {
    WorkShare share;
    std::mutex lock;
    std::exception_ptr first;
    qint64 firstIndex = std::numeric_limits<qint64>::max();
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    const auto joinAll = [&] {
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
    };
    try {
        for (int w = 0; w < workers; ++w) {
            ++running;
            threads.emplace_back([&, w] {
                std::optional<Unpacker> unpacker;
                try {
                    const Utf8CType utf8;
                    unpacker.emplace(zipFile, stage, password, kept, &share);
                    unpacker->run(plan, static_cast<signed char>(w));
                } catch (const Cancelled&) {
                } catch (...) {
                    const qint64 index = unpacker ? unpacker->index() : -1;
                    share.stopAt(index);
                    const std::lock_guard<std::mutex> hold(lock);
                    if (index < firstIndex) {
                        first = std::current_exception();
                        firstIndex = index;
                    }
                }
                // The failed entry's file goes with the writer, before the
                // main thread hears that this worker is done.
                unpacker.reset();
                --running;
            });
        }
        while (running > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Pace(pacer, PacePoint::Unpacking);
        }
    } catch (...) {
        share.stopAt(-1);
        joinAll();
        throw;
    }
    joinAll();
    if (first)
        std::rethrow_exception(first);
    MakeFolders(zipFile, stage, plan, pacer);
}

// A pipe is refused as devices are, but only the directory tells one apart
// from a file, and before anything is written.
void RefuseNamedPipes(const QString& zipFile) {
    QStringList pipes = NamedPipeEntries(zipFile, Deployment().MaxArchiveEntries);
    if (pipes.isEmpty())
        return;
    for (QString& pipe : pipes)
        pipe += QStringLiteral(" (not a file, folder or link)");
    throw InstallerError(QStringLiteral("%1: unsafe entries refused: %2")
                             .arg(zipFile, pipes.join(QStringLiteral(", "))));
}

// Every entry staged, then all moved in; none when one is refused or fails.
QStringList Unpack(const QString& zipFile, const QString& baseDir, const QString& password,
                   const QStringList& keptFiles, int workers, RunPacer* pacer,
                   platform::InstallJournal& journal) {
    RefuseNamedPipes(zipFile);
    platform::FolderStage stage = OpenStage(baseDir, journal);
    const QByteArray base = QFile::encodeName(QFileInfo(baseDir).canonicalFilePath());
    // Idle cores are counted over the archive's checks, which keep this
    // thread busy.
    const platform::IdleCoreProbe idle;
    const KeptFiles kept = KeptBelow(base, keptFiles);
    const DeclaredSize size = CheckDeclaredSize(zipFile, password, baseDir, pacer);
    if (workers <= 0)
        workers = WorkersFor(size, idle);
    QStringList refused;
    std::optional<WorkPlan> plan;
    if (workers > 1)
        plan = PlanWork(zipFile, password, kept, workers, pacer);
    if (plan) {
        RunWorkers(zipFile, stage, password, kept, *plan, workers, pacer);
        refused = plan->refused;
    } else {
        refused = Unpacker(zipFile, stage, password, kept, pacer).run();
    }
    if (refused.isEmpty())
        MoveIn(zipFile, stage, pacer);
    return refused;
}

// Unpacks into a journal of its own when the caller keeps none: the
// archive's entries come in all together or not at all.
QStringList UnpackAlone(const QString& zipFile, const QString& baseDir, const QString& password,
                        const QStringList& keptFiles, int workers, RunPacer* pacer) {
    platform::InstallJournal journal;
    QStringList refused;
    try {
        refused = Unpack(zipFile, baseDir, password, keptFiles, workers, pacer, journal);
    } catch (...) {
        journal.RollBack();
        throw;
    }
    if (!refused.isEmpty()) {
        journal.RollBack();
        return refused;
    }
    journal.Commit();
    // Replaced files go: beside the caller, as their blocks take a while.
    OffThread(pacer, PacePoint::Unpacking, [&journal] { journal.Finish(); });
    return refused;
}

} // namespace

struct ArchiveExtractor::Impl {
    QString lastError;
    std::error_code lastReason;
};

ArchiveExtractor::ArchiveExtractor() : impl_(std::make_unique<Impl>()) {}

ArchiveExtractor::~ArchiveExtractor() = default;

const QString& ArchiveExtractor::LastError() const {
    return impl_->lastError;
}

std::error_code ArchiveExtractor::LastErrorReason() const {
    return impl_->lastReason;
}

int ArchiveExtractor::Extract() {
    impl_->lastError.clear();
    impl_->lastReason.clear();
    try {
        const Utf8CType utf8;
        if (Journal && Streamed && Streamed->Commit(Pacer))
            return 0;
        const QStringList refused =
            Journal
                ? Unpack(ZipFileName, ExtrBaseDir, Password, KeepFiles, Workers, Pacer, *Journal)
                : UnpackAlone(ZipFileName, ExtrBaseDir, Password, KeepFiles, Workers, Pacer);
        if (refused.isEmpty())
            return 0;
        impl_->lastError = QStringLiteral("%1: unsafe entries refused: %2")
                               .arg(ZipFileName, refused.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        impl_->lastError = ErrorMessage(e);
        impl_->lastReason = ErrorReason(e);
    }
    // The component reports its own failures, as the user must see them.
    ShowServiceError(impl_->lastError);
    return 1;
}
