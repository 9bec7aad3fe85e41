#include "TransferRate.h"

#include <gtest/gtest.h>

namespace {

// A transfer that moves `bytesPerSecond` from `fromMs` to `toMs`, one count
// every `stepMs`, continuing from `bytes`; the count it reached.
qint64 Feed(TransferRate& rate, qint64 fromMs, qint64 toMs, double bytesPerSecond, qint64 bytes,
            qint64 stepMs = 20) {
    for (qint64 ms = fromMs + stepMs; ms <= toMs; ms += stepMs) {
        bytes += static_cast<qint64>(bytesPerSecond * static_cast<double>(stepMs) / 1000.0);
        rate.Add(ms, bytes);
    }
    return bytes;
}

} // namespace

TEST(TransferRate, NoFigureUntilTheTransferHasSettled) {
    TransferRate rate;
    rate.Start(5000);
    EXPECT_FALSE(rate.BytesPerSecond());
    EXPECT_FALSE(rate.SecondsLeft(1000));
    Feed(rate, 5000, 5000 + TransferRate::SettleMs - 20, 1e6, 0);
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(5000 + TransferRate::SettleMs, 1'000'000);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_NEAR(*rate.BytesPerSecond(), 1e6, 1e4);
}

TEST(TransferRate, FollowsTheLastSecondsOnlyAndSmoothsUnevenBlocks) {
    TransferRate rate;
    rate.Start(0);
    // Ten seconds at 4 MB/s, then a drop to 1 MB/s.
    qint64 bytes = Feed(rate, 0, 10'000, 4e6, 0);
    EXPECT_NEAR(*rate.BytesPerSecond(), 4e6, 4e4);
    bytes = Feed(rate, 10'000, 10'000 + TransferRate::SpanMs, 1e6, bytes);
    // Once a whole span has passed at the new speed, the old one is forgotten.
    EXPECT_NEAR(*rate.BytesPerSecond(), 1e6, 2e4);
    EXPECT_NEAR(*rate.AverageBytesPerSecond(), (40e6 + 4e6) / 14.0, 1e5);

    // Blocks that arrive in bursts (a 1 MB block every half second) do not
    // make the figure jump between zero and a burst's speed.
    double low = 1e12, high = 0;
    qint64 ms = 14'000;
    for (int block = 0; block < 20; ++block) {
        for (int quiet = 0; quiet < 24; ++quiet)
            rate.Add(ms += 20, bytes);
        rate.Add(ms += 20, bytes += 1'000'000);
        if (block >= 8) {
            low = std::min(low, *rate.BytesPerSecond());
            high = std::max(high, *rate.BytesPerSecond());
        }
    }
    EXPECT_GT(low, 1.7e6);
    EXPECT_LT(high, 2.3e6);
}

TEST(TransferRate, TimeLeftIsTheBytesLeftAtTheSpeedRoundedUp) {
    TransferRate rate;
    rate.Start(0);
    Feed(rate, 0, 2000, 2e6, 0, 100);
    struct Case {
        double left;
        qint64 seconds;
    };
    const Case cases[] = {{0, 0}, {-5, 0}, {1, 1}, {2e6, 1}, {2e6 + 1, 2}, {7.2e9, 3600}};
    for (const Case& c : cases)
        EXPECT_EQ(rate.SecondsLeft(c.left), c.seconds) << c.left;
}

TEST(TransferRate, AStartForgetsTheLastTransfer) {
    TransferRate rate;
    rate.Start(0);
    Feed(rate, 0, 3000, 5e6, 0);
    rate.Start(3000);
    EXPECT_FALSE(rate.BytesPerSecond());
    Feed(rate, 3000, 5000, 1e6, 0);
    EXPECT_NEAR(*rate.BytesPerSecond(), 1e6, 1e4);
}
