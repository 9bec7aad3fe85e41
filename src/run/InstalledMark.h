#pragma once

#include <QString>

// The registry value that says whether the system files are installed: "N"
// while a run fetches and unpacks them, "Y" once it has committed.
inline QString InstalledMarkName() {
    return QStringLiteral("시스템설치");
}
