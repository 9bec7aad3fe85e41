#include "ProductConfig.h"

#include "ConnectionSettings.h"
#include "InstallerState.h"
#include "ProductCatalogue.h"
#include "SettingsStores.h"

#include <utility>
#include <vector>

namespace {

const QString MainSection = QStringLiteral("CONFIG");

QString Scrambled(const QString& value) {
    return ScrambleText(value, CurrentScrambler());
}

} // namespace

QString ConfigFilePath() {
    return InstallerState.InstallFolder + QString::fromUtf16(ProductCatalogue::ConfigFileName);
}

void WriteProductConfig(const QString& sectionPrefix, const ProductConfigTexts& texts) {
    ProductConfigWriter(sectionPrefix, texts)();
}

std::function<void()> ProductConfigWriter(const QString& sectionPrefix,
                                          const ProductConfigTexts& texts) {
    struct Entry {
        QString key;
        QString value;
        IniValueUse use;
    };
    std::vector<Entry> entries;
    const auto& c = ConnectionSettings;

    // The installed programs read these in this order from a new file.
    const auto write = [&](const QString& key, const QString& value, IniValueUse use) {
        entries.push_back({key, value, use});
    };
    // Shown to people only: a character the code page lacks may become '?'.
    write(QStringLiteral("VENDOR"), texts.Vendor, IniValueUse::DisplayOnly);
    for (const ConnectionTextField& f : ConnectionTextFields) {
        write(QString::fromLatin1(f.Name), Scrambled(c.*f.Field), IniValueUse::Exact);
        if (f.Field == &TConnectionSettings::FTPADMINPASS)
            write(QStringLiteral("FTPPASSIVE"),
                  Scrambled(c.FTPPASSIVE ? QStringLiteral("True") : QStringLiteral("False")),
                  IniValueUse::Exact);
    }
    write(QStringLiteral("INOUT"), texts.InOut, IniValueUse::DisplayOnly);
    return [file = ConfigFilePath(), section = sectionPrefix + MainSection,
            entries = std::move(entries)] {
        for (const Entry& e : entries)
            IniWriteString(file, section, e.key, e.value, e.use);
    };
}

void WriteExecutableEntry(const QString& executable) {
    IniWriteString(ConfigFilePath(), MainSection, QStringLiteral("FTP_EXEC"), executable);
}

void WriteFtpEntries(const QString& host, std::uint16_t port, const QString& user,
                     const QString& password) {
    const QString file = ConfigFilePath();
    IniWriteString(file, MainSection, QStringLiteral("FTP_HOST"), host);
    IniWriteString(file, MainSection, QStringLiteral("FTP_PORT"), QString::number(port));
    IniWriteString(file, MainSection, QStringLiteral("FTP_USER"), Scrambled(user));
    IniWriteString(file, MainSection, QStringLiteral("FTP_PASS"), Scrambled(password));
}
