#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A value the journal's owner keeps with it, handed back when the run is put
// back (the registry mark's value before the run).
struct JournalNote {
    std::string name, value;
};

// An entry about to be moved in, by relative name ('/' between components)
// below its stage's base; replacing: the file or link at its place goes
// aside first.
struct JournalMove {
    std::string item;
    bool replacing = false;
};

// How a run's changes ended when they were put back or kept.
struct JournalOutcome {
    std::string tag;
    std::vector<JournalNote> notes;
    bool committed = false;            // the run had ended well: its changes stay
    std::size_t restored = 0;          // files that were set aside and are back
    std::size_t removed = 0;           // files and folders of the run taken away
    std::vector<std::string> problems; // what could not be put back, and why
};

// What an installation run changes in its folders, written down before each
// change, so that the run can be put back: when it fails, or, after a crash,
// by the next start. Files are never overwritten: an archive's entries are
// staged beside their places and moved in together (FolderStage), and what
// they replace is kept aside until the run commits. Records may come from
// several threads.
class InstallJournal {
public:
    // Kept in memory only: what it records can be put back by this process,
    // not after a crash.
    InstallJournal();
    // Also written ahead into a new file "run-<tag>.journal" in `folder`
    // (made when missing), which this process holds until the run ends.
    // Throws std::filesystem::filesystem_error.
    InstallJournal(const std::filesystem::path& folder, std::vector<JournalNote> notes);
    // Leaves a run that neither committed nor was put back to the next start.
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Eight hex digits that tell this run's hidden names from another's.
    const std::string& Tag() const;
    const std::vector<JournalNote>& Notes() const;

    // Each before the change it names. Throws std::filesystem::filesystem_error
    // when the journal cannot be written; the change must then not be made.
    void FolderMade(const std::filesystem::path& folder);
    void StagingIn(const std::filesystem::path& folder);
    // The entries staged below `base` are about to be moved in; on the disk
    // before the first.
    void MovingIn(const std::filesystem::path& base);
    // Then the entries of that base about to be moved in, in this order, many
    // in one write; then, for an entry by relative name, when its move found
    // the place taken: by what goes aside; or by what stays (the move failed).
    void Moving(const std::vector<JournalMove>& moves);
    void SettingAside(const std::string& item);
    void Keeping(const std::string& item);
    // A file the owner wrote as `temp` that takes the place of `target` once
    // the run has committed (and is removed when it is put back).
    void ReplaceAtCommit(const std::filesystem::path& temp, const std::filesystem::path& target);

    // The run's changes stay: on the disk before anything else is done.
    // Throws as the records do.
    void Commit();
    // After Commit: makes the replacements, removes the copies kept aside
    // (which may take a while for large files) and then the journal.
    JournalOutcome Finish();
    // Puts back what was set aside, removes what the run added, and then the
    // journal. Nothing is thrown: what could not be done is in the outcome.
    JournalOutcome RollBack();
    // Committed and finished, or put back.
    bool Ended() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The journals in `folder` whose runs ended without finishing (no running
// process holds them), each taken over and finished: put back, or, when the
// run had committed, its aside copies removed. A journal that cannot be read
// is renamed "<name>.damaged" and reported.
std::vector<JournalOutcome> FinishUnfinishedRuns(const std::filesystem::path& folder);

} // namespace platform
