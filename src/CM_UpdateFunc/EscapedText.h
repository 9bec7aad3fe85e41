#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 text from outside (an archive's entry names, a server's reply) as a
// user may see it: control characters, which could rewrite a message box's
// lines or drive a terminal, are shown as \xNN.
QString EscapedText(const QByteArray& utf8);
inline QString EscapedText(const char* utf8) {
    return EscapedText(QByteArray(utf8));
}
// The same for text already decoded.
QString EscapedText(const QString& text);
