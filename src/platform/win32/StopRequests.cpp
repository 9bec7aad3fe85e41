#include "StopRequests.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <windows.h>

namespace platform {
namespace {

std::atomic<bool> deferred = false;
std::atomic<int> received = 0;
// Set when the run has cleaned up, for a console that is closing.
HANDLE handled = nullptr;

constexpr int SignalBreak = 21; // SIGBREAK in the Windows C runtime

int SignalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SignalBreak;
    default:
        return SIGTERM;
    }
}

// Runs on a thread of its own. For a closing console, log-off or shutdown the
// system ends the process once this returns, so it waits (within the
// system's few seconds' grace) for the run to finish its clean-up.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = SignalOf(event);
    if (!deferred)
        std::_Exit(128 + signal);
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && handled)
        ::WaitForSingleObject(handled, 4000);
    return TRUE;
}

} // namespace

void InstallStopRequests() {
    if (!handled)
        handled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void DeferStopRequests() {
    deferred = true;
}

int StopRequest() {
    return received;
}

void StopRequestHandled() {
    if (handled)
        ::SetEvent(handled);
}

} // namespace platform
