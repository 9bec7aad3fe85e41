#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <system_error>

class RunPacer;
class StreamedUnpack;
namespace platform {
class InstallJournal;
}

// The archive component: unpacks a zip archive below a base folder, keeping
// the stored folder names and replacing existing files. The entries are
// staged beside their places and moved in together once the whole archive
// has unpacked; a failure or a stop leaves the folder as it was.
class ArchiveExtractor {
public:
    ArchiveExtractor();
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    QString Password;
    QString ExtrBaseDir;
    QString ZipFileName;
    // Files below the base folder that no entry may replace (the
    // configuration file the run has just written); such an entry is
    // refused. Names compare without regard to letter case, as on Windows.
    QStringList KeepFiles;
    // Threads that write the entries: more than one splits the archive's
    // files among that many, each with its own reader. 0 chooses: one for a
    // small archive or one of small files, else one more for each core that
    // is idle while the archive is checked, at most four.
    int Workers = 0;
    // Paced between entries and blocks, where a stop ends the extraction
    // (only the file of the entry begun is removed); none: not paced.
    RunPacer* Pacer = nullptr;
    // The run's journal, which keeps the replaced files aside until the run
    // commits or puts them back; none: the extraction commits on its own.
    platform::InstallJournal* Journal = nullptr;
    // The same archive unpacked while it downloaded, into the journal's
    // stage: moved in when it agrees with the archive, instead of
    // unpacking the file again. None: the file is unpacked.
    StreamedUnpack* Streamed = nullptr;
    // Extracts every entry; 0 when it completed without an error. The text of
    // the last error is in LastError(), the system's error behind it (a full
    // disk, a refused write), when there was one, in LastErrorReason().
    int Extract();
    const QString& LastError() const;
    std::error_code LastErrorReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
