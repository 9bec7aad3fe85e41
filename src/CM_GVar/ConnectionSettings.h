#pragma once

#include <QString>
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
