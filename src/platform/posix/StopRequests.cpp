#include "StopSignals.h"

#include <csignal>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t deferred = 0;
volatile std::sig_atomic_t received = 0;

extern "C" void OnStopSignal(int signal) {
    if (!deferred) {
#ifndef _WIN32
        ::_exit(128 + signal);
#else
        std::_Exit(128 + signal);
#endif
    }
    received = signal;
}

} // namespace

void InstallStopSignals() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The run looks at the flag between blocks; calls under way carry on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#else
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#endif
}

void DeferStopSignals() {
    deferred = 1;
}

int StopSignal() {
    return received;
}
