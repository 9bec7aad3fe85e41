#pragma once

#include <QString>
#include <cstdint>

// Describes one shell link (a desktop entry on POSIX, a .lnk file on Windows).
struct TShellLinkParams {
    QString Arguments;
    QString Description;
    std::uint16_t HotKey = 0; // carried, not applied
    QString IconLocation;
    std::int32_t IconIndex = 0;
    std::int32_t ShowCommand = 1;
    QString TargetFileName;
    QString WorkingDir; // filled with the target's folder when empty
    QString LinkPath = QStringLiteral("\\");
    QString LinkName; // without extension
    bool UseSpecialFolder = false;
    std::uint16_t SpecialFolder = 0; // 0: the user's desktop
};

// True when the link file was saved; may fill params.WorkingDir. When it was
// not, *reason (when given) says why.
bool CreateShellLink(void* ownerWindow, TShellLinkParams& params, QString* reason = nullptr);

// The product's shortcut on the user's desktop. A shortcut that cannot be
// saved does not stop the installation: the result says why it was not
// saved, and is empty when it was.
QString MakeDesktopShortcut(const QString& description, const QString& targetFileName,
                            const QString& workingFolder, const QString& linkName,
                            const QString& iconFile, const QString& arguments);

// Registers every .OCX file below folder, depth first; the first failure is
// thrown as InstallerError ("%s: %s" with the loader's message and the path).
void RegisterComponents(const QString& folder);

// Starts a program detached in workingFolder, found through the process search
// path; the result is not examined by the installer.
bool ShellOpen(const QString& file, const QString& parameters, const QString& workingFolder);

// The process search path ("Path" on Windows, PATH on POSIX).
void SetProcessSearchPath(const QString& value);
QString ProcessSearchPath();

// A folder as the installer's folder texts hold it: native separators and a
// trailing one.
QString NativeFolder(const QString& folder);

// The drive part of a folder followed by a separator: the mount point that
// holds it on POSIX, "D:\" or "\\server\share\" on Windows.
QString DriveRootOf(const QString& folder);
