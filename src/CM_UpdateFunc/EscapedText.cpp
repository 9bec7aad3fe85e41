#include "EscapedText.h"

#include <QList>

QString EscapedText(const QByteArray& utf8) {
    QString shown;
    for (const uint c : QString::fromUtf8(utf8).toUcs4()) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return shown;
}
