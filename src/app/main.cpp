// Program start: the application, the deployment settings, the main window.
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "ProgramStart.h"
#include "RunLog.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <optional>

namespace {

// Qt's Korean dialog-button texts: compiled in where the build found them (a
// Windows PC has no Qt translations folder), else from Qt's own folder.
void LoadQtTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    const QLocale korean(QLocale::Korean);
    const auto load = [&](const QString& folder) {
        return translator->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    };
    if (load(QStringLiteral(":/translations")) ||
        load(QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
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
    PrepareProcess();
    // With options the installer runs without a window (and without a display).
    if (HasInstallerOptions(argc, argv))
        return RunFromCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Belmora 프로그램 설치"));
    LoadQtTranslations(app);

    if (const std::optional<QString> error = LoadDeployment()) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), *error);
        return 1;
    }

    OpenWindowRunLog();
    TCMInstaller window;
    window.show();
    const int status = QApplication::exec();
    RunLogStep(QStringLiteral("end"), QStringLiteral("ok"), QStringLiteral("exit %1").arg(status));
    return status;
}
