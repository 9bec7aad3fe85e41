#include "ProductConfig.h"

#include "ConnectionSettings.h"
#include "InstallerState.h"
#include "ProductCatalogue.h"
#include "SettingsStores.h"

#include <array>

namespace {

const QString MainSection = QStringLiteral("CONFIG");

QString Scrambled(const QString& value) {
    return ScrambleText(value, ConnectionSettings.ScramblerKey);
}

} // namespace

QString ConfigFilePath() {
    return InstallerState.InstallFolder + QString::fromUtf16(ProductCatalogue::ConfigFileName);
}

void WriteProductConfig(const QString& sectionPrefix, const ProductConfigTexts& texts) {
    const QString file = ConfigFilePath();
    const QString section = sectionPrefix + MainSection;
    const auto& c = ConnectionSettings;

    // The installed programs read these in this order from a new file.
    const std::array<std::pair<const char*, QString>, 24> entries{{
        {"VENDOR", texts.Vendor},
        {"DBINIP", Scrambled(c.DBINIP)},
        {"DBOUTIP", Scrambled(c.DBOUTIP)},
        {"DBNEWIP", Scrambled(c.DBNEWIP)},
        {"DBREALIP", Scrambled(c.DBREALIP)},
        {"DBINPORT", Scrambled(c.DBINPORT)},
        {"DBOUTPORT", Scrambled(c.DBOUTPORT)},
        {"DBNEWPORT", Scrambled(c.DBNEWPORT)},
        {"DBINSID", Scrambled(c.DBINSID)},
        {"DBOUTSID", Scrambled(c.DBOUTSID)},
        {"DBNEWSID", Scrambled(c.DBNEWSID)},
        {"DBUSER", Scrambled(c.DBUSER)},
        {"DBPW", Scrambled(c.DBPW)},
        {"FTPINIP", Scrambled(c.FTPINIP)},
        {"FTPOUTIP", Scrambled(c.FTPOUTIP)},
        {"FTPPORT", Scrambled(c.FTPPORT)},
        {"FTPUSER", Scrambled(c.FTPUSER)},
        {"FTPPASS", Scrambled(c.FTPPASS)},
        {"FTPADMIN", Scrambled(c.FTPADMIN)},
        {"FTPADMINPASS", Scrambled(c.FTPADMINPASS)},
        {"FTPPASSIVE", Scrambled(c.FTPPASSIVE ? QStringLiteral("True") : QStringLiteral("False"))},
        {"WEBINADDR", Scrambled(c.WEBINADDR)},
        {"WEBOUTADDR", Scrambled(c.WEBOUTADDR)},
        {"INOUT", texts.InOut},
    }};
    for (const auto& [key, value] : entries) {
        const QString name = QString::fromLatin1(key);
        const bool shownOnly = name == QStringLiteral("VENDOR") || name == QStringLiteral("INOUT");
        IniWriteString(file, section, name, value,
                       shownOnly ? IniValueUse::DisplayOnly : IniValueUse::Exact);
    }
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
