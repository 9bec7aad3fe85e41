// Program start: the application, the deployment settings, the main window.
#include "ConnectionSettings.h"
#include "ConsoleText.h"
#include "DeploymentSettings.h"
#include "ExitCode.h"
#include "InstallTransaction.h"
#include "ProcessEnvironment.h"
#include "RunLog.h"
#include "TCMInstaller.h"
#include "UnattendedInstall.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <cstring>
#include <optional>

namespace {

// Korean names inside archives decode only under a UTF-8 character locale.
void UseUtf8CharacterLocale() {
    const char* current = std::setlocale(LC_CTYPE, "");
    if (!current || (!std::strstr(current, "UTF-8") && !std::strstr(current, "utf8")))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void LoadQtTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

// Loads and applies the deployment settings beside the executable; the
// message naming the file and the line when they are malformed.
std::optional<QString> LoadDeployment() {
    const QString settingsFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(DeploymentSettingsFileName);
    try {
        Deployment() = LoadDeploymentSettings(settingsFile);
    } catch (const DeploymentSettingsError& e) {
        return QString::fromUtf8(e.what());
    }
    ApplyDeploymentSettings(Deployment());
    return std::nullopt;
}

// With options the installer runs without a window (and without a display).
int RunFromCommandLine(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (const std::optional<QString> error = LoadDeployment()) {
        PrintMessage(*error);
        return ExitConfigurationFailed;
    }
    return RunUnattended(QCoreApplication::arguments());
}

// Support reads the window's runs in the run log too; the window works
// without one.
void OpenWindowRunLog() {
    try {
        OpenRunLog({}, QStringLiteral("window, version %1").arg(QStringLiteral(BELMORA_VERSION)));
    } catch (const std::exception&) {
    }
}

} // namespace

int main(int argc, char* argv[]) {
    UseUtf8CharacterLocale();
    platform::PinLocalTimeZone();
    platform::ShareOneHeap();
    // Qt's own options (-platform, -style) take one dash; ours take two.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0)
            return RunFromCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Belmora 프로그램 설치"));
    LoadQtTranslations(app);

    if (const std::optional<QString> error = LoadDeployment()) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), *error);
        return 1;
    }

    OpenWindowRunLog();
    PutBackUnfinishedRuns();
    TCMInstaller window;
    window.show();
    const int status = QApplication::exec();
    RunLogStep(QStringLiteral("end"), QStringLiteral("ok"), QStringLiteral("exit %1").arg(status));
    return status;
}
