#pragma once

#include <QString>
#include <cstdint>

// Run-time values shared by the window's handlers for the whole process.
// Folder texts end with the platform's path separator.
struct TInstallerState {
    QString ExeFolder;
    QString DriveRoot;
    QString InstallFolder;
    QString ModulesFolder;
    QString CurrentFtpHost;
    QString FtpErrorText;
    std::int32_t FtpRetryCount = 0;
    double TransferredTotal = 0.0;
    bool StopRequested = false;
    int LastProduct = 0;
};

inline TInstallerState InstallerState;
