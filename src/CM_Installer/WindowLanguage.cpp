#include "WindowLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

struct Translators {
    std::unique_ptr<QTranslator> ours;
    std::unique_ptr<QTranslator> qt;
    bool english = false;
};

Translators& Installed() {
    static Translators translators;
    return translators;
}

bool English(const QString& setting) {
    if (setting == QLatin1String("en"))
        return true;
    if (setting != QLatin1String("system"))
        return false;
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() || !languages.first().startsWith(QLatin1String("ko"));
}

std::unique_ptr<QTranslator> Loaded(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace

void UseWindowLanguage(const QString& setting) {
    Translators& installed = Installed();
    for (auto* translator : {installed.ours.get(), installed.qt.get()})
        if (translator)
            QCoreApplication::removeTranslator(translator);
    installed = {};
    installed.english = English(setting);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (installed.english) {
        installed.ours = Loaded(QStringLiteral("belmora_en.qm"), QStringLiteral(":/i18n"));
        installed.qt = Loaded(QStringLiteral("qtbase_en.qm"), qtFolder);
    } else {
        installed.qt = Loaded(QStringLiteral("qtbase_ko.qm"), qtFolder);
    }
}

bool WindowShowsEnglish() {
    return Installed().english;
}
