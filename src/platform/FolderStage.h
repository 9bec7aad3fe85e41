#pragma once

#include <memory>
#include <string>

namespace platform {

class InstallJournal;

// The entries of one archive, staged below the folder `base` and moved in
// together: written by FolderWriters (on one thread or several) under hidden
// names beside their places, or, in a folder that was not there, inside that
// folder staged as a whole under a hidden name; nothing is visible at an
// entry's place before Commit. What an entry replaces is renamed aside
// beside it for the journal to put back or remove. Streamed entries fit as
// well as read ones: stage each as it comes, check the whole, then Commit.
class FolderStage {
public:
    // Makes the folders up to `base` where missing, each recorded in the
    // journal first. Throws std::system_error ("Cannot create folder ...").
    FolderStage(const std::string& base, InstallJournal& journal);
    // Removes what was staged and not moved in.
    ~FolderStage();
    FolderStage(const FolderStage&) = delete;
    FolderStage& operator=(const FolderStage&) = delete;

    // Moves every staged entry into its place, the listing of them on the
    // journal's disk first; what was at a place (a file, a link, an empty
    // folder) goes aside. A folder with content at a file's place fails it
    // (std::system_error "Cannot replace <name>"), as any failed move does;
    // what moved before stays for the journal to put back. Then the folders'
    // moments are set, the deepest first.
    void Commit();
    // Entries moved in so far.
    std::size_t Moved() const;

    struct Impl;

private:
    friend class FolderWriter;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
