/*
 * Holds a download's bytes in a part file whose name carries an eight-digit tag, random for a
 * fresh file and a fingerprint of the origin for a kept one. The constructor either adopts a kept
 * part or creates a new one, and after that the object ends in commit, keep or removal by the
 * destructor. held_ shows whether this object still owns the file, and committed_ that it now
 * bears the target's name. The static functions work from file names alone, so they also find
 * parts left by other runs.
 */
#include "PartFile.h"

#include "InstallerError.h"
#include "PlatformText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace {

const QString Suffix = QStringLiteral(".part");
constexpr qsizetype TagDigits = 8;

// The tag is padded with zeros to a fixed width, which IsPartFileOf relies on: target a.zip with
// tag 0x1a2b gives ".a.zip.00001a2b.part".
QString PartFileName(const QString& targetName, quint32 tag) {
    return u'.' + targetName + u'.' +
           QStringLiteral("%1").arg(tag, TagDigits, 16, QLatin1Char('0')) + Suffix;
}

// FNV-1a over the origin's text: where the file came from and what the
// server said of it.
quint32 Fingerprint(const PartFile::Origin& origin) {
    quint32 hash = 2166136261u;
    const QByteArray text = QStringLiteral("%1|%2|%3")
                                .arg(origin.server)
                                .arg(origin.size)
                                .arg(origin.modified)
                                .toUtf8();
    for (const char c : text) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, so the
        // same origin gives the same tag on every platform.
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    return hash;
}

QString KeptPath(const QString& target, const PartFile::Origin& origin) {
    const QFileInfo info(target);
    return QDir(info.absolutePath()).filePath(PartFileName(info.fileName(), Fingerprint(origin)));
}

} // namespace

PartFile::PartFile(const QString& target) : target_(target) {
    create();
}

PartFile::PartFile(const QString& target, const Origin& origin) : target_(target) {
    if (!adopt(origin))
        create();
}

bool PartFile::adopt(const Origin& origin) {
    const QString kept = KeptPath(target_, origin);
    const QFileInfo info(kept);
    // A size or time of -1 means unknown, and then nothing could prove that the part belongs to
    // this file. A symbolic link is refused as well.
    if (origin.size < 0 || origin.modified < 0 || !info.isFile() || info.isSymLink())
        return false;
    try {
        held_.emplace(ToPath(kept), platform::HeldFile::Existing{});
    } catch (const std::filesystem::filesystem_error&) {
        return false; // another download holds it, or it went
    }
    // The fingerprint stands for the size; the time is checked as it is,
    // and a part can never be longer than its file.
    const QFileInfo now(kept);
    // Read again now that the file is held. For an origin of 1000 bytes a part of 400 or of 1000
    // is accepted, one of 1001 is not.
    if (now.lastModified().toSecsSinceEpoch() != origin.modified || now.size() > origin.size) {
        held_.reset();
        return false;
    }
    path_ = kept;
    keptBytes_ = now.size();
    return true;
}

void PartFile::create() {
    const QFileInfo info(target_);
    // A name taken by another download (or one just removed as stale by
    // another run) is tried again under a new tag.
    for (int attempt = 0; !held_; ++attempt) {
        path_ =
            QDir(info.absolutePath())
                .filePath(PartFileName(info.fileName(), QRandomGenerator::global()->generate()));
        try {
            held_.emplace(ToPath(path_));
        } catch (const std::filesystem::filesystem_error& e) {
            // Only a name that already exists is worth another tag; other errors, such as a
            // missing folder, throw at once. Attempts 0 to 8 allow nine names in all.
            if (e.code() != std::errc::file_exists || attempt == 8)
                throw InstallerError(QStringLiteral("Cannot create %1: %2")
                                         .arg(path_, QString::fromStdString(e.code().message())));
        }
    }
}

PartFile::~PartFile() {
    // After keep has let the file go held_ is empty, so the kept part survives this object.
    if (committed_ || !held_)
        return;
    // Windows deletes no file that is held open: there it is let go first.
    if (!QFile::remove(path_)) {
        held_.reset();
        QFile::remove(path_);
    }
}

bool PartFile::keep(const Origin& origin) noexcept {
    if (committed_ || !held_ || origin.size < 0 || origin.modified < 0)
        return false;
    try {
        const QString kept = KeptPath(target_, origin);
        if (kept != path_) {
            // Renamed while still held. If that fails, held_ stays set and the destructor removes
            // the file. A part taken over for the same origin already has the right name and skips
            // this.
            if (held_->RenameTo(ToPath(kept)))
                return false;
            path_ = kept;
        }
        held_.reset();
        // The destructor no longer acts once held_ is empty, so a failure from here on has to
        // remove the file itself. Without the server's time adopt would refuse the part anyway.
        QFile file(path_);
        // Its time is the server's, so a later download can tell it is the same file.
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(origin.modified, Qt::UTC),
                              QFileDevice::FileModificationTime)) {
            file.close();
            QFile::remove(path_);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void PartFile::commit() {
    // Needs a file that is still held, so it must not follow a successful keep. When the rename
    // fails committed_ stays false and the destructor removes the part.
    if (const std::error_code reason = held_->RenameTo(ToPath(target_)))
        throw InstallerError(QStringLiteral("Cannot rename %1 to %2: %3")
                                 .arg(path_, target_, QString::fromStdString(reason.message())));
    committed_ = true;
}

bool PartFile::HasPartFiles(const QString& target) {
    const QFileInfo info(target);
    const QStringList names =
        QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return IsPartFileOf(name, info.fileName()); });
}

bool PartFile::IsPartFileOf(const QString& fileName, const QString& targetName) {
    const QString prefix = u'.' + targetName + u'.';
    // The exact length keeps targets with similar names apart: ".a.b.12345678.part" belongs to
    // "a.b" and not to "a", although it starts with ".a.".
    if (fileName.size() != prefix.size() + TagDigits + Suffix.size() ||
        !fileName.startsWith(prefix) || !fileName.endsWith(Suffix))
        return false;
    const QString tag = fileName.mid(prefix.size(), TagDigits);
    return std::all_of(tag.begin(), tag.end(), [](QChar c) {
        const char16_t u = c.toLower().unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
    });
}

void PartFile::RemoveStale(const QString& target) {
    const QFileInfo info(target);
    const QDir folder(info.absolutePath());
    // A kept part is held by nobody between downloads, so a caller that wants to continue one must
    // construct its PartFile before calling this.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsPartFileOf(name, info.fileName()))
            platform::RemoveUnlessHeld(ToPath(folder.filePath(name)));
}
