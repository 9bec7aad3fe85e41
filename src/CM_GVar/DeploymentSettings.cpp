/*
 * Turns a text file of NAME = value lines into one settings object, checks it, and hands its start
 * values to the process-wide connection settings. Each name is looked up in a table of setter
 * functions; a setter writes its field and answers whether the value is acceptable, and a refusal
 * becomes an exception with file and line. Rules that span several settings are checked after the
 * last line, so lines may come in any order. The loader fills an object of its own and leaves the
 * one behind Deployment() alone. ApplyDeploymentSettings must run before CurrentScrambler can see
 * the file's key.
 */
#include "DeploymentSettings.h"

#include "AnsiCodePage.h"
#include "ConnectionSettings.h"
#include "ProcessEnvironment.h"

#include <QFile>
#include <QHash>
#include <QTextStream>
#include <QUrl>
#include <functional>
#include <utility>

namespace {

[[noreturn]] void Fail(const QString& filePath, int line, const QString& what) {
    throw DeploymentSettingsError(
        QStringLiteral("%1, line %2: %3").arg(filePath).arg(line).arg(what).toStdString());
}

// The base is fixed by the prefix, so a leading zero does not mean octal: "010" is 10 and "0x10"
// is 16. The result means something only when ok is true.
std::uint16_t ParseUInt16(const QString& text, bool& ok) {
    const uint value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                           ? text.mid(2).toUInt(&ok, 16)
                           : text.toUInt(&ok, 10);
    // toUInt accepts 32 bits; without this bound "65536" would be cut to 0 and pass as valid.
    ok = ok && value <= 0xFFFF;
    return static_cast<std::uint16_t>(value);
}

using Setter = std::function<bool(DeploymentSettings&, const QString&)>;

// Takes any value, the empty one included: a line "CaBundle =" stores an empty text.
Setter Text(QString DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        s.*field = v;
        return true;
    };
}

// Exact lower case is required, so "Yes" is refused. Like the other setters it writes the field
// before judging the value; on a refusal the loader throws and its half-filled object is dropped.
Setter YesNo(bool DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        s.*field = v == QStringLiteral("yes");
        return v == QStringLiteral("yes") || v == QStringLiteral("no");
    };
}

// A text that must be one of `allowed`.
Setter OneOf(QString DeploymentSettings::*field, QStringList allowed) {
    // The setter outlives this call, so it owns its copy of the list.
    return [field, allowed = std::move(allowed)](DeploymentSettings& s, const QString& v) {
        s.*field = v;
        return allowed.contains(v);
    };
}

Setter Number(std::uint16_t DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        bool ok = false;
        s.*field = ParseUInt16(v, ok);
        return ok;
    };
}

// From 1 to 2^40; 0 is refused, unlike in Rate. A megabyte count at the upper bound can still be
// turned into bytes in a qint64, as 2^40 * 2^20 = 2^60.
Setter Limit(qint64 DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        bool ok = false;
        s.*field = v.toLongLong(&ok, 10);
        return ok && s.*field > 0 && s.*field <= (qint64{1} << 40);
    };
}

