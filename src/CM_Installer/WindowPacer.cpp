/*
 * Pumps the window's events at most once per interval, then turns a stop request into an abort of
 * the work under way. Pumping comes first so that a click handled in this turn is acted on at
 * once.
 */
#include "WindowPacer.h"

#include "InstallerState.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDateTime>
#include <algorithm>

void WindowPacer::Pace(PacePoint point) {
    PumpWhenDue();
    if (!InstallerState.StopRequested)
        return;
    if (point == PacePoint::Transferring)
        window_.AbortTransfer();
    if (point == PacePoint::Unpacking)
        window_.AbortExtraction();
}

std::chrono::milliseconds WindowPacer::Interval() const {
    // A wait that began just before a pump was due ends when it is due.
    const qint64 sincePump = QDateTime::currentMSecsSinceEpoch() - lastPumpMs_;
    // With 3 ms gone since the last pump this gives 5; with 20 gone it gives 1, never 0.
    return std::chrono::milliseconds(std::clamp<qint64>(IntervalMs - sincePump, 1, IntervalMs));
}

bool WindowPacer::PumpWhenDue() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastPumpMs_ < IntervalMs)
        return false;
    lastPumpMs_ = now;
    QApplication::processEvents();
    return true;
}

void WindowPacer::PumpNow() {
    QApplication::processEvents();
}
