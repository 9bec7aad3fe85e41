/*
 * Swaps the application's translators for those that a language setting calls for. A single static
 * object holds the translators and the language chosen. UseWindowLanguage takes the old
 * translators out, decides the language and loads the new ones; WindowShowsEnglish reads the flag
 * this leaves. A translation that cannot be loaded leaves its pointer null, and its texts appear
 * untranslated.
 */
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
    // The list runs in order of preference, so only its first language counts. The prefix test
    // takes "ko-KR" as well as "ko"; an empty list means English.
    return languages.isEmpty() || !languages.first().startsWith(QLatin1String("ko"));
}

std::unique_ptr<QTranslator> Loaded(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // Qt keeps just the pointer, so the caller has to hold the result for as long as it is
    // installed.
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

// Qt's own texts: compiled in where the build found them (a Windows PC has no
// Qt translations folder), else from Qt's folder.
std::unique_ptr<QTranslator> LoadedQtTexts(const QString& file) {
    if (auto compiledIn = Loaded(file, QStringLiteral(":/translations")))
        return compiledIn;
    return Loaded(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace

void UseWindowLanguage(const QString& setting) {
    Translators& installed = Installed();
    for (auto* translator : {installed.ours.get(), installed.qt.get()})
        if (translator)
            QCoreApplication::removeTranslator(translator);
    installed = {};
    installed.english = English(setting);
    if (installed.english) {
        installed.ours = Loaded(QStringLiteral("belmora_en.qm"), QStringLiteral(":/i18n"));
        installed.qt = LoadedQtTexts(QStringLiteral("qtbase_en.qm"));
    } else {
        installed.qt = LoadedQtTexts(QStringLiteral("qtbase_ko.qm"));
    }
}

bool WindowShowsEnglish() {
    return Installed().english;
}
