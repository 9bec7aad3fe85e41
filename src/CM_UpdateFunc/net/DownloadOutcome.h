#pragma once

#include <QString>
#include <QtGlobal>
#include <system_error>

// How one download ended, for a caller that tries again.
struct DownloadOutcome {
    bool ok = false;
    QString message;        // the error's, when it failed
    bool transient = false; // another try may do better
    bool stopped = false;   // a stop: nothing was kept
    std::error_code reason; // the system's error behind it (a full disk)
    qint64 resumedFrom = 0; // bytes a part file kept by an earlier try gave
};
