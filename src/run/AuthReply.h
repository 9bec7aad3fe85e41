#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Taking apart the customer-information reply: base64 over UTF-8 text of
// "|"-separated NAME=VALUE items.

// Empty text when the input is not valid base64 or not valid UTF-8.
QString DecodeBase64Utf8(const QString& text);

// The part before the first `separator`; the whole value when it is absent.
QString TextBefore(const QString& value, QChar separator);

// The part after the first `separator`; when it is absent, empty if
// emptyIfAbsent, else the whole value.
QString TextAfter(const QString& value, QChar separator, bool emptyIfAbsent);

// The reply's items; every "|" separates and nothing is trimmed.
class ReplyItems {
public:
    explicit ReplyItems(const QString& decodedReply);

    qsizetype Count() const { return items_.size(); }
    // Value of the first item with that name (letter case ignored); empty when absent.
    QString Value(const QString& name) const;

private:
    QStringList items_;
};

// The longest value a reply field may have; no host, account or name comes
// near it, and far longer ones only exhaust memory further on.
constexpr qsizetype MaxReplyFieldLength = 1024;

// Why the reply cannot be used, naming the field but never its value: a
// value longer than MaxReplyFieldLength, or a CR, LF or NUL in a value that
// goes into an FTP command or the configuration file (it would end the
// command and start another). "PW" is only compared, so a line break there
// just fails to match.
std::optional<QString> ReplyFieldProblem(const ReplyItems& reply);

// Fills every text field of ConnectionSettings from the reply, with the
// three port defaults.
void FillConnectionSettings(const ReplyItems& reply);
