#pragma once

#include <QString>
#include <QStringList>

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

// Fills every text field of ConnectionSettings from the reply, with the
// three port defaults.
void FillConnectionSettings(const ReplyItems& reply);
