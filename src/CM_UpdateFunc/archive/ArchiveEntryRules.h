#pragma once

#include <QByteArray>
#include <QString>

// What an archive may ask for below its destination folder, decided from the
// names alone, before anything is written.

// The name made relative and plain ("a/./b//c" -> "a/b/c"), or the reason it
// is refused: an absolute name, a drive letter, a ".." component or a control
// character. For "..", backslashes count as separators too, as Windows reads them.
struct EntryName {
    QByteArray relative; // empty when refused or when the name has no components
    QString refusal;
};
EntryName CheckEntryName(const QByteArray& utf8Name);

// A link may only lead down from its own folder: a target that is absolute or
// climbs with ".." could leave the destination (through other links, even one
// that looks as if it stayed inside), so later writes would land outside.
bool LinkTargetStaysInside(const QByteArray& target);
