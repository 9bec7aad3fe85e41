#pragma once

#include <QtGlobal>
#include <deque>
#include <optional>

// The speed of one transfer as a moving average over its last few seconds,
// and the time left at that speed. Times are a monotonic clock's
// milliseconds, given by the caller; counts are the transfer's bytes so far.
class TransferRate {
public:
    // The span of the moving average: long enough that one slow block does
    // not make the figures jump, short enough to follow a real change.
    static constexpr qint64 SpanMs = 4000;
    // No figure before the transfer has run this long.
    static constexpr qint64 SettleMs = 1000;

    void Start(qint64 nowMs);
    void Add(qint64 nowMs, qint64 bytes);

    // Bytes per second over the last SpanMs; none while the transfer is younger
    // than SettleMs.
    std::optional<double> BytesPerSecond() const;
    // Whole seconds that `bytesLeft` take at that speed (rounded up); none
    // without a speed.
    std::optional<qint64> SecondsLeft(double bytesLeft) const;
    // Bytes per second from the start to the last count.
    std::optional<double> AverageBytesPerSecond() const;

private:
    struct Sample {
        qint64 ms;
        qint64 bytes;
    };
    qint64 startMs_ = 0;
    // Oldest first, one per tenth of a second, reaching just past the span.
    std::deque<Sample> samples_;
};
