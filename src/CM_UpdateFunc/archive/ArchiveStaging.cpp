/*
 * Holds the steps of unpacking a zip with libarchive: opening a reader, judging each entry,
 * writing it into a folder stage and moving the stage in. OpenReader returns a configured reader;
 * for each header, PathnameOf gives the name, and Refusal either gives a reason or leaves the
 * relative path that EntryWriter::Write needs. Entries stay in the stage until MoveIn commits it.
 * Errors from libarchive and from the file system are rethrown as InstallerError, with the
 * system's error code where one is known.
 */
#include "ArchiveStaging.h"

#include "ArchiveEntryRules.h"
#include "DeploymentSettings.h"
#include "EscapedText.h"
#include "InstallJournal.h"
#include "InstallerError.h"
#include "OffThread.h"
#include "RunPacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

// An entry's name and link target as UTF-8, none where it has none. On
// Windows the narrow accessors follow the C runtime's locale, which knows no
// Korean unless set, so the wide ones are read there.
#ifdef _WIN32
namespace {
std::optional<QByteArray> Utf8Of(const wchar_t* text) {
    return text ? std::optional(QString::fromWCharArray(text).toUtf8()) : std::nullopt;
}
} // namespace

std::optional<QByteArray> PathnameOf(archive_entry* entry) {
    return Utf8Of(archive_entry_pathname_w(entry));
}

std::optional<QByteArray> LinkTargetOf(archive_entry* entry) {
    return Utf8Of(archive_entry_symlink_w(entry));
}
#else
namespace {
std::optional<QByteArray> Utf8Of(const char* text) {
    // A null pointer gives none, which callers can tell from a name that is present but empty.
    return text ? std::optional(QByteArray(text)) : std::nullopt;
}
} // namespace

// The narrow accessor converts to the current locale's character set, so the locale should be a
// UTF-8 one while names are read.
std::optional<QByteArray> PathnameOf(archive_entry* entry) {
    return Utf8Of(archive_entry_pathname(entry));
}

std::optional<QByteArray> LinkTargetOf(archive_entry* entry) {
    return Utf8Of(archive_entry_symlink(entry));
}
#endif

// The system's error behind a failure, when libarchive kept one. libarchive
// files its own findings under borrowed codes (a damaged archive under
// EILSEQ, a misuse under EINVAL), whose system texts would mislead.
std::error_code CodeOf(archive* a) {
    // Zero means no error and libarchive's miscellaneous code is -1; neither is a system error
    // number. The empty code returned for them tests false, which ReasonOf relies on.
    const int code = archive_errno(a);
    if (code <= 0 || code == EILSEQ || code == EINVAL)
        return {};
    return std::error_code(code, std::generic_category());
}

namespace {

QString ReasonOf(archive* a) {
    const std::error_code code = CodeOf(a);
    return code ? QString::fromStdString(code.message()) : QString();
}

} // namespace

// libarchive's message with the system's reason; `otherwise` where it has
// neither (a zip whose directory is missing ends that way).
QString ErrorOf(archive* a, const QString& otherwise) {
    const char* text = archive_error_string(a);
    QString message = text ? QString::fromUtf8(text) : QString();
    const QString reason = ReasonOf(a);
    // The reason is added only when libarchive's text does not already contain it, so "Write
    // failed" becomes "Write failed: No space left on device" but is not extended twice.
    if (!reason.isEmpty() && !message.contains(reason))
        message = message.isEmpty() ? reason : message + QStringLiteral(": ") + reason;
    return message.isEmpty() ? otherwise : message;
}

const QString DamagedDirectory = QStringLiteral("the archive's directory is missing or damaged");