// "none", "system" or an http proxy with its port, "http://host:port".
bool IsProxySetting(const QString& v) {
    if (v == QStringLiteral("none") || v == QStringLiteral("system"))
        return true;
    const QUrl url(v, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("http") && !url.host().isEmpty() &&
           url.port() > 0 && url.userInfo().isEmpty() &&
           (url.path().isEmpty() || url.path() == u'/') && !url.hasQuery() && !url.hasFragment();
}

// Whole seconds or decimals, each from 0.01 s to an hour.
bool ParseWaits(const QString& v, QList<double>& waits) {
    // The list starts out with default waits, which the given ones replace rather than extend. "1,
    // 2.5" gives two waits; "1,,2" fails at its empty middle part.
    waits.clear();
    for (const QString& part : v.split(u',')) {
        bool ok = false;
        const double seconds = part.trimmed().toDouble(&ok);
        if (!ok || !(seconds >= 0.01 && seconds <= 3600))
            return false;
        waits << seconds;
    }
    return !waits.isEmpty();
}

// 0 (none) or a positive whole number.
Setter Rate(qint64 DeploymentSettings::*field) {
    return [field](DeploymentSettings& s, const QString& v) {
        bool ok = false;
        s.*field = v.toLongLong(&ok, 10);
        return ok && s.*field >= 0 && s.*field <= (qint64{1} << 40);
    };
}

// The connection fields the file may give, from their one table.
QHash<QString, Setter> ConnectionSetters() {
    QHash<QString, Setter> setters;
    for (const ConnectionTextField& f : ConnectionTextFields) {
        // A field left out here, such as DBINPORT, is an unknown setting name to the loader and
        // stops the load.
        if (!f.Initial)
            continue;
        setters.insert(QString::fromLatin1(f.Name),
                       [field = f.Field](DeploymentSettings& s, const QString& v) {
                           s.Connection.*field = v;
                           return true;
                       });
    }
    return setters;
}

// Should a name be in both tables, the entry of `others` wins, because insert replaces.
QHash<QString, Setter> WithConnectionSetters(const QHash<QString, Setter>& others) {
    QHash<QString, Setter> all = ConnectionSetters();
    all.insert(others);
    return all;
}

// Built once, on the first call, and only read afterwards, so the iterators the loader compares
// come from the same unchanged table.
const QHash<QString, Setter>& Setters() {
    static const QHash<QString, Setter> setters = WithConnectionSetters(QHash<QString, Setter>{
        {QStringLiteral("CustomerInfoHost"), Text(&DeploymentSettings::CustomerInfoHost)},
        {QStringLiteral("CaBundle"), Text(&DeploymentSettings::CaBundle)},
        {QStringLiteral("FtpTls"),
         OneOf(&DeploymentSettings::FtpTls,
               {QStringLiteral("off"), QStringLiteral("try"), QStringLiteral("require")})},
        {QStringLiteral("Language"),
         OneOf(&DeploymentSettings::Language,
               {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("system")})},
        {QStringLiteral("HttpTimeoutSeconds"),
         [](DeploymentSettings& s, const QString& v) {
             bool ok = false;
             s.HttpTimeoutSeconds = v.toInt(&ok);
             return ok && s.HttpTimeoutSeconds > 0;
         }},
        {QStringLiteral("Proxy"),
         [](DeploymentSettings& s, const QString& v) {
             s.Proxy = v;
             return IsProxySetting(v);
         }},
        {QStringLiteral("ProxyUser"), Text(&DeploymentSettings::ProxyUser)},
        {QStringLiteral("ProxyPasswordFile"), Text(&DeploymentSettings::ProxyPasswordFile)},
        {QStringLiteral("ProxyPasswordEnv"), Text(&DeploymentSettings::ProxyPasswordEnv)},
        {QStringLiteral("FtpProxy"), OneOf(&DeploymentSettings::FtpProxy,
                                           {QStringLiteral("direct"), QStringLiteral("tunnel")})},
        {QStringLiteral("AutoRetries"),
         [](DeploymentSettings& s, const QString& v) {
             bool ok = false;
             s.AutoRetries = v.toInt(&ok);
             return ok && s.AutoRetries >= 0 && s.AutoRetries <= 10;
         }},
        {QStringLiteral("RetryWaitSeconds"),
         [](DeploymentSettings& s, const QString& v) { return ParseWaits(v, s.RetryWaitSeconds); }},
        {QStringLiteral("MaxDownloadKBps"), Rate(&DeploymentSettings::MaxDownloadKBps)},
        {QStringLiteral("MinDownloadBytesPerSecond"),
         Rate(&DeploymentSettings::MinDownloadBytesPerSecond)},
        {QStringLiteral("ScramblerKey"), Number(&DeploymentSettings::ScramblerKey)},
        {QStringLiteral("ScramblerMultiplier"), Number(&DeploymentSettings::ScramblerMultiplier)},
        {QStringLiteral("ScramblerAddend"), Number(&DeploymentSettings::ScramblerAddend)},
        {QStringLiteral("AnsiCodePage"),
         [](DeploymentSettings& s, const QString& v) {
             // A trial conversion of one letter: a code page for which it yields no value is
             // refused here, at its own line.
             s.AnsiCodePage = v;
             return platform::EncodeText(u"A", v.toStdString()).has_value();
         }},
        {QStringLiteral("DriveRoot"), Text(&DeploymentSettings::DriveRoot)},
        {QStringLiteral("RequireChecksums"), YesNo(&DeploymentSettings::RequireChecksums)},
        {QStringLiteral("UnpackWhileDownloading"),
         YesNo(&DeploymentSettings::UnpackWhileDownloading)},
        {QStringLiteral("PackageSource"), Text(&DeploymentSettings::PackageSource)},
        {QStringLiteral("MaxArchiveEntries"), Limit(&DeploymentSettings::MaxArchiveEntries)},
        {QStringLiteral("MaxEntryMegabytes"), Limit(&DeploymentSettings::MaxEntryMegabytes)},
        {QStringLiteral("MaxUnpackedMegabytes"), Limit(&DeploymentSettings::MaxUnpackedMegabytes)},
        {QStringLiteral("MaxExpansionRatio"), Limit(&DeploymentSettings::MaxExpansionRatio)},
    });
    return setters;
}

// Settings that only make sense together, named at the line of the one
// that asks for the other.
void CheckCombinations(const DeploymentSettings& s, const QString& filePath,
                       const QHash<QString, int>& lineOf) {
    // These checks see defaults as well as given values. An empty value counts as not given, so
    // "ProxyPasswordFile =" does not satisfy the first check.
    if (!s.ProxyUser.isEmpty() && s.ProxyPasswordFile.isEmpty() && s.ProxyPasswordEnv.isEmpty())
        Fail(filePath, lineOf.value(QStringLiteral("ProxyUser")),
             QStringLiteral("ProxyUser needs ProxyPasswordFile or ProxyPasswordEnv"));
    if (!s.ProxyPasswordFile.isEmpty() && !s.ProxyPasswordEnv.isEmpty())
        Fail(filePath, lineOf.value(QStringLiteral("ProxyPasswordEnv")),
             QStringLiteral("give ProxyPasswordFile or ProxyPasswordEnv, not both"));
    // Proxy is "none" by default, so a tunnel without any Proxy line is refused too.
    if (s.FtpProxy == QStringLiteral("tunnel") && s.Proxy == QStringLiteral("none"))
        Fail(filePath, lineOf.value(QStringLiteral("FtpProxy")),
             QStringLiteral("FtpProxy = tunnel needs a Proxy"));
    // The cap is in units of 1024 bytes, the floor in bytes. MaxDownloadKBps = 1 with the default
    // floor of 1024 fails, since 1024 >= 1 * 1024; such a cap needs a lower floor beside it. When
    // the floor was not given it has no line, and the cap's line is named instead.
    if (s.MaxDownloadKBps > 0 && s.MinDownloadBytesPerSecond >= s.MaxDownloadKBps * 1024)
        Fail(filePath,
             lineOf.value(QStringLiteral("MinDownloadBytesPerSecond"),
                          lineOf.value(QStringLiteral("MaxDownloadKBps"))),
             QStringLiteral("MinDownloadBytesPerSecond must be below MaxDownloadKBps"));
}

} // namespace

