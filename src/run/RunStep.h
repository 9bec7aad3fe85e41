/*
 * Gives each step of an installation a value and a fixed English name. ConsoleView passes a
 * RunStep through RunStepName to build the step and retry lines it prints, so these texts are part
 * of its output.
 */
#pragma once

#include <QString>

// The steps of an installation run, as a view or the run log names them.
enum class RunStep {
    Connect,
    OpenPackageSource,
    FetchLibrary,
    SizeTransfers,
    DownloadSystem,
    DownloadProduct,
    ExtractSystem,
    ExtractProduct,
    MarkInstalled,
    WriteFtpEntries,
    StartUpdater,
    DeleteArchives,
    RegisterComponents,
    DesktopShortcut,
    WriteChecksumList,
};

inline QString RunStepName(RunStep step) {
    // There is no default case, so a compiler that checks enum switches can point out a new step
    // without a name. The text goes by the enumerator, not its number, so reordering the steps
    // changes no name.
    switch (step) {
    case RunStep::Connect:
        return QStringLiteral("connect");
    case RunStep::OpenPackageSource:
        return QStringLiteral("package source");
    case RunStep::FetchLibrary:
        return QStringLiteral("download library");
    case RunStep::SizeTransfers:
        return QStringLiteral("size transfers");
    case RunStep::DownloadSystem:
        return QStringLiteral("download system archive");
    case RunStep::DownloadProduct:
        return QStringLiteral("download product archive");
    case RunStep::ExtractSystem:
        return QStringLiteral("unpack system archive");
    case RunStep::ExtractProduct:
        return QStringLiteral("unpack product archive");
    case RunStep::MarkInstalled:
        return QStringLiteral("registry mark");
    case RunStep::WriteFtpEntries:
        return QStringLiteral("configuration FTP entries");
    case RunStep::StartUpdater:
        return QStringLiteral("start updater");
    case RunStep::DeleteArchives:
        return QStringLiteral("delete archives");
    case RunStep::RegisterComponents:
        return QStringLiteral("register components");
    case RunStep::DesktopShortcut:
        return QStringLiteral("desktop shortcut");
    case RunStep::WriteChecksumList:
        return QStringLiteral("layout checksums");
    }
    // Reached for a value that matches no case, such as 99 cast to RunStep; the name is then
    // empty.
    return {};
}
