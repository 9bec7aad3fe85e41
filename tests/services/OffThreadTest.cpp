#include "OffThread.h"

#include "HandlerPacer.h"
#include "InstallerError.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(OffThread, TheWorksResultOrErrorComesBackToTheCaller) {
    HandlerPacer pacer([](PacePoint) {});
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_NE(OffThread(&pacer, PacePoint::Waiting, [] { return std::this_thread::get_id(); }),
              caller);
    EXPECT_EQ(OffThread(nullptr, PacePoint::Waiting, [] { return 42; }), 42);
    EXPECT_THROW(
        OffThread(&pacer, PacePoint::Waiting, []() -> int { throw std::runtime_error("disk"); }),
        std::runtime_error);
}

// The work holds until the pacer has been called, then takes a moment more:
// the stop thrown by the pacer comes out only once the work has ended, so
// nothing the work touches outlives the caller's frame.
TEST(OffThread, AStopFromThePacerLeavesOnlyOnceTheWorkHasEnded) {
    std::atomic<bool> paced{false}, ended{false};
    std::atomic<int> points{0};
    HandlerPacer pacer([&](PacePoint point) {
        EXPECT_EQ(point, PacePoint::Unpacking);
        ++points;
        paced = true;
        throw OperationAborted();
    });
    bool endedAtCatch = false;
    try {
        OffThread(&pacer, PacePoint::Unpacking, [&] {
            for (int i = 0; i < 10000 && !paced; ++i)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            ended = true;
        });
        ADD_FAILURE() << "the stop did not come out";
    } catch (const OperationAborted&) {
        endedAtCatch = ended;
    }
    EXPECT_TRUE(paced);
    EXPECT_TRUE(endedAtCatch);
    EXPECT_EQ(points, 1);
}

} // namespace
