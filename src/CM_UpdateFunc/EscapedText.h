#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 text from outside (an archive's entry names, a server's reply) as a
// user may see it: control characters, which could rewrite a message box's
// lines, are shown as \xNN.
QString EscapedText(const QByteArray& utf8);
