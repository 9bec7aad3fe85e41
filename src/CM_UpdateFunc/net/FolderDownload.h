#pragma once

#include "ChecksumCheck.h"
#include "DownloadOutcome.h"

#include <QString>
#include <cstdint>
#include <functional>

class RunPacer;

// How a copy reports itself, as the FTP client's work events report a
// download: its size, the bytes so far (every few milliseconds), its end.
// An exception from `work` (a stop) ends the copy.
struct CopyEvents {
    std::function<void(std::int64_t expected)> begin;
    std::function<void(std::int64_t count)> work;
    std::function<void()> end;
    // Paced while the copy waits on the disks; none: not paced.
    RunPacer* pacer = nullptr;
};

// Copies `source` (a file in a local folder or on a mounted share) to
// `localFile` as FetchFile fetches one from the server: the local file is
// replaced, the bytes land in a part file beside it on a thread that writes
// them (and hashes them, with `check`), and the part takes the file's name
// only once whole and, with an expected checksum, matching. Reading and
// writing run on threads of their own while this one reports progress. On
// any error, a stop included, no local file remains.
DownloadOutcome FolderFetch(const QString& source, const QString& localFile,
                            const CopyEvents& events, ChecksumCheck* check = nullptr);

// FolderFetch, true when the local file exists afterwards; the message of a
// failure is shown when showErrors.
bool FolderDownload(const QString& source, const QString& localFile, const CopyEvents& events,
                    bool showErrors, ChecksumCheck* check = nullptr);
