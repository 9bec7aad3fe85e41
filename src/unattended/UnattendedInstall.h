#pragma once

#include <QStringList>

// The installer without a window, for the command line: the same login,
// server check, product setup and installation run as the window. Returns
// the process's exit status (ExitCode.h). Needs a QCoreApplication.
int RunUnattended(const QStringList& arguments);
