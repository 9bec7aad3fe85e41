#pragma once

#include <QString>
#include <memory>

namespace platform {
class InstallJournal;
}

// What one try of a run changes in the product's folders, kept so that it can
// be put back: the archives' entries come in through the journal, the files
// they replace stay aside until Commit, and the registry mark's value from
// before the run is noted. Destroyed before Commit (a failure, a stop), it
// puts everything back; a run that a kill or a power cut ended is put back by
// the next start (PutBackUnfinishedRuns).
class InstallTransaction {
public:
    // Notes the mark's value now, and the journal on the disk when the
    // installer's records folder can be written (else in memory only).
    explicit InstallTransaction(const QString& markKeyPath);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    platform::InstallJournal& Journal();
    // The run's changes stay from here on.
    void Commit();
    // After Commit: the replaced files kept aside are removed (slow for large
    // files: call it beside the window's thread).
    void Finish();
    // Before Commit (and once): what was set aside comes back, what was added goes, the
    // mark gets its value back; said once in the run log.
    void RollBack();

private:
    std::unique_ptr<platform::InstallJournal> journal_;
    bool committed_ = false;
};

// Puts back (or finishes) the runs that ended without doing so, as found in
// the installer's records folder, each said once in the run log; the number
// of runs put back.
int PutBackUnfinishedRuns();
