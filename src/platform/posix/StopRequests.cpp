#include "StopRequests.h"

#include <csignal>
#include <unistd.h>

namespace platform {
namespace {

volatile std::sig_atomic_t deferred = 0;
volatile std::sig_atomic_t received = 0;

extern "C" void OnStopSignal(int signal) {
    if (!deferred)
        ::_exit(128 + signal);
    received = signal;
}

} // namespace

void InstallStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The run looks at the flag between blocks; calls under way carry on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void DeferStopRequests() {
    deferred = 1;
}

int StopRequest() {
    return received;
}

void StopRequestHandled() {}

} // namespace platform
