/*
 * Unpacks a zip archive through libarchive, passing each entry's header and then its data blocks
 * from a reader to a disk writer. Extract switches the thread's locale, and Unpacker opens the
 * archive in its constructor and does the work in run. A refused entry is noted and skipped, while
 * other failures throw and end the run; Extract reports either kind and returns 1. Files written
 * before a failure stay on disk.
 */
#include "ExtractArchive.h"
#include "InstallerError.h"
#include "ServiceHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cctype>
#include <clocale>
#include <memory>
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
    // newlocale gives null where the system lacks this locale; the thread then keeps its own and
    // the destructor has nothing to undo.
    Utf8CType() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~Utf8CType() {
        if (locale_) {
            // The thread has to leave the locale before it is freed, as freeing one in use is
            // undefined.
            uselocale(previous_);
            freelocale(locale_);
        }
    }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
#endif
public:
    // A copy would restore and free the same locale twice.
    Utf8CType(const Utf8CType&) = delete;
    Utf8CType& operator=(const Utf8CType&) = delete;
};

QString ErrorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// A drive letter counts with or without a slash after it, so "C:x" is absolute too. For a
// one-letter name the second test reads just the terminator. The cast keeps bytes above 0x7F
// within the range isalpha accepts.
bool IsAbsoluteName(const char* name) {
    return name[0] == '/' || name[0] == '\\' ||
           (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}

// Restores file times and refuses ".." and paths through symbolic links. The flag against absolute
// paths has to stay out, since run gives the writer absolute paths for all entries.
constexpr int DiskFlags =
    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

class Unpacker {
public:
    Unpacker(const QString& zipFile, const QString& baseDir, const QString& password)
        : zipFile_(zipFile) {
        if (!QDir().mkpath(baseDir))
            throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(baseDir));
        // Entries go to absolute paths below the base; with the base free of
        // symbolic links, every link libarchive meets on the way is the archive's.
        base_ = QFile::encodeName(QFileInfo(baseDir).canonicalFilePath()) + '/';

        // Both handles are members, so they are freed even when a later step of the constructor
        // throws.
        reader_.reset(archive_read_new());
        writer_.reset(archive_write_disk_new());
        if (!reader_ || !writer_)
            throw std::bad_alloc();
        archive_read_support_format_zip(reader_.get());
        // Names without the UTF-8 flag come from Korean Windows.
        if (archive_read_set_format_option(reader_.get(), "zip", "hdrcharset", "CP949") <
            ARCHIVE_WARN)
            fail(reader_.get());
        // libarchive rejects an empty passphrase, so none is added then.
        if (!password.isEmpty() &&
            archive_read_add_passphrase(reader_.get(), password.toUtf8().constData()) != ARCHIVE_OK)
            fail(reader_.get());
        if (archive_read_open_filename(reader_.get(), QFile::encodeName(zipFile).constData(),
                                       128 * 1024) != ARCHIVE_OK)
            fail(reader_.get());
        archive_write_disk_set_options(writer_.get(), DiskFlags);
    }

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
                fail(reader_.get());
            const char* rawName = archive_entry_pathname(entry);
            if (!rawName)
                fail(reader_.get());
            // Copied, because setting the entry's new path below replaces the string that rawName
            // points to.
            const QByteArray name(rawName);
            if (name.isEmpty())
                continue;
            if (IsAbsoluteName(name.constData())) {
                refused << QStringLiteral("%1 (absolute path)").arg(QString::fromUtf8(name));
                // Moving on is enough: reading the next header skips any data left unread.
                continue;
            }
            // The absolute test has to come before this, as the prefix would hide a leading slash.
            // With base "/srv/app/", "bin/a.txt" becomes "/srv/app/bin/a.txt".
            archive_entry_copy_pathname(entry, (base_ + name).constData());
            const int w = archive_write_header(writer_.get(), entry);
            if (w == ARCHIVE_FATAL)
                fail(writer_.get(), name);
            // libarchive's codes fall with severity: OK, WARN, FAILED, FATAL. With FATAL handled
            // above, this catches an entry the writer would not take, such as one with ".." in its
            // path; a mere warning goes on to the data.
            if (w < ARCHIVE_WARN) {
                refused << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name),
                                                         ErrorOf(writer_.get()));
                continue;
            }
            copyData(name);
            if (archive_write_finish_entry(writer_.get()) < ARCHIVE_WARN)
                fail(writer_.get(), name);
        }
        // Closed explicitly because folder times are set at this point, and an error in the
        // destructor's free would go unnoticed.
        if (archive_write_close(writer_.get()) < ARCHIVE_WARN)
            fail(writer_.get());
        return refused;
    }

private:
    void copyData(const QByteArray& name) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                return;
            // Bad CRCs and wrong sizes come as warnings.
            if (r != ARCHIVE_OK)
                fail(reader_.get(), name);
            // The reader's offset is passed on, so that a block lands in its place even after a
            // gap. Warnings are tolerated from the writer, though not from the reader above.
            if (archive_write_data_block(writer_.get(), block, size, offset) < ARCHIVE_WARN)
                fail(writer_.get(), name);
        }
    }

    [[noreturn]] void fail(archive* a, const QByteArray& entry = {}) const {
        if (entry.isEmpty())
            throw InstallerError(QStringLiteral("%1: %2").arg(zipFile_, ErrorOf(a)));
        throw InstallerError(
            QStringLiteral("%1: %2: %3").arg(zipFile_, QString::fromUtf8(entry), ErrorOf(a)));
    }

    QString zipFile_;
    QByteArray base_;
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
        // Declared before the Unpacker, so the locale covers opening, reading and freeing the
        // archive, and is restored before an error is shown.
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
