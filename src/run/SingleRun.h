#pragma once

#include "InstallerLock.h"

#include <QString>
#include <memory>

class Prompts;

// What a second installer started while one runs says, in a message box
// or on standard error.
inline const QString AnotherRunText = QStringLiteral("Another installation is running");

// One installation at a time for the user (window or command line): takes
// the installer's lock into `held` for the life of the program. False, after
// telling the user, when another installer holds it. A lock that cannot be
// made at all (no runtime folder) is a warning in the run log; the run then
// goes on without one.
bool TakeInstallerLock(Prompts& prompts, std::unique_ptr<platform::InstallerLock>& held);
