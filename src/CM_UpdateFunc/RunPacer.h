#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

// Where long work stands when it gives its host a turn. A stop is heard
// only where leaving is clean: inside a download (the part file goes) and
// between the entries of an archive (the entry begun goes); between the
// steps of a run where the host says so.
enum class PacePoint {
    Waiting,      // a connection, a size, work on another thread: never stopped
    Transferring, // a download's blocks and its waits on the server or the disk
    Unpacking,    // an archive's entries and blocks
    BetweenSteps, // before each step of an installation run
};

// How work on the host's thread keeps its host alive: the window runs its
// events, the command line looks at its stop request. Work calls Pace every
// few milliseconds while it lasts.
class RunPacer {
public:
    virtual ~RunPacer() = default;
    // Gives the host a turn when one is due; throws OperationAborted when a
    // stop was asked and `point` may be stopped.
    virtual void Pace(PacePoint point) = 0;
    // How long a wait may last before it calls Pace again: until the host's
    // next turn is due.
    virtual std::chrono::milliseconds Interval() const { return std::chrono::milliseconds(8); }
};

// Paces when there is a pacer.
inline void Pace(RunPacer* pacer, PacePoint point) {
    if (pacer)
        pacer->Pace(point);
}

// Waits `duration` in slices of the pacer's interval, giving the host its
// turns; a stop heard at `point` ends the wait (OperationAborted).
inline void PacedWait(RunPacer& pacer, PacePoint point, std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        pacer.Pace(point);
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pacer.Interval(), deadline - now));
    }
    pacer.Pace(point);
}
