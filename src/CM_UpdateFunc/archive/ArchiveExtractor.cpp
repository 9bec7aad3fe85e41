#include "ArchiveExtractor.h"

#include "ArchiveEntryRules.h"
#include "DeploymentSettings.h"
#include "EscapedText.h"
#include "InstallerError.h"
#include "ServiceHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <memory>
#include <system_error>
#include <unistd.h>
#ifndef _WIN32
#include <locale.h>
#endif

namespace {

struct ReadFree {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const noexcept { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ReadFree>;
using DiskWriter = std::unique_ptr<archive, WriteFree>;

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

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
#endif
public:
    Utf8CType(const Utf8CType&) = delete;
    Utf8CType& operator=(const Utf8CType&) = delete;
};

// The system's reason for a failure, when libarchive kept one.
QString ReasonOf(archive* a) {
    const int code = archive_errno(a);
    return code > 0 ? QString::fromStdString(std::generic_category().message(code)) : QString();
}

// libarchive's message with the system's reason; `otherwise` where it has
// neither (a zip whose directory is missing ends that way).
QString ErrorOf(archive* a,
                const QString& otherwise = QStringLiteral("the archive cannot be read")) {
    const char* text = archive_error_string(a);
    QString message = text ? QString::fromUtf8(text) : QString();
    const QString reason = ReasonOf(a);
    if (!reason.isEmpty() && !message.contains(reason))
        message = message.isEmpty() ? reason : message + QStringLiteral(": ") + reason;
    return message.isEmpty() ? otherwise : message;
}

const QString DamagedDirectory = QStringLiteral("the archive's directory is missing or damaged");

// Warnings of the disk writer that mean data did not reach the disk; others
// (a time or permission that could not be set) leave the file whole.
bool LostWrite(archive* a) {
    switch (archive_errno(a)) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
    case EFBIG:
        return true;
    default:
        return false;
    }
}

constexpr qint64 MiB = 1024 * 1024;

QString Megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg((bytes + MiB - 1) / MiB);
}

// Paths are passed to libarchive as absolute names below the base, which is
// free of links; whether a link on the way may be followed is decided here.
constexpr int DiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

ArchiveReader OpenReader(const QString& zipFile, const QString& password,
                         std::size_t blockSize = 128 * 1024) {
    ArchiveReader reader(archive_read_new());
    if (!reader)
        throw std::bad_alloc();
    const auto fail = [&] {
        throw InstallerError(QStringLiteral("%1: %2").arg(zipFile, ErrorOf(reader.get())));
    };
    archive_read_support_format_zip(reader.get());
    // Names without the UTF-8 flag come from Korean Windows.
    if (archive_read_set_format_option(reader.get(), "zip", "hdrcharset", "CP949") < ARCHIVE_WARN)
        fail();
    if (!password.isEmpty() &&
        archive_read_add_passphrase(reader.get(), password.toUtf8().constData()) != ARCHIVE_OK)
        fail();
    if (archive_read_open_filename(reader.get(), QFile::encodeName(zipFile).constData(),
                                   blockSize) != ARCHIVE_OK)
        fail();
    return reader;
}

// What the archive says it holds, read from its directory before anything is
// written: an archive that would not fit or that expands absurdly is refused
// as a whole.
void CheckDeclaredSize(const QString& zipFile, const QString& password, const QString& baseDir) {
    const DeploymentSettings& limits = Deployment();
    // Each header is read from its entry's local header: small blocks keep
    // this pass from reading the whole archive.
    ArchiveReader reader = OpenReader(zipFile, password, 4096);
    archive_entry* entry = nullptr;
    qint64 entries = 0;
    qint64 total = 0;
    for (;;) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            throw InstallerError(
                QStringLiteral("%1: %2").arg(zipFile, ErrorOf(reader.get(), DamagedDirectory)));
        if (++entries > limits.MaxArchiveEntries)
            throw InstallerError(QStringLiteral("%1: more than %2 entries")
                                     .arg(zipFile)
                                     .arg(limits.MaxArchiveEntries));
        if (archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
            continue;
        const qint64 size = archive_entry_size(entry);
        if (size < 0 || size > limits.MaxEntryMegabytes * MiB)
            throw InstallerError(QStringLiteral("%1: %2: %3 is more than an entry may hold (%4)")
                                     .arg(zipFile, EscapedText(archive_entry_pathname(entry)),
                                          Megabytes(size),
                                          Megabytes(limits.MaxEntryMegabytes * MiB)));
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
    const QStorageInfo disk(baseDir);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < total)
        throw InstallerError(
            QStringLiteral("%1: needs %2 in %3, where %4 are free")
                .arg(zipFile, Megabytes(total), baseDir, Megabytes(disk.bytesAvailable())));
}

