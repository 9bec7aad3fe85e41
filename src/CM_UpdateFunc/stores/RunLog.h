#pragma once

#include "InstallerError.h"

#include <QElapsedTimer>
#include <QString>
#include <utility>

// The run log for support: one line per step of a run, with the time, the
// step, its outcome and its figures, and the texts the user was shown.
// Separate from Log.txt, which the installed programs' support reads as it
// always was. Until OpenRunLog is called nothing is written; registered
// secrets never reach the file.

// $XDG_STATE_HOME/belmora/ (default ~/.local/state/belmora/), or the local
// application-data folder on Windows.
QString DefaultRunLogFolder();

// Appends to `file`, or, when it is empty, starts a new file in
// DefaultRunLogFolder() and keeps only the newest runs there. A new file is
// readable by its owner only. Returns the path; throws InstallerError when
// the log cannot be opened.
QString OpenRunLog(const QString& file, const QString& firstLine);
// The open log's path; empty when there is none.
QString RunLogPath();
// Closes the log, and forgets the registered secrets: the run they belong
// to is over.
void CloseRunLog();

// How many runs the log folder keeps.
constexpr int RunLogsKept = 10;

// Where a registered text is hidden: everywhere (passwords, the FTP and
// database accounts, scrambled values), or only in the log (the user's own
// ID, which the dialogs name as the user typed it).
enum class SecretScope { Everywhere, LogOnly };

// A text replaced by "***" wherever it would appear in the log and, unless
// LogOnly, in what is shown or printed; with wholeWords (for account names)
// only where it is not inside a longer word.
void RunLogSecret(const QString& secret, bool wholeWords = false,
                  SecretScope scope = SecretScope::Everywhere);

// `text` as the log writes it: every registered secret replaced.
QString RunLogRedacted(const QString& text);
// `text` as a dialog or the console may show it: every secret but those
// hidden from the log only replaced where it stands as a whole word.
QString ShownRedacted(const QString& text);

void RunLogStep(const QString& step, const QString& outcome, const QString& figures = {});

// A step's line with the outcome "warning", and the text on standard error,
// where a script or a user who started the installer from a terminal sees
// it; secrets hidden and control characters escaped there too.
void RunLogWarning(const QString& step, const QString& text);

// Seconds since construction, for the figures.
class RunLogTimer {
public:
    RunLogTimer() { timer_.start(); }
    double Elapsed() const { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }
    QString Seconds() const { return QStringLiteral("%1 s").arg(Elapsed(), 0, 'f', 2); }

private:
    QElapsedTimer timer_;
};

// Runs `work`; an error it raises is logged as the step's failure and passed on.
template <typename Work> decltype(auto) RunLogged(const QString& step, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& e) {
        RunLogStep(step, QStringLiteral("failed"), ErrorMessage(e));
        throw;
    }
}
