#include "IdleCores.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <thread>

namespace platform {

namespace {

// The cores this process may run on.
int Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The kernel's count of threads that run or wait for a core now; all cores'
// worth when it cannot be read, so that nothing counts as idle.
int RunnableNow() {
    std::ifstream file("/proc/loadavg");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return RunnableInLoadAverage(text).value_or(Cores() + 1);
}

} // namespace

IdleCoreProbe::IdleCoreProbe() : startRunnable_(RunnableNow()) {}

int IdleCoreProbe::IdleCores() const {
    // The count is of one moment: the busier of the two moments decides.
    // The caller is one of the runnable threads, on its own core.
    const int runnable = std::max(startRunnable_, RunnableNow());
    return std::clamp(Cores() - runnable, 0, Cores() - 1);
}

} // namespace platform
