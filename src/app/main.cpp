// Program start: the application, the deployment settings, the main window.
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <cstring>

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

} // namespace

int main(int argc, char* argv[]) {
    UseUtf8CharacterLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Belmora 프로그램 설치"));
    LoadQtTranslations(app);

    const QString settingsFile =
        QDir(QApplication::applicationDirPath()).filePath(DeploymentSettingsFileName);
    try {
        Deployment() = LoadDeploymentSettings(settingsFile);
    } catch (const DeploymentSettingsError& e) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                              QString::fromUtf8(e.what()));
        return 1;
    }
    ApplyDeploymentSettings(Deployment());

    TCMInstaller window;
    window.show();
    return QApplication::exec();
}
