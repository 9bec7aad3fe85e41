#include "IdleCores.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <windows.h>

namespace platform {

namespace {

int Cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The idle time of all cores and the time of all cores, busy or not (the
// kernel's time includes the idle time).
bool SystemTimes(std::uint64_t& idle, std::uint64_t& total) {
    FILETIME idleTime{}, kernelTime{}, userTime{};
    if (!GetSystemTimes(&idleTime, &kernelTime, &userTime))
        return false;
    idle = Ticks(idleTime);
    total = Ticks(kernelTime) + Ticks(userTime);
    return true;
}

} // namespace

IdleCoreProbe::IdleCoreProbe() {
    if (!SystemTimes(startIdle_, startTotal_))
        startTotal_ = 0;
}

int IdleCoreProbe::IdleCores() const {
    if (startTotal_ == 0)
        return 0;
    std::uint64_t idle = 0, total = 0;
    if (!SystemTimes(idle, total))
        return 0;
    // The times move in clock ticks (about 16 ms): too short an interval
    // says nothing, so wait for one. The caller then sleeps, and its own
    // core counts among the idle ones.
    int own = 0;
    if (total - startTotal_ < 10000ull * 16 * static_cast<std::uint64_t>(Cores())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!SystemTimes(idle, total))
            return 0;
        own = 1;
    }
    if (total <= startTotal_)
        return 0;
    const double idleShare =
        static_cast<double>(idle - startIdle_) / static_cast<double>(total - startTotal_);
    const int idleCores = static_cast<int>(std::floor(idleShare * Cores() + 0.25)) - own;
    return std::clamp(idleCores, 0, Cores() - 1);
}

} // namespace platform
