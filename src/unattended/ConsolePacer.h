#pragma once

#include "RunPacer.h"

// The command line's pacer: there is no window to keep alive, but a stop
// signal (once stops are deferred) ends the transfer or the unpacking under
// way, or the run before its next step.
class ConsolePacer : public RunPacer {
public:
    void Pace(PacePoint point) override;
};
