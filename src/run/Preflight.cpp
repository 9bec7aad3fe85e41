/*
 * Looks for what would hinder an installation before it changes the product's folders, and gathers
 * the findings instead of stopping at the first. The checks share one PreflightResult: a hindrance
 * goes into its reasons, a figure or remark into its notes. The checks of checksums and space work
 * through the run and its package source, so those must be ready to read; the others look at the
 * settings and at this PC. A source that fails to answer becomes a reason for checksums, but just
 * a rougher estimate for space.
 */
#include "Preflight.h"

#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "InstallerState.h"
#include "PlatformText.h"
#include "ShellLink.h"
#include "UnpackSpace.h"
#include "WriteAccess.h"

#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

namespace {

// The size of a directory is a figure taken from the archive itself, so a damaged one could
// otherwise ask for an enormous read.
constexpr qint64 DirectoryLimit = 64 * 1024 * 1024;

QString Reason(const std::error_code& code) {
    return QString::fromStdString(code.message());
}

// What an archive unpacks to, from its directory: the file's last bytes
// first, then, when the directory starts before them, from its start on.
std::optional<QList<ZipEntrySize>> DirectoryOf(PackageFiles& files, const RemoteFile& archive) {
    // The size must be known here; CheckSpace leaves out files with a negative one. An archive
    // shorter than ZipEndSearch gives 0, and the whole file is then the tail.
    const qint64 tailStart = std::max<qint64>(0, archive.size - ZipEndSearch);
    const std::optional<QByteArray> tail =
        files.Read(archive.name, archive.size - tailStart, tailStart);
    // Another length means that the file is not as long as the list says, and the offsets worked
    // out from archive.size would point to the wrong bytes.
    if (!tail || tail->size() != archive.size - tailStart)
        return std::nullopt;
    const std::optional<ZipDirectorySpan> span = ZipDirectorySpanIn(*tail, archive.size);
    // The span has to lie within the file before it is used as an offset and a length below.
    if (!span || span->start < 0 || span->start + span->size > archive.size ||
        span->size > DirectoryLimit)
        return std::nullopt;
    QByteArray directory;
    // With 1000 bytes and a tail from 400 on, a directory at 700 is cut from position 300 of the
    // tail, with no second read. One at 200 is read anew from 200.
    if (span->start >= tailStart) {
        directory = tail->mid(span->start - tailStart, span->size);
    } else {
        const std::optional<QByteArray> rest =
            files.Read(archive.name, archive.size - span->start, span->start);
        if (!rest)
            return std::nullopt;
        // The read went on to the end of the file, so the records behind the directory are cut
        // off.
        directory = rest->left(span->size);
    }
    return ZipDirectoryEntries(directory, Deployment().MaxArchiveEntries);
}

// The bytes each disk takes, by the folder a figure names.
class DiskNeeds {
public:
    void Add(const QString& folder, qint64 bytes) {
        QString existing = QFileInfo(folder).absoluteFilePath();
        // The folder may not exist yet, and its disk is found by the nearest parent that does:
        // /opt/a/b with just /opt there is counted for the disk of /opt. The loop ends at the
        // root, whose parent is itself.
        while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
            existing = QFileInfo(existing).absolutePath();
        const QString root = QStorageInfo(existing).rootPath();
        // Must come before needs_[root], which inserts the key: afterwards the root would look
        // known and be left out of order_, and so out of Check.
        if (!needs_.contains(root))
            order_ << root;
        auto& need = needs_[root];
        // The first folder named for a disk stands for it in the messages and when its free space
        // is asked for.
        if (need.folder.isEmpty())
            need.folder = folder;
        // Figures for one disk add up, whichever folder they came with: 300 MB of downloads and
        // 900 MB unpacked need 1200 MB together, though either might fit alone.
        need.bytes += bytes;
    }
    void Check(PreflightResult& result) const {
        for (const QString& root : order_) {
            const Need& need = needs_[root];
            const QString shortfall = SpaceShortfall(need.folder, need.bytes);
            if (!shortfall.isEmpty()) {
                result.reasons << QStringLiteral("not enough space: ") + shortfall;
                continue;
            }
            // The free space can be unknown even though no shortfall was reported. That is said in
            // the note and does not hold up the installation.
            const qint64 free = FreeSpaceFor(need.folder);
            result.notes << QStringLiteral("space: needs %1 in %2, where %3 are free")
                                .arg(Megabytes(need.bytes), need.folder,
                                     free < 0 ? QStringLiteral("an unknown amount")
                                              : Megabytes(free));
        }
    }

private:
    struct Need {
        QString folder;
        qint64 bytes = 0;
    };
    QHash<QString, Need> needs_;
    // The roots in the order they were first met, since a QHash has no stable order of its own to
    // report them in.
    QStringList order_;
};

// The settings that are missing are named together in one reason, so they can be filled in at one
// go.
void CheckScrambler(PreflightResult& result) {
    const QStringList missing = MissingScramblerSettings(Deployment(), CurrentScrambler());
    if (!missing.isEmpty())
        result.reasons << QStringLiteral("%1 does not give %2")
                              .arg(Deployment().SourceFile, missing.join(QStringLiteral(", ")));
}

void CheckChecksums(InstallRun& run, const QList<RemoteFile>& files, PreflightResult& result) {
    int listed = 0;
    for (const RemoteFile& file : files) {
        // Caught for each file, so that a failure on one still lets the rest be checked.
        try {
            // A file without a checksum is a reason just when checksums are required. Otherwise it
            // shows in the count alone, as in "checksums for 3 of 5 files".
            if (run.Checksums().For(file.name))
                ++listed;
            else if (ChecksumsRequired())
                result.reasons << run.Checksums().MissingText(file.name);
        } catch (const InstallerError& e) {
            result.reasons << e.message();
        }
    }
    result.notes << QStringLiteral("checksums for %1 of %2 files").arg(listed).arg(files.size());
}

void CheckSpace(InstallRun& run, int productKind, const QList<RemoteFile>& files,
                PreflightResult& result) {
    const ProductFolders folders = FoldersFor(productKind);
    const QString library = QString::fromUtf16(ProductCatalogue::ExtractionLibrary);
    const QString system = QString::fromUtf16(ProductCatalogue::SystemArchive);
    DiskNeeds disks;
    for (const RemoteFile& file : files) {
        // A negative size would lower the disk's sum and make nonsense of the offsets in
        // DirectoryOf, so the file is named in a note and skipped.
        if (file.size < 0) {
            result.notes << QStringLiteral("%1: size unknown, not counted").arg(file.name);
            continue;
        }
        // The library is counted once, in the install folder, and not as an archive that also
        // unpacks.
        if (file.name == library) {
            disks.Add(folders.install, file.size);
            continue;
        }
        // An archive counts twice: as the downloaded file here and as its unpacked content below,
        // possibly on two disks.
        disks.Add(InstallerState.ExeFolder, file.size);
        const QString into = file.name == system ? folders.modules : folders.install;
        std::optional<QList<ZipEntrySize>> entries;
        // A failed read is not a reason against installing: entries stays empty and the estimate
        // below takes its place.
        try {
            entries = DirectoryOf(run.Files(), file);
        } catch (const InstallerError&) {
        }
        if (entries) {
            const qint64 unpacked = SpaceToUnpack(into, *entries);
            disks.Add(into, unpacked);
            result.notes << QStringLiteral("%1 unpacks to %2 (its directory)")
                                .arg(file.name, Megabytes(unpacked));
        } else {
            disks.Add(into, file.size * EstimatedExpansion);
            result.notes << QStringLiteral("%1 unpacks to about %2 (estimated: %3 times its "
                                           "size, as its directory could not be read)")
                                .arg(file.name, Megabytes(file.size * EstimatedExpansion))
                                .arg(EstimatedExpansion);
        }
    }
    // After the loop, because a disk's sum is complete only once the last file has been counted.
    disks.Check(result);
}

void CheckWritable(int productKind, PreflightResult& result) {
    const ProductFolders folders = FoldersFor(productKind);
    const struct {
        QString what;
        QString folder;
    } places[] = {
        {QStringLiteral("the install folder"), folders.install},
        {QStringLiteral("the installer's folder, where the archives are downloaded"),
         InstallerState.ExeFolder},
    };
    // Both folders are tried, so one refusal does not hide the other. An error code that is set
    // means refused, and its message becomes part of the reason.
    for (const auto& place : places)
        if (const std::error_code refusal = platform::FolderWriteRefusal(ToPath(place.folder)))
            result.reasons << QStringLiteral("%1 %2 cannot be written: %3")
                                  .arg(place.what, place.folder, Reason(refusal));
    const QString key = ConnectionSettings.RegistryKeyPath;
    if (const std::error_code refusal = platform::RegistryWriteRefusal(
            platform::RegistryRoot::CurrentUser, key.toStdU16String()))
        result.reasons << QStringLiteral("the registry key HKEY_CURRENT_USER\\%1 cannot be "
                                         "written: %2")
                              .arg(key, Reason(refusal));
}

void CheckDesktop(PreflightResult& result) {
    const std::filesystem::path desktop = platform::UserDesktopFolder();
    const QString shown = FromPath(desktop);
    // An empty path means that no desktop is known, and there is nothing to probe or create.
    if (desktop.empty()) {
        result.reasons << QStringLiteral("no desktop folder: the shortcut would not be saved");
        return;
    }
    if (QFileInfo(shown).isDir())
        return;
    // The folder is missing here, so the question is whether it could be made. If so, that is a
    // note and no hindrance.
    if (const std::error_code refusal = platform::FolderWriteRefusal(desktop))
        result.reasons << QStringLiteral("the desktop folder %1 is missing and cannot be made "
                                         "(%2): the shortcut would not be saved")
                              .arg(shown, Reason(refusal));
    else
        result.notes << QStringLiteral("the desktop folder %1 will be made").arg(shown);
}

} // namespace

// The checks do not depend on one another's findings; their order just sets the order of the
// reasons and notes. Sizes in files may be negative for unknown.
PreflightResult LookBeforeInstall(InstallRun& run, int productKind,
                                  const QList<RemoteFile>& files) {
    PreflightResult result;
    CheckScrambler(result);
    CheckChecksums(run, files, result);
    CheckSpace(run, productKind, files, result);
    CheckWritable(productKind, result);
    CheckDesktop(result);
    return result;
}
