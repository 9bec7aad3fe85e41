#pragma once

#include "RunPacer.h"

#include <QtGlobal>

class TCMInstaller;

// The window's pacer: it runs the window's events now and then while work
// holds its thread, so that it repaints and takes clicks, and turns a click
// on the stop button into the stop of the transfer or the unpacking under
// way. Elsewhere (connecting, sizing, between steps) the request waits for
// the next transfer or unpacking.
class WindowPacer : public RunPacer {
public:
    // Pumping on every block would cost more than the transfer at loopback
    // speed; this often keeps the window and the stop button responsive.
    static constexpr int IntervalMs = 8;

    explicit WindowPacer(TCMInstaller& window) : window_(window) {}

    void Pace(PacePoint point) override;
    std::chrono::milliseconds Interval() const override;
    // Runs the pending events unless that was done a moment ago; true when
    // it did.
    bool PumpWhenDue();
    // Runs the pending events now, so that a text just set is painted.
    void PumpNow();

private:
    TCMInstaller& window_;
    qint64 lastPumpMs_ = 0;
};
