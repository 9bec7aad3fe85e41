#pragma once

#include <chrono>
#include <future>
#include <utility>

// Runs `work` on a thread of its own while this one calls `keepResponsive`
// every few milliseconds; the result, or the exception, of `work` comes back
// here. An exception from `keepResponsive` (a stop) leaves only once `work`
// has ended. `work` must touch neither the window nor shared state.
template <typename Pump, typename Work> auto OffThread(Pump&& keepResponsive, Work&& work) {
    auto done = std::async(std::launch::async, std::forward<Work>(work));
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        keepResponsive();
    return done.get();
}
