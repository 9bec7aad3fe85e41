#include "DeploymentSettings.h"

#include "AnsiCodePage.h"
#include "ConnectionSettings.h"

#include <QFile>
#include <QHash>
#include <QTextStream>
#include <functional>

namespace {

[[noreturn]] void Fail(const QString& filePath, int line, const QString& what) {
    throw DeploymentSettingsError(
        QStringLiteral("%1, line %2: %3").arg(filePath).arg(line).arg(what).toStdString());
}

std::uint16_t ParseUInt16(const QString& text, bool& ok) {
    const uint value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                           ? text.mid(2).toUInt(&ok, 16)
                           : text.toUInt(&ok, 10);
    ok = ok && value <= 0xFFFF;
    return static_cast<std::uint16_t>(value);
}

using Setter = std::function<bool(DeploymentSettings&, const QString&)>;

Setter Text(QString DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        s.*field = v;
        return true;
    };
}

Setter Number(std::uint16_t DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        bool ok = false;
        s.*field = ParseUInt16(v, ok);
        return ok;
    };
}

Setter Limit(qint64 DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        bool ok = false;
        s.*field = v.toLongLong(&ok, 10);
        return ok && s.*field > 0 && s.*field <= (qint64{1} << 40);
    };
}

const QHash<QString, Setter>& Setters() {
    static const QHash<QString, Setter> setters = {
        {QStringLiteral("CustomerInfoHost"), Text(&DeploymentSettings::CustomerInfoHost)},
        {QStringLiteral("HttpTimeoutSeconds"),
         [](DeploymentSettings& s, const QString& v) {
             bool ok = false;
             s.HttpTimeoutSeconds = v.toInt(&ok);
             return ok && s.HttpTimeoutSeconds > 0;
         }},
        {QStringLiteral("DBINIP"), Text(&DeploymentSettings::DBINIP)},
        {QStringLiteral("DBOUTIP"), Text(&DeploymentSettings::DBOUTIP)},
        {QStringLiteral("DBNEWIP"), Text(&DeploymentSettings::DBNEWIP)},
        {QStringLiteral("DBREALIP"), Text(&DeploymentSettings::DBREALIP)},
        {QStringLiteral("DBINSID"), Text(&DeploymentSettings::DBINSID)},
        {QStringLiteral("DBOUTSID"), Text(&DeploymentSettings::DBOUTSID)},
        {QStringLiteral("DBNEWSID"), Text(&DeploymentSettings::DBNEWSID)},
        {QStringLiteral("DBUSER"), Text(&DeploymentSettings::DBUSER)},
        {QStringLiteral("DBPW"), Text(&DeploymentSettings::DBPW)},
        {QStringLiteral("FTPINIP"), Text(&DeploymentSettings::FTPINIP)},
        {QStringLiteral("FTPOUTIP"), Text(&DeploymentSettings::FTPOUTIP)},
        {QStringLiteral("FTPUSER"), Text(&DeploymentSettings::FTPUSER)},
        {QStringLiteral("FTPPASS"), Text(&DeploymentSettings::FTPPASS)},
        {QStringLiteral("FTPADMIN"), Text(&DeploymentSettings::FTPADMIN)},
        {QStringLiteral("FTPADMINPASS"), Text(&DeploymentSettings::FTPADMINPASS)},
        {QStringLiteral("WEBINADDR"), Text(&DeploymentSettings::WEBINADDR)},
        {QStringLiteral("WEBOUTADDR"), Text(&DeploymentSettings::WEBOUTADDR)},
        {QStringLiteral("ScramblerKey"), Number(&DeploymentSettings::ScramblerKey)},
        {QStringLiteral("ScramblerMultiplier"), Number(&DeploymentSettings::ScramblerMultiplier)},
        {QStringLiteral("ScramblerAddend"), Number(&DeploymentSettings::ScramblerAddend)},
        {QStringLiteral("AnsiCodePage"),
         [](DeploymentSettings& s, const QString& v) {
             s.AnsiCodePage = v;
             return platform::EncodeText(u"A", v.toStdString()).has_value();
         }},
        {QStringLiteral("DriveRoot"), Text(&DeploymentSettings::DriveRoot)},
        {QStringLiteral("MaxArchiveEntries"), Limit(&DeploymentSettings::MaxArchiveEntries)},
        {QStringLiteral("MaxEntryMegabytes"), Limit(&DeploymentSettings::MaxEntryMegabytes)},
        {QStringLiteral("MaxUnpackedMegabytes"), Limit(&DeploymentSettings::MaxUnpackedMegabytes)},
        {QStringLiteral("MaxExpansionRatio"), Limit(&DeploymentSettings::MaxExpansionRatio)},
    };
    return setters;
}

} // namespace

DeploymentSettings LoadDeploymentSettings(const QString& filePath) {
    DeploymentSettings settings;
    settings.SourceFile = filePath;
    QFile file(filePath);
    if (!file.exists())
        return settings;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(filePath, 0, QStringLiteral("cannot be read: ") + file.errorString());

    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
            continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq <= 0)
            Fail(filePath, lineNumber, QStringLiteral("expected NAME = value"));
        const QString name = trimmed.left(eq).trimmed();
        const QString value = trimmed.mid(eq + 1).trimmed();
        const auto setter = Setters().constFind(name);
        if (setter == Setters().constEnd())
            Fail(filePath, lineNumber, QStringLiteral("unknown setting '%1'").arg(name));
        if (!(*setter)(settings, value))
            Fail(filePath, lineNumber,
                 QStringLiteral("invalid value for %1: '%2'").arg(name, value));
        settings.GivenNames.insert(name);
    }
    return settings;
}

DeploymentSettings& Deployment() {
    static DeploymentSettings settings;
    return settings;
}

QStringList MissingScramblerSettings(const DeploymentSettings& s, std::uint16_t key) {
    const std::pair<QString, std::uint16_t> settings[] = {
        {QStringLiteral("ScramblerKey"), key},
        {QStringLiteral("ScramblerMultiplier"), s.ScramblerMultiplier},
        {QStringLiteral("ScramblerAddend"), s.ScramblerAddend},
    };
    const bool allZero = key == 0 && s.ScramblerMultiplier == 0 && s.ScramblerAddend == 0;
    QStringList missing;
    for (const auto& [name, value] : settings)
        if (allZero || (value == 0 && !s.GivenNames.contains(name)))
            missing << name;
    return missing;
}

void ApplyDeploymentSettings(const DeploymentSettings& s) {
    auto& c = ConnectionSettings;
    c.DBINIP = s.DBINIP;
    c.DBOUTIP = s.DBOUTIP;
    c.DBNEWIP = s.DBNEWIP;
    c.DBREALIP = s.DBREALIP;
    c.DBINSID = s.DBINSID;
    c.DBOUTSID = s.DBOUTSID;
    c.DBNEWSID = s.DBNEWSID;
    c.DBUSER = s.DBUSER;
    c.DBPW = s.DBPW;
    c.FTPINIP = s.FTPINIP;
    c.FTPOUTIP = s.FTPOUTIP;
    c.FTPUSER = s.FTPUSER;
    c.FTPPASS = s.FTPPASS;
    c.FTPADMIN = s.FTPADMIN;
    c.FTPADMINPASS = s.FTPADMINPASS;
    c.WEBINADDR = s.WEBINADDR;
    c.WEBOUTADDR = s.WEBOUTADDR;
    c.ScramblerKey = s.ScramblerKey;
}
