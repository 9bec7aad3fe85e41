/*
 * Decodes the login reply and spreads its items over the global ConnectionSettings. The text goes
 * through DecodeBase64Utf8 into ReplyItems, which both ReplyFieldProblem and
 * FillConnectionSettings query by name. FillConnectionSettings does no checking of its own, so
 * ReplyFieldProblem has to be asked first.
 */
#include "AuthReply.h"

#include "ConnectionSettings.h"

#include <QByteArray>
#include <QStringDecoder>

QString DecodeBase64Utf8(const QString& text) {
    QByteArray encoded = text.toLatin1();
    // Mail-style base64 may be wrapped in lines.
    encoded.removeIf([](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // Stateless makes a character cut off at the end of the input an error instead of something
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(*decoded);
    return utf8.hasError() ? QString() : result;
}

QString TextBefore(const QString& value, QChar separator) {
    const qsizetype at = value.indexOf(separator);
    return at < 0 ? value : value.left(at);
}

QString TextAfter(const QString& value, QChar separator, bool emptyIfAbsent) {
    const qsizetype at = value.indexOf(separator);
    if (at < 0)
        return emptyIfAbsent ? QString() : value;
    return value.mid(at + 1);
}

ReplyItems::ReplyItems(const QString& decodedReply) : items_(decodedReply.split(u'|')) {}

// Splits each item at its first "=", so a value may hold more of them: "FTPPASS=a=b" gives "a=b".
// An item without "=" is passed over, and an absent name looks the same as an empty value.
QString ReplyItems::Value(const QString& name) const {
    for (const QString& item : items_) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq >= 0 && QStringView(item).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}

namespace {

// Every item the login reads; all but "PW" reach a server or a file.
struct UsedItem {
    // Has to be spelled as the reply spells it, apart from letter case; it also appears in the
    // message of ReplyFieldProblem.
    const char* name;
    bool sent;
};
constexpr UsedItem UsedItems[] = {
    {"DBINIP", true},     {"DBOUTIP", true},   {"DBSID", true},     {"FTPINIP", true},
    {"FTPOUTIP", true},   {"FTPUSER", true},   {"FTPPASS", true},   {"WEBINADDR", true},
    {"WEBOUTADDR", true}, {"Vendor_CD", true}, {"Vendor_NM", true}, {"PW", false},
};

bool BreaksACommand(const QString& value) {
    return value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(u'\0'));
}

QString HostPart(const QString& value) {
    return TextBefore(value, u':');
}

QString PortPart(const QString& value) {
    return TextAfter(value, u':', true);
}

QString OrDefault(const QString& value, const QString& fallback) {
    return value.isEmpty() ? fallback : value;
}

} // namespace

// Reports the first problem in the order of UsedItems. Items missing from that table are not
// looked at, so a newly used field has to be added there too.
std::optional<QString> ReplyFieldProblem(const ReplyItems& reply) {
    for (const UsedItem& item : UsedItems) {
        const QString name = QString::fromLatin1(item.name);
        const QString value = reply.Value(name);
        if (value.size() > MaxReplyFieldLength)
            return QStringLiteral("%1 in the reply is longer than %2 characters")
                .arg(name)
                .arg(MaxReplyFieldLength);
        if (item.sent && BreaksACommand(value))
            return QStringLiteral("%1 in the reply holds a line break or NUL").arg(name);
    }
    return std::nullopt;
}

// Addresses come as HOST:PORT, so "db:1522" gives the host "db" and the port "1522".
void FillConnectionSettings(const ReplyItems& reply) {
    auto& c = ConnectionSettings;
    const QString dbIn = reply.Value(QStringLiteral("DBINIP"));
    const QString dbOut = reply.Value(QStringLiteral("DBOUTIP"));
    const QString dbSid = reply.Value(QStringLiteral("DBSID"));
    const QString ftpOut = reply.Value(QStringLiteral("FTPOUTIP"));

    c.DBINIP = HostPart(dbIn);
    c.DBINPORT = PortPart(dbIn);
    c.DBOUTIP = HostPart(dbOut);
    c.DBNEWIP = c.DBOUTIP;
    c.DBREALIP = c.DBOUTIP;
    c.DBOUTPORT = PortPart(dbOut);
    c.DBNEWPORT = PortPart(dbOut);

    // DBSID has the form SID@USER/PASSWORD: "S@u/p" gives the SID "S", the user "u" and the
    // password "p". Without an "@" the user is taken from the whole value and the password is
    // empty.
    const QString sid = TextBefore(dbSid, u'@');
    c.DBINSID = sid;
    c.DBOUTSID = sid;
    c.DBNEWSID = sid;
    c.DBUSER = TextBefore(TextAfter(dbSid, u'@', false), u'/');
    c.DBPW = TextAfter(TextAfter(dbSid, u'@', true), u'/', true);

    c.FTPINIP = HostPart(reply.Value(QStringLiteral("FTPINIP")));
    c.FTPOUTIP = HostPart(ftpOut);
    // A slash after the port is dropped: "2121/" becomes "2121".
    c.FTPPORT = PortPart(ftpOut).remove(u'/');
    c.FTPUSER = reply.Value(QStringLiteral("FTPUSER"));
    c.FTPADMIN = c.FTPUSER;
    c.FTPPASS = reply.Value(QStringLiteral("FTPPASS"));
    c.FTPADMINPASS = c.FTPPASS;
    c.WEBINADDR = reply.Value(QStringLiteral("WEBINADDR"));
    c.WEBOUTADDR = reply.Value(QStringLiteral("WEBOUTADDR"));

    // The defaults come last because PortPart gives empty text for an address without a port.
    c.DBINPORT = OrDefault(c.DBINPORT, QStringLiteral("1521"));
    c.DBOUTPORT = OrDefault(c.DBOUTPORT, QStringLiteral("1521"));
    c.FTPPORT = OrDefault(c.FTPPORT, QStringLiteral("21"));
}
