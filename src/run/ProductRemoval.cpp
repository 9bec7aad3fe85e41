/*
 * Uninstalls one product by its stored manifest. RemoveProduct first sorts the listed files into
 * shared, missing and going, and scans the product's folders for unlisted ones; a dry run ends
 * there with nothing changed. A real run then unregisters components, deletes the shortcut and the
 * files, tries the folders those files left, and settles the registry entries. Failures are
 * gathered in the report's problems while the rest goes on, and the manifest is dropped only when
 * there were none.
 */
#include "ProductRemoval.h"

#include "ComponentRegistration.h"
#include "ConnectionSettings.h"
#include "InstallRun.h"
#include "InstalledMark.h"
#include "ProductCatalogue.h"
#include "ProductManifest.h"
#include "SettingsStores.h"
#include "ShellLink.h"
#include "UninstallEntry.h"
#include "Utf8.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

std::filesystem::path PathOf(const QString& path) {
    return platform::PathFromUtf8(path.toStdString());
}

// The folders between each removed file and its manifest folder (that
// folder included), the deepest first.
QStringList FoldersOf(const QStringList& files, const QSet<QString>& roots) {
    QSet<QString> folders;
    for (const QString& file : files) {
        QString folder = QFileInfo(file).absolutePath();
        // A folder already in the set had its parents added by an earlier file, so the climb can
        // stop there.
        while (!folders.contains(folder)) {
            folders.insert(folder);
            // The climb ends at a manifest folder, or near the top of the drive: "C:/App" has one
            // slash and goes no higher.
            if (roots.contains(folder) || folder.count(u'/') <= 1)
                break;
            folder = QFileInfo(folder).absolutePath();
        }
    }
    QStringList deepestFirst(folders.begin(), folders.end());
    // A folder's path is longer than its parent's, so sorting by length puts "C:/App/Modules"
    // before "C:/App"; rmdir needs the inner one gone first.
    std::sort(deepestFirst.begin(), deepestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return deepestFirst;
}

void Unregister(const QString& file, RemovalReport& report) {
    try {
        platform::UnregisterComponentFile(PathOf(file));
        ++report.unregistered;
    } catch (const std::exception& e) {
        // A component that fails to unregister is noted, and its file is still deleted later.
        report.problems << QString::fromUtf8(e.what());
    }
}

} // namespace

RemovalReport RemoveProduct(int productKind, bool dryRun) {
    RemovalReport report;
    const QString name = QString::fromUtf16(ProductCatalogue::ProductNames.at(productKind));
    const std::optional<ProductManifest> manifest = ReadManifest(name);
    if (!manifest)
        return report;
    report.installed = true;
    const QList<ProductManifest> others = OtherManifests(name);
    QSet<QString> shared;
    for (const ProductManifest& other : others)
        for (const ManifestFile& file : other.files)
            shared.insert(file.Path());

    // `listed` takes shared and missing files too, so the scan below does not report a shared file
    // as one the manifest lacks.
    QSet<QString> listed, roots;
    QStringList going;
    for (const ManifestFile& file : manifest->files) {
        const QString path = file.Path();
        listed.insert(path);
        roots.insert(file.folder);
        if (shared.contains(path))
            ++report.shared;
        else if (!QFileInfo::exists(path))
            ++report.missing;
        else
            going << path;
    }
    QSet<QString> kept; // the modules folder lies inside the install folder
    for (const QString& root : roots)
        for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            if (const QString path = it.next(); !listed.contains(path))
                kept.insert(path);
    report.kept = QStringList(kept.begin(), kept.end());
    report.kept.sort();
    const QString shortcut =
        QString::fromStdString(platform::PathToUtf8(platform::UserDesktopFolder())) + u'/' +
        QString::fromUtf16(ProductCatalogue::Product(productKind).ShortcutName) +
        QString::fromStdU16String(platform::ShellLinkExtension());
    // In a dry run `removed` is the number of files that would go; folders, unregistered and
    // problems keep their empty values.
    if (dryRun) {
        report.removed = static_cast<int>(going.size());
        report.shortcutRemoved = QFileInfo::exists(shortcut);
        return report;
    }

    // The components first, while their files are still there to load.
    for (const QString& path : going)
        if (path.endsWith(QStringLiteral(".ocx"), Qt::CaseInsensitive))
            Unregister(path, report);
    report.shortcutRemoved = QFile::remove(shortcut);
    QStringList removed;
    for (const QString& path : going) {
        QFile file(path);
        if (file.remove())
            removed << path;
        else
            report.problems << QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    report.removed = static_cast<int>(removed.size());
    // rmdir takes only an empty folder, so one that still holds kept or shared files stays, and
    // that is no problem.
    for (const QString& folder : FoldersOf(removed, roots))
        if (QDir().rmdir(folder))
            ++report.folders;

    if (others.isEmpty()) {
        try {
            RegWriteString(InstalledMarkName(), QStringLiteral("N"),
                           ConnectionSettings.RegistryKeyPath, false);
        } catch (const std::exception& e) {
            report.problems << QString::fromUtf8(e.what());
        }
    }
    try {
        platform::RemoveUninstallEntry(UninstallKey(name).toStdU16String());
    } catch (const std::exception& e) {
        report.problems << QString::fromUtf8(e.what());
    }
    // After a problem the manifest stays, so the removal can be tried again; files already deleted
    // then count as missing.
    if (report.problems.isEmpty())
        RemoveManifest(name);
    return report;
}
