/*
 * Compares the count of idle cores with loads the test can predict. The bounds are checked on the
 * machine as it is, then a thread for each core leaves none idle. The parsing of load average text
 * is tested apart, on fixed strings.
 */
#include "IdleCores.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The library may report 0 when the number of cores is unknown; one is assumed then.
int Cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Threads that keep every core busy for as long as they live.
class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                ++running_;
                while (!stop_)
                    spins_.fetch_add(1, std::memory_order_relaxed);
            });
        // Returns only once each thread has really started, or a probe made right afterwards could
        // still find idle cores.
        while (running_ < count)
            std::this_thread::yield();
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> running_{0};
    std::atomic<long long> spins_{0};
    std::vector<std::thread> threads_;
};

TEST(IdleCores, NeverCountsTheCallersOwnCoreNorMoreThanThereAre) {
    const platform::IdleCoreProbe probe;
    const int idle = probe.IdleCores();
    EXPECT_GE(idle, 0);
    // On a machine with one core this allows only 0.
    EXPECT_LE(idle, Cores() - 1);
}

TEST(IdleCores, NoneWhileEveryCoreIsBusy) {
    const BusyCores busy(Cores());
    const platform::IdleCoreProbe probe;
    EXPECT_EQ(probe.IdleCores(), 0);
}

// The count stands before the slash in the fourth field: "3/467" gives 3. Zero is a valid count,
// while a missing slash, a letter or a minus sign gives no value.
TEST(IdleCores, RunnableCountReadFromTheLoadAverage) {
    struct Case {
        const char* text;
        std::optional<int> runnable;
    };
    const Case cases[] = {
        {"0.52 0.58 0.59 3/467 12345\n", 3}, {"12.01 9.80 7.00 17/1024 99", 17},
        {"0.00 0.00 0.00 0/1 1", 0},         {"", std::nullopt},
        {"0.52 0.58 0.59", std::nullopt},    {"0.52 0.58 0.59 x/467 1", std::nullopt},
        {"0.52 0.58 0.59 3", std::nullopt},  {"0.52 0.58 0.59 -3/467 1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::RunnableInLoadAverage(c.text), c.runnable) << c.text;
}

} // namespace
