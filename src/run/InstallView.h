#pragma once

#include "ProgressMeter.h"
#include "Prompts.h"
#include "RunStep.h"
#include "ScreenMode.h"

#include <QString>
#include <system_error>

class ArchiveExtractor;
class FtpClient;

// What an installation run needs of its host: the window's modes, bars,
// phase text, the user's two choices, the prompts, closing, and the FTP
// client and archive component it lends to the run. The window and the
// command line implement it; tests may too. Keeping the host alive while the
// run works is the pacer's (RunPacer.h).
class InstallView {
public:
    virtual ~InstallView() = default;

    virtual void SetScreenMode(ScreenMode mode) = 0;
    virtual ProgressMeter& FileBar() = 0;
    virtual ProgressMeter& TotalBar() = 0;
    // The phase of the run, in lblFile.
    virtual void ShowPhase(const QString& text) = 0;
    // "외부" chosen in cmb_InOut (else "내부").
    virtual bool OutsideChosen() const = 0;
    // The "Passive Mode" check box, read at each call.
    virtual bool PassiveChosen() const = 0;
    virtual Prompts& prompts() = 0;
    // Closes now, or once the run on the stack has unwound.
    virtual void CloseMainWindow() = 0;
    virtual FtpClient& RunFtpClient() = 0;
    virtual ArchiveExtractor& RunArchiveComponent() = 0;

    // Each step as it starts and ends, with what it works on (a file name)
    // and, at the end, its figures or the reason it failed, with the
    // system's error behind a failure when one is known (a full disk). The
    // window shows none of this; a view without a window does.
    virtual void StepStarted(RunStep, const QString& /*subject*/) {}
    // A step failed for a reason that may pass and is tried again after a
    // wait: "retry 2 of 3 in 5.4 s: " and why. The window shows it in its
    // status label.
    virtual void ShowRetry(RunStep, const QString& /*text*/) {}
    virtual void StepEnded(RunStep, bool /*ok*/, const QString& /*detail*/,
                           std::error_code /*reason*/) {}
};
