#pragma once

#include "ScopedEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Copies a built file, creating the folders on the way.
void CopyFile(const QString& from, const QString& to);

// Writes an executable shell script.
void WriteScript(const QString& path, const QByteArray& body);

// Waits, at most a few seconds' worth of short sleeps, for a file that a
// started program writes by renaming it into place; its lines, or an empty
// list when it never came.
QStringList WaitForRecord(const QString& path);
