/*
 * Prepares and prints console text: secrets are hidden first, on the whole text, and control
 * characters escaped afterwards, so that escaping cannot alter a secret before it is looked for.
 */
#include "ConsoleText.h"

#include "EscapedText.h"
#include "RunLog.h"

#include <QRegularExpression>
#include <cstdio>

QString ConsoleField(const QString& text) {
    return EscapedText(ShownRedacted(text));
}

QString ConsoleMessage(const QString& text) {
    // CR LF comes first in the pattern, so "a\r\nb" gives two lines and not three.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = ShownRedacted(text).split(lineBreak);
    for (QString& line : lines)
        line = EscapedText(line);
    return lines.join(u'\n');
}

void PrintLine(const QStringList& fields) {
    QStringList shown;
    for (const QString& field : fields)
        shown << ConsoleField(field);
    std::fprintf(stdout, "%s\n", shown.join(u'\t').toUtf8().constData());
    // Without the flush, output to a pipe would sit in the buffer and reach its reader late.
    std::fflush(stdout);
}

void PrintMessage(const QString& text, const char* answer) {
    std::fprintf(stderr, "%s%s%s\n", ConsoleMessage(text).toUtf8().constData(),
                 answer ? " -> " : "", answer ? answer : "");
    std::fflush(stderr);
}
