#pragma once

#include "ArchiveExtractor.h"
#include "FtpClient.h"
#include "InstallView.h"
#include "TransferRate.h"

#include <QElapsedTimer>
#include <optional>
#include <system_error>

class RunPacer;

// The installation run's view without a window: steps and file progress as
// lines on standard output, the run's own FTP client and archive component,
// paced by `pacer`, the choices from the command line.
class ConsoleView : public InstallView {
public:
    ConsoleView(Prompts& prompts, RunPacer& pacer, bool outside, bool passive);

    void SetScreenMode(ScreenMode) override {}
    ProgressMeter& FileBar() override { return fileBar_; }
    ProgressMeter& TotalBar() override { return totalBar_; }
    void ShowPhase(const QString&) override {}
    bool OutsideChosen() const override { return outside_; }
    bool PassiveChosen() const override { return passive_; }
    Prompts& prompts() override { return prompts_; }
    void CloseMainWindow() override { completed_ = true; }
    FtpClient& RunFtpClient() override { return ftp_; }
    ArchiveExtractor& RunArchiveComponent() override { return extractor_; }
    void StepStarted(RunStep step, const QString& subject) override;
    void StepEnded(RunStep step, bool ok, const QString& detail, std::error_code reason) override;
    void ShowRetry(RunStep step, const QString& text) override;

    // The run reached its end.
    bool Completed() const { return completed_; }
    // The step that failed and the system's error behind it, when one did.
    std::optional<RunStep> FailedStep() const { return failedStep_; }
    std::error_code FailureReason() const { return failureReason_; }

private:
    void ShowFileProgress(std::int64_t count, bool final);

    Prompts& prompts_;
    const bool outside_;
    const bool passive_;
    HeldMeter fileBar_, totalBar_;
    FtpClient ftp_;
    ArchiveExtractor extractor_;
    bool completed_ = false;
    std::optional<RunStep> failedStep_;
    std::error_code failureReason_;
    QString file_;
    std::int64_t expected_ = 0;
    std::int64_t lastCount_ = 0;
    QElapsedTimer sinceLine_;
    QElapsedTimer clock_;
    TransferRate rate_;
};
