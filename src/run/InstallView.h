#pragma once

#include "ProgressMeter.h"
#include "Prompts.h"
#include "RunStep.h"
#include "ScreenMode.h"

#include <QString>

class ArchiveExtractor;
class FtpClient;

// What an installation run needs of the window: its modes, bars, phase text,
// the user's two choices, the prompts, closing, and the FTP client and archive
// component it lends to the run. The window implements it; tests may too.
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

    // Runs the window's events if it has not for a few milliseconds: between
    // steps, and while a step waits for work it handed to another thread.
    // It acts on no stop; the transfers and extractions do that themselves.
    virtual void KeepResponsive() {}

    // Each step as it starts and ends, with what it works on (a file name)
    // and, at the end, its figures or the reason it failed. The window shows
    // none of this; a view without a window does.
    virtual void StepStarted(RunStep, const QString& /*subject*/) {}
    virtual void StepEnded(RunStep, bool /*ok*/, const QString& /*detail*/) {}
};
