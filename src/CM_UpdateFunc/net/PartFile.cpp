#include "PartFile.h"

#include "InstallerError.h"
#include "PlatformText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace {

const QString Suffix = QStringLiteral(".part");
constexpr qsizetype TagDigits = 8;

QString PartFileName(const QString& targetName, quint32 tag) {
    return u'.' + targetName + u'.' +
           QStringLiteral("%1").arg(tag, TagDigits, 16, QLatin1Char('0')) + Suffix;
}

} // namespace

PartFile::PartFile(const QString& target) : target_(target) {
    const QFileInfo info(target);
    // A name taken by another download (or one just removed as stale by
    // another run) is tried again under a new tag.
    for (int attempt = 0; !held_; ++attempt) {
        path_ =
            QDir(info.absolutePath())
                .filePath(PartFileName(info.fileName(), QRandomGenerator::global()->generate()));
        try {
            held_.emplace(ToPath(path_));
        } catch (const std::filesystem::filesystem_error& e) {
            if (e.code() != std::errc::file_exists || attempt == 8)
                throw InstallerError(QStringLiteral("Cannot create %1: %2")
                                         .arg(path_, QString::fromStdString(e.code().message())));
        }
    }
}

PartFile::~PartFile() {
    if (!committed_)
        QFile::remove(path_);
}

void PartFile::commit() {
    if (const std::error_code reason = held_->RenameTo(ToPath(target_)))
        throw InstallerError(QStringLiteral("Cannot rename %1 to %2: %3")
                                 .arg(path_, target_, QString::fromStdString(reason.message())));
    committed_ = true;
}

bool PartFile::IsPartFileOf(const QString& fileName, const QString& targetName) {
    const QString prefix = u'.' + targetName + u'.';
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
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsPartFileOf(name, info.fileName()))
            platform::RemoveUnlessHeld(ToPath(folder.filePath(name)));
}
