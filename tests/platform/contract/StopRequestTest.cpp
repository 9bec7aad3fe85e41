#include "StopRequests.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr int Expected = 21; // SIGBREAK
// Ctrl+Break, as a console user or a script stopping the installer sends it.
bool SendStopRequest() {
    // Wine started without a terminal gives the process no console to send
    // through; the test then says so and skips.
    return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
}
std::string Diagnosis() {
    return " (error " + std::to_string(::GetLastError()) + ")";
}
#else
constexpr int Expected = SIGTERM;
std::string Diagnosis() {
    return {};
}
bool SendStopRequest() {
    return std::raise(SIGTERM) == 0;
}
#endif

// Windows delivers console events on a thread of its own.
int WaitForStopRequest() {
    for (int i = 0; i < 200 && !platform::StopRequest(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return platform::StopRequest();
}

TEST(StopRequests, OnceDeferredARequestIsRecordedAndTheProcessGoesOn) {
    platform::InstallStopRequests();
    platform::DeferStopRequests();
    EXPECT_EQ(platform::StopRequest(), 0);
    if (!SendStopRequest())
        GTEST_SKIP() << "no console to send the request through" << Diagnosis();
    EXPECT_EQ(WaitForStopRequest(), Expected);
    platform::StopRequestHandled();
}

#ifndef _WIN32
TEST(StopRequestsDeathTest, BeforeTheFirstWriteARequestEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            platform::InstallStopRequests();
            SendStopRequest();
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}
#endif

} // namespace
