#include "InstallerLock.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

class InstallerLockTest : public testing::Test {
protected:
    TestFolder temp;
    // The lock file goes into the test's own folder, and the name is the
    // test's own: an installer running on this machine is left alone.
    ScopedVariable runtime{u"XDG_RUNTIME_DIR", TextOf(temp.path())};
    std::string name = "test-" + std::to_string(std::random_device()());

    // Whether another thread (on Windows a mutex is its owner thread's
    // again) gets the lock now; it lets go at once.
    bool TakenElsewhere(const std::string& lockName) const {
        bool taken = false;
        std::thread([&] { taken = platform::InstallerLock::TryTake(lockName) != nullptr; }).join();
        return taken;
    }
};

TEST_F(InstallerLockTest, ASecondRunIsRefusedUntilTheFirstLetsGo) {
    auto first = platform::InstallerLock::TryTake(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(TakenElsewhere(name));
    EXPECT_TRUE(TakenElsewhere(name + "-other")) << "another name is another lock";
    first.reset();
    EXPECT_TRUE(TakenElsewhere(name));
    EXPECT_TRUE(platform::InstallerLock::TryTake(name));
}

// A run that is killed (a crash, SIGKILL, the task manager) cannot let go
// itself: the system does, and the next run goes ahead.
TEST_F(InstallerLockTest, AKilledHolderLeavesItFree) {
    const fs::path report = temp.work() / "report.txt";
    RunningHelper holder(HelperProgram("lock_holder"), {name, report.string()});
    const auto said = WaitForLines(report, HelperStartWait);
    ASSERT_TRUE(said) << "the holder said nothing";
    ASSERT_EQ(*said, std::vector<std::string>{"held"});
    EXPECT_FALSE(platform::InstallerLock::TryTake(name)) << "held by the other process";

    holder.Kill();
    EXPECT_TRUE(platform::InstallerLock::TryTake(name));
}

TEST_F(InstallerLockTest, AnotherProcessIsRefusedWhileThisOneHoldsIt) {
    const auto lock = platform::InstallerLock::TryTake(name);
    ASSERT_TRUE(lock);
    const fs::path report = temp.work() / "report.txt";
    RunningHelper other(HelperProgram("lock_holder"), {name, report.string()});
    const auto said = WaitForLines(report, HelperStartWait);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, std::vector<std::string>{"refused"});
}

} // namespace
