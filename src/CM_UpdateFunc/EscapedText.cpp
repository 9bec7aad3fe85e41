/*
 * Writes control characters as two-digit hex escapes, a tab as \x09, working on whole code points
 * so that surrogate pairs stay together.
 */
#include "EscapedText.h"

#include <QList>

QString EscapedText(const QByteArray& utf8) {
    return EscapedText(QString::fromUtf8(utf8));
}

QString EscapedText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return shown;
}
