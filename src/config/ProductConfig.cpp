#include "ProductConfig.h"

#include "ConnectionSettings.h"
#include "InstallerState.h"
#include "ProductCatalogue.h"
#include "SettingsStores.h"

#include <array>

QString ConfigFilePath() {
    return InstallerState.InstallFolder + QString::fromUtf16(ProductCatalogue::ConfigFileName);
}

void WriteProductConfig(const QString& sectionPrefix, const ProductConfigTexts& texts) {
    const QString file = ConfigFilePath();
    const QString section = sectionPrefix + QStringLiteral("CONFIG");
    const auto& c = ConnectionSettings;
    const auto scrambled = [&c](const QString& value) {
        return ScrambleText(value, c.ScramblerKey);
    };

    // The installed programs read these in this order from a new file.
    const std::array<std::pair<const char*, QString>, 24> entries{{
        {"VENDOR", texts.Vendor},
        {"DBINIP", scrambled(c.DBINIP)},
        {"DBOUTIP", scrambled(c.DBOUTIP)},
        {"DBNEWIP", scrambled(c.DBNEWIP)},
        {"DBREALIP", scrambled(c.DBREALIP)},
        {"DBINPORT", scrambled(c.DBINPORT)},
        {"DBOUTPORT", scrambled(c.DBOUTPORT)},
        {"DBNEWPORT", scrambled(c.DBNEWPORT)},
        {"DBINSID", scrambled(c.DBINSID)},
        {"DBOUTSID", scrambled(c.DBOUTSID)},
        {"DBNEWSID", scrambled(c.DBNEWSID)},
        {"DBUSER", scrambled(c.DBUSER)},
        {"DBPW", scrambled(c.DBPW)},
        {"FTPINIP", scrambled(c.FTPINIP)},
        {"FTPOUTIP", scrambled(c.FTPOUTIP)},
        {"FTPPORT", scrambled(c.FTPPORT)},
        {"FTPUSER", scrambled(c.FTPUSER)},
        {"FTPPASS", scrambled(c.FTPPASS)},
        {"FTPADMIN", scrambled(c.FTPADMIN)},
        {"FTPADMINPASS", scrambled(c.FTPADMINPASS)},
        {"FTPPASSIVE", scrambled(c.FTPPASSIVE ? QStringLiteral("True") : QStringLiteral("False"))},
        {"WEBINADDR", scrambled(c.WEBINADDR)},
        {"WEBOUTADDR", scrambled(c.WEBOUTADDR)},
        {"INOUT", texts.InOut},
    }};
    for (const auto& [key, value] : entries)
        IniWriteString(file, section, QString::fromLatin1(key), value);
}
