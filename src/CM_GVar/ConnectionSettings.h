#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Server addresses, ports, database names and accounts of the customer's
// installation. The login fills the text fields from the authentication
// reply; the configuration file carries all of them to the installed programs.
struct TConnectionSettings {
    QString DBINIP;
    QString DBOUTIP;
    QString DBNEWIP;
    QString DBREALIP;
    QString DBINPORT = QStringLiteral("1521");
    QString DBOUTPORT = QStringLiteral("1521");
    QString DBNEWPORT = QStringLiteral("1521");
    QString DBINSID;
    QString DBOUTSID;
    QString DBNEWSID;
    QString DBUSER;
    QString DBPW;
    QString FTPINIP;
    QString FTPOUTIP;
    QString FTPPORT = QStringLiteral("10800");
    QString FTPUSER;
    QString FTPPASS;
    QString FTPADMIN;
    QString FTPADMINPASS;
    bool FTPPASSIVE = true;
    QString WEBINADDR;
    QString WEBOUTADDR;
    QString RegistryKeyPath = QStringLiteral("Software\\Belmora\\Erp");
    std::uint16_t ScramblerKey = 0;
};

inline TConnectionSettings ConnectionSettings;

// The text fields, one row each, in the order the configuration file lists
// them (FTPPASSIVE, the one flag, goes between FTPADMINPASS and WEBINADDR).
// Initial: the deployment settings file may give the field's start value.
struct ConnectionTextField {
    const char* Name;
    QString TConnectionSettings::*Field;
    bool Initial;
};

inline const std::array<ConnectionTextField, 21> ConnectionTextFields{{
    {"DBINIP", &TConnectionSettings::DBINIP, true},
    {"DBOUTIP", &TConnectionSettings::DBOUTIP, true},
    {"DBNEWIP", &TConnectionSettings::DBNEWIP, true},
    {"DBREALIP", &TConnectionSettings::DBREALIP, true},
    {"DBINPORT", &TConnectionSettings::DBINPORT, false},
    {"DBOUTPORT", &TConnectionSettings::DBOUTPORT, false},
    {"DBNEWPORT", &TConnectionSettings::DBNEWPORT, false},
    {"DBINSID", &TConnectionSettings::DBINSID, true},
    {"DBOUTSID", &TConnectionSettings::DBOUTSID, true},
    {"DBNEWSID", &TConnectionSettings::DBNEWSID, true},
    {"DBUSER", &TConnectionSettings::DBUSER, true},
    {"DBPW", &TConnectionSettings::DBPW, true},
    {"FTPINIP", &TConnectionSettings::FTPINIP, true},
    {"FTPOUTIP", &TConnectionSettings::FTPOUTIP, true},
    {"FTPPORT", &TConnectionSettings::FTPPORT, false},
    {"FTPUSER", &TConnectionSettings::FTPUSER, true},
    {"FTPPASS", &TConnectionSettings::FTPPASS, true},
    {"FTPADMIN", &TConnectionSettings::FTPADMIN, true},
    {"FTPADMINPASS", &TConnectionSettings::FTPADMINPASS, true},
    {"WEBINADDR", &TConnectionSettings::WEBINADDR, true},
    {"WEBOUTADDR", &TConnectionSettings::WEBOUTADDR, true},
}};
