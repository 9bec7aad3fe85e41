#pragma once

// What every way of unpacking a zip shares: libarchive's reader and its
// texts, the rules an entry must pass, and the writing of one entry into a
// FolderStage with the limits the deployment sets.

#include "FileMoments.h"
#include "FolderStage.h"
#include "FolderWriter.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#ifndef _WIN32
#include <locale.h>
#endif

class RunPacer;
namespace platform {
class InstallJournal;
}

struct ArchiveReadFree {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// libarchive converts CP949 names into the charset of LC_CTYPE, so that has
// to be UTF-8 while it works; the change is this thread's only, for the call.
class Utf8CType {
public:
#ifndef _WIN32
    Utf8CType() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~Utf8CType() {
        if (locale_) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
#else
    // Windows converts names through its own wide calls, whatever the
    // locale. (Not defaulted: a guard of a trivial type counts as unused.)
    Utf8CType() {}
#endif
    Utf8CType(const Utf8CType&) = delete;
    Utf8CType& operator=(const Utf8CType&) = delete;

#ifndef _WIN32
private:
    locale_t locale_;
    locale_t previous_ = nullptr;
#endif
};

// An entry's name and link target as UTF-8, none where it has none.
std::optional<QByteArray> PathnameOf(archive_entry* entry);
std::optional<QByteArray> LinkTargetOf(archive_entry* entry);

// The system's error behind a failure, when libarchive kept one.
std::error_code CodeOf(archive* a);
// libarchive's message with the system's reason; `otherwise` where it has
// neither (a zip whose directory is missing ends that way).
QString ErrorOf(archive* a,
                const QString& otherwise = QStringLiteral("the archive cannot be read"));

extern const QString DamagedDirectory;
inline constexpr qint64 MiB = 1024 * 1024;

platform::FileMoments MomentsOf(archive_entry* entry);

// The zip reader's settings: Korean names, the password.
void ConfigureZipReader(archive* reader, const QString& zipFile, const QString& password);
// A reader of the complete file, directory first.
ArchiveReader OpenReader(const QString& zipFile, const QString& password,
                         std::size_t blockSize = 128 * 1024);

// Files the run wrote below the destination, by relative name in lower
// case, as Windows compares names.
using KeptFiles = QSet<QByteArray>;
KeptFiles KeptBelow(const QByteArray& base, const QStringList& files);

// Why an entry may not be written, or empty; `relative` gets its plain
// relative name. `madeLinks` are the links this archive made so far.
QString Refusal(archive_entry* entry, const QByteArray& name, const QSet<QByteArray>& madeLinks,
                const KeptFiles& kept, QByteArray& relative);

// The stage of one archive below `baseDir`. Throws InstallerError.
platform::FolderStage OpenStage(const QString& baseDir, platform::InstallJournal& journal);
// The staged entries moved into their places, paced. Throws InstallerError.
void MoveIn(const QString& zipFile, platform::FolderStage& stage, RunPacer* pacer);

// Writes the entries a reader stands at into one stage through a writer of
// its own, paced between blocks, failures thrown as InstallerError naming
// the archive and the entry. A file begun and not finished goes with it.
class EntryWriter {
public:
    // `total` counts the bytes of every writer of the archive (none: its own).
    EntryWriter(const QString& zipFile, platform::FolderStage& stage, RunPacer* pacer,
                std::atomic<qint64>* total = nullptr);

    // Runs before each block (and may throw); sees each block written.
    using BeforeBlock = std::function<void()>;
    using BlockSeen = std::function<void(const void* data, std::size_t size)>;
    // The entry `name`, at `relative`, with these permission bits (none:
    // the entry's own).
    void Write(archive* reader, archive_entry* entry, const QByteArray& name,
               const QByteArray& relative, const BeforeBlock& before = {},
               const BlockSeen& seen = {}, std::optional<unsigned> permissions = {});
    void Close() { writer_->Close(); }
    platform::FolderWriter& Writer() { return *writer_; }

    [[noreturn]] void FailWith(const QByteArray& entry, const QString& what,
                               std::error_code reason = {}) const;
    [[noreturn]] void Fail(archive* a, const QByteArray& entry = {}) const;

private:
    void CopyData(archive* reader, archive_entry* entry, const QByteArray& name,
                  const BeforeBlock& before, const BlockSeen& seen);

    QString zipFile_;
    RunPacer* pacer_;
    std::atomic<qint64> ownTotal_{0};
    std::atomic<qint64>* total_;
    std::unique_ptr<platform::FolderWriter> writer_;
};