class Unpacker {
public:
    Unpacker(const QString& zipFile, const QString& baseDir, const QString& password)
        : zipFile_(zipFile) {
        if (!QDir().mkpath(baseDir))
            throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(baseDir));
        // Entries go to absolute paths below the base; with the base free of
        // symbolic links, a link met on the way is one that is in the folder.
        base_ = QFile::encodeName(QFileInfo(baseDir).canonicalFilePath()) + '/';
        CheckDeclaredSize(zipFile, password, baseDir);
        reader_ = OpenReader(zipFile, password);
        writer_.reset(archive_write_disk_new());
        if (!writer_)
            throw std::bad_alloc();
        archive_write_disk_set_options(writer_.get(), DiskFlags);
    }

    // Closing the writer finishes the entry it was writing (padding it to its
    // declared size): only then can the file of a failed entry be removed.
    ~Unpacker() {
        writer_.reset();
        if (!pendingFile_.isEmpty())
            ::unlink(pendingFile_.constData());
    }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Unpacks every entry; unsafe ones are refused one by one and listed.
    QStringList run() {
        QStringList refused;
        archive_entry* entry = nullptr;
        for (;;) {
            PumpEvents();
            const int r = archive_read_next_header(reader_.get(), &entry);
            if (r == ARCHIVE_EOF)
                break;
            // A warning here is a name that would not convert: the file
            // would land under a wrong name.
            if (r != ARCHIVE_OK)
                throw InstallerError(QStringLiteral("%1: %2").arg(
                    zipFile_, ErrorOf(reader_.get(), DamagedDirectory)));
            const char* rawName = archive_entry_pathname(entry);
            if (!rawName)
                fail(reader_.get());
            const QByteArray name(rawName);
            const QString refusal = unsafe(entry, name);
            if (!refusal.isEmpty()) {
                refused << QStringLiteral("%1 (%2)").arg(EscapedText(name), refusal);
                continue;
            }
            if (relative_.isEmpty())
                continue;
            archive_entry_copy_pathname(entry, (base_ + relative_).constData());
            const bool isFile = archive_entry_filetype(entry) == AE_IFREG;
            const int w = archive_write_header(writer_.get(), entry);
            if (w < ARCHIVE_WARN || (w == ARCHIVE_WARN && LostWrite(writer_.get())))
                fail(writer_.get(), name);
            if (isFile)
                pendingFile_ = base_ + relative_;
            copyData(entry, name);
            const int f = archive_write_finish_entry(writer_.get());
            if (f < ARCHIVE_WARN || (f == ARCHIVE_WARN && LostWrite(writer_.get())))
                fail(writer_.get(), name);
            pendingFile_.clear();
            if (archive_entry_filetype(entry) == AE_IFLNK)
                madeLinks_ << relative_;
        }
        const int c = archive_write_close(writer_.get());
        if (c < ARCHIVE_WARN || (c == ARCHIVE_WARN && LostWrite(writer_.get())))
            fail(writer_.get());
        return refused;
    }

private:
    // Why the entry may not be written, or empty; sets relative_.
    QString unsafe(archive_entry* entry, const QByteArray& name) {
        const EntryName checked = CheckEntryName(name);
        relative_ = checked.relative;
        if (!checked.refusal.isEmpty())
            return checked.refusal;
        if (archive_entry_hardlink(entry))
            return QStringLiteral("hard link");
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            break;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (!target || !LinkTargetStaysInside(target))
                return QStringLiteral("link leaving the folder: %1")
                    .arg(EscapedText(target ? target : ""));
            break;
        }
        default:
            return QStringLiteral("not a file, folder or link");
        }
        // A link that this archive made is never followed; one that was
        // there before (a folder the user keeps on another disk) is.
        for (qsizetype at = relative_.indexOf('/'); at >= 0; at = relative_.indexOf('/', at + 1))
            if (madeLinks_.contains(relative_.left(at)))
                return QStringLiteral("path through a link in the archive");
        return {};
    }

    void copyData(archive_entry* entry, const QByteArray& name) {
        const DeploymentSettings& limits = Deployment();
        const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        qint64 written = 0;
        for (;;) {
            const int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                return;
            // Bad CRCs and wrong sizes come as warnings.
            if (r != ARCHIVE_OK)
                fail(reader_.get(), name);
            written += static_cast<qint64>(size);
            total_ += static_cast<qint64>(size);
            if ((declared >= 0 && offset + static_cast<qint64>(size) > declared) ||
                written > limits.MaxEntryMegabytes * MiB ||
                total_ > limits.MaxUnpackedMegabytes * MiB)
                failWith(name, QStringLiteral("more data than the archive declares"));
            // A failed write is only a warning to libarchive, which would pad
            // the file with zeros to its size.
            if (archive_write_data_block(writer_.get(), block, size, offset) != ARCHIVE_OK)
                fail(writer_.get(), name);
        }
    }

    [[noreturn]] void failWith(const QByteArray& entry, const QString& what) const {
        throw InstallerError(QStringLiteral("%1: %2: %3").arg(zipFile_, EscapedText(entry), what));
    }

    [[noreturn]] void fail(archive* a, const QByteArray& entry = {}) const {
        if (entry.isEmpty())
            throw InstallerError(QStringLiteral("%1: %2").arg(zipFile_, ErrorOf(a)));
        failWith(entry, ErrorOf(a));
    }

    QString zipFile_;
    QByteArray base_;
    QByteArray relative_;
    QByteArray pendingFile_;
    QSet<QByteArray> madeLinks_;
    qint64 total_ = 0;
    ArchiveReader reader_;
    DiskWriter writer_;
};

} // namespace

struct ArchiveExtractor::Impl {
    QString lastError;
};

ArchiveExtractor::ArchiveExtractor() : impl_(std::make_unique<Impl>()) {}

ArchiveExtractor::~ArchiveExtractor() = default;

const QString& ArchiveExtractor::LastError() const {
    return impl_->lastError;
}

int ArchiveExtractor::Extract() {
    impl_->lastError.clear();
    try {
        const Utf8CType utf8;
        const QStringList refused = Unpacker(ZipFileName, ExtrBaseDir, Password).run();
        if (refused.isEmpty())
            return 0;
        impl_->lastError = QStringLiteral("%1: unsafe entries refused: %2")
                               .arg(ZipFileName, refused.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        impl_->lastError = ErrorMessage(e);
    }
    // The component reports its own failures, as the user must see them.
    ShowServiceError(impl_->lastError);
    return 1;
}
