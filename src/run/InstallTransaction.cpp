/*
 * Makes an installation undoable: what a run changes is kept in a journal, and a run that ends
 * without a commit is put back. The constructor stores the mark's current value and its key as
 * notes in the journal, since the mark is restored from those notes and not from the journal's
 * files. Commit decides which way the destructor goes, to Finish or to RollBack.
 * PutBackUnfinishedRuns does the same for journals that earlier runs left in the records folder.
 */
#include "InstallTransaction.h"

#include "InstallJournal.h"
#include "InstallRecords.h"
#include "InstalledMark.h"
#include "RunLog.h"
#include "SettingsStores.h"

#include <QStringList>

namespace {

const QString RunLogName = QStringLiteral("put back");

constexpr const char* MarkKeyNote = "mark-key";
constexpr const char* MarkNote = "mark";

// The first note of that name wins; a missing note and an empty one both give an empty string.
QString NoteOf(const std::vector<platform::JournalNote>& notes, const char* name) {
    for (const platform::JournalNote& note : notes)
        if (note.name == name)
            return QString::fromStdString(note.value);
    return {};
}

// A missing mark comes back as an empty one, which every reader takes alike.
void RestoreMark(const std::vector<platform::JournalNote>& notes) {
    const QString key = NoteOf(notes, MarkKeyNote);
    if (key.isEmpty())
        return;
    // A mark that cannot be written back is only logged, so the rollback still goes on to report
    // its files.
    const QString notice =
        RegWriteStringUnshown(InstalledMarkName(), NoteOf(notes, MarkNote), key, false);
    if (!notice.isEmpty())
        RunLogWarning(RunLogName, notice);
}

// One problem is enough to log the step as failed, whatever the counts: 12 restored, 3 removed and
// one problem give a failed step with both figures, then one warning.
void LogOutcome(const platform::JournalOutcome& outcome, const QString& which) {
    const QString figures = QStringLiteral("%1: %2 files put back, %3 added files removed")
                                .arg(which)
                                .arg(outcome.restored)
                                .arg(outcome.removed);
    RunLogStep(RunLogName,
               outcome.problems.empty() ? QStringLiteral("ok") : QStringLiteral("failed"), figures);
    for (const std::string& problem : outcome.problems)
        RunLogWarning(RunLogName, QString::fromStdString(problem));
}

std::unique_ptr<platform::InstallJournal> OpenJournal(std::vector<platform::JournalNote> notes) {
    const auto folder = platform::InstallRecordsFolder();
    if (!folder.empty()) {
        try {
            return std::make_unique<platform::InstallJournal>(folder, std::move(notes));
        } catch (const std::exception& e) {
            RunLogWarning(RunLogName, QStringLiteral("no journal on the disk (%1): a crash during "
                                                     "this run cannot be put back")
                                          .arg(QString::fromLocal8Bit(e.what())));
        }
    }
    // Reached with no records folder or when the journal there could not be opened; the run goes
    // on either way.
    return std::make_unique<platform::InstallJournal>();
}

} // namespace

InstallTransaction::InstallTransaction(const QString& markKeyPath) {
    QString mark;
    try {
        mark = RegReadString(InstalledMarkName(), {}, {}, markKeyPath, false);
    } catch (const std::exception&) {
        // A mark of another type is not ours to put back.
    }
    journal_ =
        OpenJournal({{MarkKeyNote, markKeyPath.toStdString()}, {MarkNote, mark.toStdString()}});
}

InstallTransaction::~InstallTransaction() {
    if (journal_->Ended())
        return;
    // An exception leaving a destructor would end the program, so it stops here.
    try {
        if (committed_)
            Finish();
        else
            RollBack();
    } catch (const std::exception&) {
        // What is left is the next start's to finish.
    }
}

platform::InstallJournal& InstallTransaction::Journal() {
    return *journal_;
}

void InstallTransaction::Commit() {
    // The flag follows the journal's own commit: if that throws, the flag is not set here.
    journal_->Commit();
    committed_ = true;
}

void InstallTransaction::Finish() {
    const platform::JournalOutcome outcome = journal_->Finish();
    for (const std::string& problem : outcome.problems)
        RunLogWarning(QStringLiteral("install run"), QString::fromStdString(problem));
}

void InstallTransaction::RollBack() {
    const platform::JournalOutcome outcome = journal_->RollBack();
    RestoreMark(outcome.notes);
    LogOutcome(outcome, QStringLiteral("this run's changes"));
}

int PutBackUnfinishedRuns() {
    const auto folder = platform::InstallRecordsFolder();
    if (folder.empty())
        return 0;
    int putBack = 0;
    // Committed runs only have their problems logged and are not counted: three outcomes with one
    // committed return 2.
    for (const platform::JournalOutcome& outcome : platform::FinishUnfinishedRuns(folder)) {
        if (outcome.committed) {
            for (const std::string& problem : outcome.problems)
                RunLogWarning(RunLogName, QString::fromStdString(problem));
            continue;
        }
        RestoreMark(outcome.notes);
        LogOutcome(outcome, QStringLiteral("an unfinished run"));
        ++putBack;
    }
    return putBack;
}
