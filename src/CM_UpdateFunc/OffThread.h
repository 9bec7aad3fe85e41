#pragma once

#include "RunPacer.h"

#include <future>
#include <utility>

// Runs `work` on a thread of its own while this one waits for it, pacing
// `pacer` at `point` every interval; the result, or the exception, of `work`
// comes back here. An exception from the pacer (a stop) leaves only once
// `work` has ended. `work` must touch neither the window nor shared state.
template <typename Work> auto OffThread(RunPacer* pacer, PacePoint point, Work&& work) {
    auto done = std::async(std::launch::async, std::forward<Work>(work));
    if (pacer) {
        try {
            while (done.wait_for(pacer->Interval()) != std::future_status::ready)
                pacer->Pace(point);
        } catch (...) {
            done.wait();
            throw;
        }
    }
    return done.get();
}
