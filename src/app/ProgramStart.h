#pragma once

// What the window program and the command-line program share at start.

#include <QString>
#include <optional>

// Character locale, time zone and heap, before anything else runs.
void PrepareProcess();
// Whether the arguments hold one of our options (two dashes); Qt's own
// options (-platform, -style) take one.
bool HasInstallerOptions(int argc, char* argv[]);
// Loads and applies the deployment settings beside the executable; the
// message naming the file and the line when they are malformed.
std::optional<QString> LoadDeployment();
// The installer without a window: deployment settings, then the unattended
// run. Returns the process's exit status.
int RunFromCommandLine(int argc, char* argv[]);