DeploymentSettings LoadDeploymentSettings(const QString& filePath) {
    DeploymentSettings settings;
    // Set before the file is looked for, so that later messages can name it even when it does not
    // exist.
    settings.SourceFile = filePath;
    QFile file(filePath);
    if (!file.exists())
        return settings;
    // Only a missing file means defaults; one that exists but cannot be opened is an error, or its
    // settings would be ignored unnoticed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(filePath, 0, QStringLiteral("cannot be read: ") + file.errorString());

    // A repeated name is allowed: the later line replaces both the value and the line remembered
    // here.
    QHash<QString, int> lineOf;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
            continue;
        // The first '=' splits the line, so a value may hold more of them: "DBPW = a=b" gives
        // "a=b". A '#' after the value is part of the value, not a comment.
        const qsizetype eq = trimmed.indexOf(u'=');
        // The line's own text is never repeated: it may be a password
        // pasted on the wrong line.
        if (eq <= 0)
            Fail(filePath, lineNumber, QStringLiteral("expected NAME = value"));
        const QString name = trimmed.left(eq).trimmed();
        const QString value = trimmed.mid(eq + 1).trimmed();
        // The lookup is case-sensitive.
        const auto setter = Setters().constFind(name);
        if (setter == Setters().constEnd())
            Fail(filePath, lineNumber, QStringLiteral("unknown setting name"));
        if (!(*setter)(settings, value))
            Fail(filePath, lineNumber, QStringLiteral("invalid value for %1").arg(name));
        // Lets MissingScramblerSettings tell a 0 that was given from a 0 that is only the default.
        settings.GivenNames.insert(name);
        lineOf.insert(name, lineNumber);
    }
    CheckCombinations(settings, filePath, lineOf);
    return settings;
}

