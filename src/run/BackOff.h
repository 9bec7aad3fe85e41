#pragma once

#include "RunStep.h"

#include <QString>
#include <chrono>

class InstallView;
class RunPacer;

// The automatic retries of a run's connection and downloads, before any
// question to the user: how many (AutoRetries) and the wait before each
// (RetryWaitSeconds, the last one repeated, plus up to half as much again
// at random, so that installers that failed together do not come back
// together).
class BackOff {
public:
    BackOff(InstallView& view, RunPacer& pacer) : view_(view), pacer_(pacer) {}

    int Retries() const;
    // Tells the view and the run log "retry N of M in S s" and why, then
    // waits, giving the host its turns. A stop ends the wait with
    // OperationAborted.
    void Wait(RunStep step, int retry, const QString& why);

    // The wait before retry `retry` (from 1), jitter included.
    static std::chrono::milliseconds WaitBefore(int retry);
    // "retry 2 of 3 in 5.4 s"
    static QString Announcement(int retry, int retries, std::chrono::milliseconds wait);

private:
    InstallView& view_;
    RunPacer& pacer_;
};
