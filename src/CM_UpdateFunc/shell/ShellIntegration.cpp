/*
 * Carries the installer's requests to the platform layer, converting Qt texts to UTF-16 strings or
 * paths on the way in and results back on the way out. The desktop shortcut path fills a
 * TShellLinkParams and passes it to CreateShellLink, which reports failure through its return
 * value and a reason text; component registration reports it by exception instead. The module
 * keeps no state of its own, but SetProcessSearchPath changes the search path of the whole
 * process.
 */
#include "ShellIntegration.h"

#include "ComponentRegistration.h"
#include "DriveRoot.h"
#include "InstallerError.h"
#include "PlatformText.h"
#include "ProcessEnvironment.h"
#include "ProcessStart.h"
#include "ShellLink.h"

#include <QDir>
#include <filesystem>

namespace {

// Link paths are written with the backslashes of the suite's names.
QString NativeLinkPath(const QString& linkPath) {
    // Backslashes become '/' first because toNativeSeparators leaves them alone on POSIX, where
    // they would end up inside the file name. A lone "\" thus gives "/" on POSIX and "\" again on
    // Windows.
    return QDir::toNativeSeparators(QString(linkPath).replace(u'\\', u'/'));
}

} // namespace

bool CreateShellLink([[maybe_unused]] void* ownerWindow, TShellLinkParams& params,
                     QString* reason) {
    platform::ShellLink link;
    link.Arguments = params.Arguments.toStdU16String();
    link.Description = params.Description.toStdU16String();
    link.IconLocation = ToPath(params.IconLocation);
    link.IconIndex = params.IconIndex;
    link.ShowCommand = params.ShowCommand;
    link.Target = ToPath(params.TargetFileName);
    // The default is written back into params, so the caller sees it, even when saving fails
    // later.
    if (params.WorkingDir.isEmpty())
        params.WorkingDir = FromU16(platform::FolderPart(ToU16(params.TargetFileName)));
    link.WorkingDir = ToPath(params.WorkingDir);

    const QString fileName =
        params.LinkName + QString::fromStdU16String(platform::ShellLinkExtension());
    // Plain concatenation: LinkPath must bring its own trailing separator and, with a special
    // folder put in front, a leading one too. The default "\" serves as both.
    QString fullName = NativeLinkPath(params.LinkPath) + fileName;
    if (params.UseSpecialFolder) {
        const auto folder = platform::SpecialFolderPath(params.SpecialFolder);
        // Going on with an empty folder would leave only LinkPath and the name, a path at the root
        // of the file system.
        if (folder.empty()) {
            if (reason)
                *reason = QStringLiteral("there is no such special folder (%1) for this user")
                              .arg(params.SpecialFolder);
            return false;
        }
        fullName = FromPath(folder) + fullName;
    }
    std::error_code failure;
    if (platform::SaveShellLink(link, ToPath(fullName), &failure))
        return true;
    if (reason)
        *reason = QStringLiteral("%1: %2").arg(fullName, QString::fromStdString(failure.message()));
    return false;
}

QString MakeDesktopShortcut(const QString& description, const QString& targetFileName,
                            const QString& workingFolder, const QString& linkName,
                            const QString& iconFile, const QString& arguments) {
    TShellLinkParams params;
    params.Description = description;
    // Without an icon file the target supplies the icon, at index 0.
    params.IconLocation = iconFile.isEmpty() ? targetFileName : iconFile;
    params.IconIndex = 0;
    params.ShowCommand = 1;
    params.TargetFileName = targetFileName;
    params.WorkingDir = workingFolder;
    params.UseSpecialFolder = true;
    params.SpecialFolder = 0;
    // This is the only separator between the desktop folder and the link's name.
    params.LinkPath = QStringLiteral("\\");
    params.LinkName = linkName;
    params.Arguments = arguments;
    // A shortcut that cannot be saved is not worth stopping a finished install for.
    QString reason;
    return CreateShellLink(nullptr, params, &reason) ? QString() : reason;
}

void RegisterComponents(const QString& folder) {
    try {
        platform::RegisterComponentsIn(ToPath(folder));
    } catch (const platform::ComponentRegistrationError& e) {
        // The message is passed on unchanged, read as UTF-8; only the exception type changes, and
        // other exceptions go through as they are.
        throw InstallerError(QString::fromUtf8(e.what()));
    }
}

bool ShellOpen(const QString& file, const QString& parameters, const QString& workingFolder) {
    return platform::StartDetached(ToPath(file), parameters.toStdU16String(),
                                   ToPath(workingFolder));
}

void SetProcessSearchPath(const QString& value) {
    platform::SetProcessPath(value.toStdU16String());
}

QString ProcessSearchPath() {
    return QString::fromStdU16String(platform::ProcessPath());
}

QString NativeFolder(const QString& folder) {
    QString native = QDir::toNativeSeparators(folder);
    // Added only when absent, so passing a result through again changes nothing. An empty folder
    // gives a lone separator.
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

QString DriveRootOf(const QString& folder) {
#ifdef _WIN32
    return QString::fromStdU16String(platform::WindowsDriveRoot(folder.toStdU16String()));
#else
    return FromPath(platform::MountRootOf(ToPath(folder)));
#endif
}
