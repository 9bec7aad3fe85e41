#pragma once

#include "FileMoments.h"
#include "FolderStage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Writes files, folders and links into a FolderStage by names relative to
// its base (UTF-8, '/' between components, none empty, "." or ".."; the
// caller checks them). Folders on the way are made as needed; a link that
// was already on the way is followed, as a user may keep a folder on another
// disk. An entry takes its place, replacing what was there (a file, a link,
// an empty folder), only when the stage commits; an existing link at its
// place is replaced, never written through.
//
// Failures throw std::system_error, whose what() names the step and the
// system's reason ("Write failed: File too large"). One writer per thread;
// several may share one stage.
class FolderWriter {
public:
    explicit FolderWriter(FolderStage& stage);
    ~FolderWriter(); // removes a file begun and not finished
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // Starts a new file with these permission bits (less the umask).
    void BeginFile(const std::string& relative, unsigned permissions);
    // Writes at `offset` of the file begun; a short write is a failure.
    void Write(const void* data, std::size_t size, std::int64_t offset);
    // Extends the file to `size` where its data ended before, sets its
    // moments and closes it.
    void FinishFile(std::int64_t size, const FileMoments& moments);
    // Removes the file begun and not finished; nothing when there is none.
    void AbandonFile() noexcept;

    // A folder, made if missing; its moments are set when the stage
    // commits, once nothing is written into it any more.
    void MakeFolder(const std::string& relative, unsigned permissions, const FileMoments& moments);
    void MakeLink(const std::string& relative, const std::string& target,
                  const FileMoments& moments);

    // Gives an entry already written (a file, or a folder this stage made)
    // the permission bits (less the umask) it would have had, had it been
    // made with them; a folder that was there before keeps its own.
    void SetPermissions(const std::string& relative, unsigned permissions, bool folder);

    // Ends the writer's work: a file begun and not finished is removed.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
