/*
 * Holds the start-up steps both programs share: process-wide preparation, the choice between
 * window and command line, and loading the settings. RunFromCommandLine builds the application
 * object before it calls LoadDeployment, which needs it to find the executable's folder. A
 * settings error comes back as text, so each caller can show it in its own way.
 */
#include "ProgramStart.h"

#include "ConsoleText.h"
#include "DeploymentSettings.h"
#include "ExitCode.h"
#include "ProcessEnvironment.h"
#include "UnattendedInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <clocale>
#include <cstring>

namespace {

// Korean names inside archives decode only under a UTF-8 character locale.
// Windows converts them through its wide calls instead.
void UseUtf8CharacterLocale() {
#ifndef _WIN32
    const char* current = std::setlocale(LC_CTYPE, "");
    // A UTF-8 locale from the environment is kept; a null result means the environment names a
    // locale the system cannot set.
    if (!current || (!std::strstr(current, "UTF-8") && !std::strstr(current, "utf8")))
        std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
}

} // namespace

void PrepareProcess() {
    UseUtf8CharacterLocale();
    platform::PinLocalTimeZone();
    platform::ShareOneHeap();
}

bool HasInstallerOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0)
            return true;
    return false;
}

std::optional<QString> LoadDeployment() {
    const QString settingsFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(DeploymentSettingsFileName);
    try {
        Deployment() = LoadDeploymentSettings(settingsFile);
        ReadProxyPassword(Deployment());
    } catch (const DeploymentSettingsError& e) {
        return QString::fromUtf8(e.what());
    }
    // Skipped when either call above throws, though Deployment() may already hold the loaded
    // settings by then.
    ApplyDeploymentSettings(Deployment());
    return std::nullopt;
}

int RunFromCommandLine(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (const std::optional<QString> error = LoadDeployment()) {
        PrintMessage(*error);
        return ExitConfigurationFailed;
    }
    return RunUnattended(QCoreApplication::arguments());
}
