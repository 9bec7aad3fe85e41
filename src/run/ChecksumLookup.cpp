/*
 * Finds the expected SHA-256 digest of a file by trying the source's common list first and the
 * file's own checksum file second. For drives both and keeps its answers in found_, so a name is
 * settled once per object. ReadList and OwnFile share refusalSpent_, which records that the source
 * has already turned down one request.
 */
#include "ChecksumLookup.h"

#include "DeploymentSettings.h"
#include "PackageFiles.h"
#include "RunLog.h"

namespace {

const QString Step = QStringLiteral("checksums");
// A checksum file lists a folder's files: a few lines each.
constexpr qint64 ListLimit = 1024 * 1024;

// A NAME.sha256 as sha256sum writes it for the name, or the bare digest.
QByteArray DigestIn(const QByteArray& text, const QString& name) {
    // The list form is tried first; only if it has no entry for the name is the whole text taken
    // as a digest.
    if (const QByteArray digest = ChecksumList::Parse(text).Find(name); !digest.isEmpty())
        return digest;
    const QByteArray bare = text.trimmed();
    // fromHex skips characters that are not hexadecimal, so its success proves little. The text
    // counts only if it has 64 characters and the 32 decoded bytes turn back into the same text.
    const QByteArray digest = QByteArray::fromHex(bare);
    return bare.size() == 64 && digest.toHex() == bare.toLower() ? digest : QByteArray();
}

} // namespace

bool ChecksumsRequired() {
    return Deployment().RequireChecksums;
}

void ChecksumLookup::ReadList() {
    if (listRead_)
        return;
    // Set before the read, so the list is asked for once even when the read throws.
    listRead_ = true;
    const std::optional<QByteArray> text = files_.Read(ChecksumListName, ListLimit);
    if (!text) {
        refusalSpent_ = true;
        RunLogStep(Step, QStringLiteral("none"),
                   QStringLiteral("no %1 %2").arg(ChecksumListName, files_.Origin()));
        return;
    }
    // A list that was read but has no entries does not spend the refusal, since the source did
    // deliver a file.
    list_ = ChecksumList::Parse(*text);
    RunLogStep(Step, QStringLiteral("ok"),
               QStringLiteral("%1 %2: %3 entries%4")
                   .arg(ChecksumListName, files_.Origin())
                   .arg(list_->Size())
                   .arg(list_->Skipped() ? QStringLiteral(", %1 lines skipped that are not "
                                                          "checksums")
                                               .arg(list_->Skipped())
                                         : QString()));
}

// The result None is remembered like a digest, so a file without a checksum is not searched for
// again. An exception stores nothing.
std::optional<ExpectedChecksum> ChecksumLookup::For(const QString& name) {
    if (const auto known = found_.constFind(name); known != found_.cend())
        return *known;
    ReadList();
    std::optional<ExpectedChecksum> expected;
    if (list_)
        if (const QByteArray digest = list_->Find(name); !digest.isEmpty())
            expected = ExpectedChecksum{digest, ChecksumListName, files_.Origin()};
    if (!expected)
        expected = OwnFile(name);
    found_.insert(name, expected);
    return expected;
}

// Holds gives three answers. On false, nothing is requested. On true, the file is read. When the
// source cannot tell, the file is tried until one request has been refused, and after that only if
// RequireChecksums is on.
std::optional<ExpectedChecksum> ChecksumLookup::OwnFile(const QString& name) {
    const QString own = ChecksumFileName(name);
    // One refused request is all a source without checksums costs: once it
    // is spent, a checksum file is asked for only where the source says it
    // is there, or where checksums are required.
    const std::optional<bool> there = files_.Holds(own);
    if (there == false || (!there && refusalSpent_ && !ChecksumsRequired())) {
        RunLogStep(Step, QStringLiteral("none"),
                   QStringLiteral("no checksum for %1 %2").arg(name, files_.Origin()));
        return std::nullopt;
    }
    const std::optional<QByteArray> text = files_.Read(own, ListLimit);
    // This counts even when Holds said the file was there, and it affects the names looked up
    // later.
    if (!text)
        refusalSpent_ = true;
    const QByteArray digest = text ? DigestIn(*text, name) : QByteArray();
    // An unreadable digest ends the same way as an absent file; only the log text tells them
    // apart.
    if (digest.isEmpty()) {
        RunLogStep(
            Step, QStringLiteral("none"),
            text ? QStringLiteral("%1 %2 holds no checksum for %3").arg(own, files_.Origin(), name)
                 : QStringLiteral("no checksum for %1 %2").arg(name, files_.Origin()));
        return std::nullopt;
    }
    RunLogStep(Step, QStringLiteral("ok"), QStringLiteral("%1 %2").arg(own, files_.Origin()));
    return ExpectedChecksum{digest, own, files_.Origin()};
}

QString ChecksumLookup::MissingText(const QString& name) const {
    return QStringLiteral("%1 has no checksum: neither %2 nor %3 %4 lists it, and "
                          "RequireChecksums = yes refuses a file without one.")
        .arg(name, ChecksumListName, ChecksumFileName(name), files_.Origin());
}