// A time the archive does not carry keeps the struct's default; only times that are present are
// marked with true.
platform::FileMoments MomentsOf(archive_entry* entry) {
    platform::FileMoments m;
    if (archive_entry_atime_is_set(entry))
        m.access = {true, archive_entry_atime(entry), archive_entry_atime_nsec(entry)};
    if (archive_entry_mtime_is_set(entry))
        m.modification = {true, archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
    return m;
}

// The zip format must already be registered on the reader, because the option is addressed to that
// format by name. libarchive's codes fall as they get worse, so the first test lets a warning pass
// and stops on anything below it.
void ConfigureZipReader(archive* reader, const QString& zipFile, const QString& password) {
    const auto fail = [&] {
        throw InstallerError(QStringLiteral("%1: %2").arg(zipFile, ErrorOf(reader)));
    };
    // Names without the UTF-8 flag come from Korean Windows.
    if (archive_read_set_format_option(reader, "zip", "hdrcharset", "CP949") < ARCHIVE_WARN)
        fail();
    if (!password.isEmpty() &&
        archive_read_add_passphrase(reader, password.toUtf8().constData()) != ARCHIVE_OK)
        fail();
}

ArchiveReader OpenReader(const QString& zipFile, const QString& password, std::size_t blockSize) {
    ArchiveReader reader(archive_read_new());
    if (!reader)
        throw std::bad_alloc();
    // Zip is the only format registered, so a file of another kind is not unpacked by a different
    // format's reader.
    archive_read_support_format_zip(reader.get());
    ConfigureZipReader(reader.get(), zipFile, password);
#ifdef _WIN32
    if (archive_read_open_filename_w(reader.get(), zipFile.toStdWString().c_str(), blockSize) !=
        ARCHIVE_OK)
#else
    if (archive_read_open_filename(reader.get(), QFile::encodeName(zipFile).constData(),
                                   blockSize) != ARCHIVE_OK)
#endif
        throw InstallerError(QStringLiteral("%1: %2").arg(zipFile, ErrorOf(reader.get())));
    return reader;
}

// Builds the lookup set for Refusal: with base "/opt/app", the file "/opt/app/cfg/Run.ini" is kept
// as "cfg/run.ini". The base must be canonical, as each file's folder is made canonical before
// they are compared.
KeptFiles KeptBelow(const QByteArray& base, const QStringList& files) {
    KeptFiles kept;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Only the folder is resolved, so the file itself need not exist. A folder that does not
        // exist resolves to an empty path, and its file is left out.
        const QByteArray folder =
            QFile::encodeName(QFileInfo(info.absolutePath()).canonicalFilePath());
        const QByteArray path = folder + '/' + QFile::encodeName(info.fileName());
        // The added slash keeps "/opt/app2/x" from counting as below "/opt/app".
        if (!folder.isEmpty() && path.startsWith(base + '/'))
            kept.insert(path.mid(base.size() + 1).toLower());
    }
    return kept;
}

// Why an entry may not be written, or empty; `relative` gets its plain
// relative name. `madeLinks` are the links this archive made so far.
QString Refusal(archive_entry* entry, const QByteArray& name, const QSet<QByteArray>& madeLinks,
                const KeptFiles& kept, QByteArray& relative) {
    const EntryName checked = CheckEntryName(name);
    // Set before the later checks, so the caller may find a relative name here even when a refusal
    // is returned. It has to look at the refusal first.
    relative = checked.relative;
    if (!checked.refusal.isEmpty())
        return checked.refusal;
    if (kept.contains(relative.toLower()))
        return QStringLiteral("would replace a file this installation has written");
    // Tested before the type, since a hard link can carry the type of a regular file.
    if (archive_entry_hardlink(entry))
        return QStringLiteral("hard link");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        break;
    case AE_IFLNK: {
        const std::optional<QByteArray> target = LinkTargetOf(entry);
        // A link without a target is refused as well, with an empty target in the message.
        if (!target || !LinkTargetStaysInside(*target))
            return QStringLiteral("link leaving the folder: %1")
                .arg(EscapedText(target.value_or(QByteArray())));
        break;
    }
    default:
        return QStringLiteral("not a file, folder or link");
    }
    // A link that this archive made is never followed; one that was
    // there before (a folder the user keeps on another disk) is.
    for (qsizetype at = relative.indexOf('/'); at >= 0; at = relative.indexOf('/', at + 1))
        if (madeLinks.contains(relative.left(at)))
            return QStringLiteral("path through a link in the archive");
    // For "a/b/c" the loop has looked up the parents "a" and "a/b"; a name without a slash has no
    // parents to look up.
    return {};
}

platform::FolderStage OpenStage(const QString& baseDir, platform::InstallJournal& journal) {
    try {
        // The path is made absolute but not canonical, since a canonical path would come out empty
        // for a folder that does not exist yet.
        return platform::FolderStage(QFile::encodeName(QDir(baseDir).absolutePath()).toStdString(),
                                     journal);
    } catch (const std::exception& e) {
        throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(baseDir),
                             ErrorReason(e));
    }
}

void MoveIn(const QString& zipFile, platform::FolderStage& stage, RunPacer* pacer) {
    // Tens of thousands of renames take a moment.
    try {
        OffThread(pacer, PacePoint::Unpacking, [&stage] { stage.Commit(); });
    } catch (const std::system_error& e) {
        // No entry is named, as the failure belongs to the move as a whole. The code is kept so
        // that the caller can still tell a full disk from a refused write.
        throw InstallerError(
            QStringLiteral("%1: %2").arg(zipFile, QString::fromLocal8Bit(e.what())), e.code());
    }
}

