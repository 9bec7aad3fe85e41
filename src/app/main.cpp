// Program start: the application, the deployment settings, the main window.
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "ExitCode.h"
#include "InstallTransaction.h"
#include "LoggedPrompts.h"
#include "MessageBoxPrompts.h"
#include "ProgramStart.h"
#include "RunLog.h"
#include "SingleRun.h"
#include "TCMInstaller.h"
#include "WindowLanguage.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <memory>
#include <optional>

namespace {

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
    // Until the deployment names the language, the window's own.
    UseWindowLanguage(QStringLiteral("ko"));

    if (const std::optional<QString> error = LoadDeployment()) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), *error);
        return 1;
    }
    UseWindowLanguage(Deployment().Language);
    QApplication::setApplicationDisplayName(
        QCoreApplication::translate("TCMInstaller", "Belmora 프로그램 설치"));

    OpenWindowRunLog();
    // Held until the program ends: one installer at a time for this user.
    std::unique_ptr<platform::InstallerLock> lock;
    {
        MessageBoxPrompts boxes(nullptr);
        LoggedPrompts prompts(boxes);
        if (!TakeInstallerLock(prompts, lock)) {
            RunLogStep(QStringLiteral("end"), QStringLiteral("refused"),
                       QStringLiteral("exit %1").arg(ExitAnotherRunning));
            return ExitAnotherRunning;
        }
    }
    // Only with the lock: a run that still goes is never taken for one that stopped.
    PutBackUnfinishedRuns();
    TCMInstaller window;
    window.show();
    const int status = QApplication::exec();
    RunLogStep(QStringLiteral("end"), QStringLiteral("ok"), QStringLiteral("exit %1").arg(status));
    return status;
}
