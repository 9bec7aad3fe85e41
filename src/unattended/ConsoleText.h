#pragma once

#include <QString>
#include <QStringList>

// What reaches the console: texts from outside (a customer's name, a
// server's reply) may hold control characters that drive a terminal or
// break the tab-separated lines, and may echo a secret. Every console line
// goes through here.

// A field of a line on standard output: every control character, tabs and
// line breaks included, as \xNN; secrets hidden.
QString ConsoleField(const QString& text);

// A message on standard error: its line breaks (CR, LF or CR LF) start new
// lines, every other control character as \xNN; secrets hidden.
QString ConsoleMessage(const QString& text);

// One tab-separated line on standard output.
void PrintLine(const QStringList& fields);

// One message on standard error; `answer`, when given, follows " -> ".
void PrintMessage(const QString& text, const char* answer = nullptr);