// With a total passed in, several writers add to one counter and the unpacked limit holds for the
// archive as a whole. Without one, the writer counts in its own member, so total_ then points into
// this object.
EntryWriter::EntryWriter(const QString& zipFile, platform::FolderStage& stage, RunPacer* pacer,
                         std::atomic<qint64>* total)
    : zipFile_(zipFile), pacer_(pacer), total_(total ? total : &ownTotal_) {
    try {
        writer_ = std::make_unique<platform::FolderWriter>(stage);
    } catch (const std::system_error& e) {
        throw InstallerError(
            QStringLiteral("%1: %2").arg(zipFile_, QString::fromLocal8Bit(e.what())), e.code());
    }
}

// The relative name must come from Refusal, which also turns away the types that the switch skips.
// The other name serves messages only. Permissions passed by the caller take precedence over those
// in the entry.
void EntryWriter::Write(archive* reader, archive_entry* entry, const QByteArray& name,
                        const QByteArray& relativeName, const BeforeBlock& before,
                        const BlockSeen& seen, std::optional<unsigned> permissions) {
    const std::string relative = relativeName.toStdString();
    const unsigned perm = permissions.value_or(archive_entry_perm(entry));
    try {
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            // The file is begun, filled and finished in this order. An exception while copying
            // skips FinishFile, so the file remains unfinished in the writer.
            writer_->BeginFile(relative, perm);
            CopyData(reader, entry, name, before, seen);
            writer_->FinishFile(archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0,
                                MomentsOf(entry));
            break;
        case AE_IFDIR:
            writer_->MakeFolder(relative, perm, MomentsOf(entry));
            break;
        case AE_IFLNK:
            writer_->MakeLink(relative, LinkTargetOf(entry).value_or(QByteArray()).toStdString(),
                              MomentsOf(entry));
            break;
        default:
            break;
        }
    } catch (const std::system_error& e) {
        // Adds the entry's name, which the file system's error lacks, and passes its code on.
        FailWith(name, QString::fromLocal8Bit(e.what()), e.code());
    }
}

void EntryWriter::CopyData(archive* reader, archive_entry* entry, const QByteArray& name,
                           const BeforeBlock& before, const BlockSeen& seen) {
    const DeploymentSettings& limits = Deployment();
    // -1 stands for an entry without a declared size, for which only the two configured limits
    // apply.
    const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    qint64 written = 0;
    for (;;) {
        // Called before each read, the first included, so a hook that throws ends the copy without
        // reading another block.
        if (before)
            before();
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        // Bad CRCs and wrong sizes come as warnings.
        if (r != ARCHIVE_OK)
            Fail(reader, name);
        written += static_cast<qint64>(size);
        // Adding and reading the sum is one atomic step, so writers on several threads each check
        // a total that includes their own block.
        const qint64 total = *total_ += static_cast<qint64>(size);
        // Checked before the block is written, so the excess does not reach the file. With 100
        // bytes declared, a 64-byte block at offset 0 passes, and another at offset 64 would end
        // at 128 and is refused.
        if ((declared >= 0 && offset + static_cast<qint64>(size) > declared) ||
            written > limits.MaxEntryMegabytes * MiB || total > limits.MaxUnpackedMegabytes * MiB)
            FailWith(name, QStringLiteral("more data than the archive declares"));
        // The block's memory belongs to libarchive and is good only until the next read, so the
        // writer and the hook must be done with it within this turn.
        writer_->Write(block, size, offset);
        if (seen)
            seen(block, size);
        // One large entry takes seconds; the window runs between its blocks.
        Pace(pacer_, PacePoint::Unpacking);
    }
}

void EntryWriter::FailWith(const QByteArray& entry, const QString& what,
                           std::error_code reason) const {
    // The entry's name comes from the archive, so it is escaped before it goes into a message.
    throw InstallerError(QStringLiteral("%1: %2: %3").arg(zipFile_, EscapedText(entry), what),
                         reason);
}

// Reads the error the reader holds now, so it must run before another call on that reader. The
// entry is empty when its name could not be read; the message then names the archive alone.
void EntryWriter::Fail(archive* a, const QByteArray& entry) const {
    if (entry.isEmpty())
        throw InstallerError(QStringLiteral("%1: %2").arg(zipFile_, ErrorOf(a)), CodeOf(a));
    FailWith(entry, ErrorOf(a), CodeOf(a));
}
