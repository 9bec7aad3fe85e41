#pragma once

#include <QString>

// Puts "YYYYMMDD HH:MM:SS" + message above every line of "Log.txt" in the
// current directory. Read or write errors are thrown as InstallerError.
void WriteLog(const QString& message);