// Holds the defaults until a caller stores loaded settings through the reference.
DeploymentSettings& Deployment() {
    static DeploymentSettings settings;
    return settings;
}

QStringList MissingScramblerSettings(const DeploymentSettings& s, const ScramblerParameters& p) {
    const std::pair<QString, std::uint16_t> settings[] = {
        {QStringLiteral("ScramblerKey"), p.Key},
        {QStringLiteral("ScramblerMultiplier"), p.Multiplier},
        {QStringLiteral("ScramblerAddend"), p.Addend},
    };
    // One zero may be intended, three cannot be: with key 5, multiplier 0 and addend 7 only the
    // multiplier is listed, and only if the file did not give it. With all three 0 each is listed,
    // given or not.
    const bool allZero = p.Key == 0 && p.Multiplier == 0 && p.Addend == 0;
    QStringList missing;
    for (const auto& [name, value] : settings)
        if (allZero || (value == 0 && !s.GivenNames.contains(name)))
            missing << name;
    return missing;
}

// A snapshot by value: a later change of the key in ConnectionSettings shows at the next call, not
// in a copy already taken.
ScramblerParameters CurrentScrambler() {
    return {ConnectionSettings.ScramblerKey, Deployment().ScramblerMultiplier,
            Deployment().ScramblerAddend};
}

// The file is preferred when both sources are named. With neither, ProxyPassword stays as it was.
void ReadProxyPassword(DeploymentSettings& s) {
    if (!s.ProxyPasswordFile.isEmpty()) {
        QFile file(s.ProxyPasswordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw DeploymentSettingsError(
                QStringLiteral("%1: cannot read the proxy password file %2: %3")
                    .arg(s.SourceFile, s.ProxyPasswordFile, file.errorString())
                    .toStdString());
        // At most 64 KiB are read, and an empty file gives an empty password, not an error.
        QString line = QString::fromUtf8(file.read(64 * 1024)).section(u'\n', 0, 0);
        // The file is opened without text translation, so a Windows line end leaves its '\r'
        // behind. Other spaces stay, as they may belong to the password.
        if (line.endsWith(u'\r'))
            line.chop(1);
        s.ProxyPassword = line;
    } else if (!s.ProxyPasswordEnv.isEmpty()) {
        // Taking the variable also removes it, so a second call with the same settings would find
        // it unset.
        const auto value = platform::TakeEnvironmentVariable(s.ProxyPasswordEnv.toStdU16String());
        if (!value)
            throw DeploymentSettingsError(
                QStringLiteral("%1: the environment variable %2 (ProxyPasswordEnv) is not set")
                    .arg(s.SourceFile, s.ProxyPasswordEnv)
                    .toStdString());
        s.ProxyPassword = QString::fromStdU16String(*value);
    }
}

// Belongs before the login: run later, it would overwrite the fields the login filled, with empty
// texts where the file gave nothing. Fields not marked Initial, such as the ports, keep their
// values.
void ApplyDeploymentSettings(const DeploymentSettings& s) {
    for (const ConnectionTextField& f : ConnectionTextFields)
        if (f.Initial)
            ConnectionSettings.*f.Field = s.Connection.*f.Field;
    ConnectionSettings.ScramblerKey = s.ScramblerKey;
}
