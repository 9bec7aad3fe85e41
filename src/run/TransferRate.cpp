/*
 * Keeps a short queue of time and byte-count samples and derives speeds from it. Start sets the
 * zero point, Add feeds and trims the queue, and the other methods only read it; an Add without a
 * Start begins at its own time.
 */
#include "TransferRate.h"

#include <cmath>

namespace {
// Samples closer together than this replace each other.
constexpr qint64 SampleMs = 100;
} // namespace

void TransferRate::Start(qint64 nowMs) {
    startMs_ = nowMs;
    samples_.assign(1, Sample{nowMs, 0});
}

void TransferRate::Add(qint64 nowMs, qint64 bytes) {
    if (samples_.empty())
        Start(nowMs);
    // The time is compared with the sample before the last: after 0 and 80 ms, a count at 90
    // replaces the one at 80, while one at 120 is added.
    if (samples_.size() > 1 && nowMs - samples_[samples_.size() - 2].ms < SampleMs)
        samples_.back() = {nowMs, bytes};
    else
        samples_.push_back({nowMs, bytes});
    // Keep one sample at or before the span's start, so the average covers it all.
    while (samples_.size() > 2 && nowMs - samples_[1].ms >= SpanMs)
        samples_.pop_front();
}

std::optional<double> TransferRate::BytesPerSecond() const {
    if (samples_.size() < 2 || samples_.back().ms - startMs_ < SettleMs)
        return std::nullopt;
    const Sample& from = samples_.front();
    const Sample& to = samples_.back();
    if (to.ms <= from.ms)
        return std::nullopt;
    return static_cast<double>(to.bytes - from.bytes) * 1000.0 /
           static_cast<double>(to.ms - from.ms);
}

std::optional<qint64> TransferRate::SecondsLeft(double bytesLeft) const {
    const std::optional<double> rate = BytesPerSecond();
    if (!rate || *rate <= 0)
        return std::nullopt;
    // 1000 bytes left at 400 a second are 2.5 seconds, given as 3.
    return bytesLeft <= 0 ? 0 : static_cast<qint64>(std::ceil(bytesLeft / *rate));
}

std::optional<double> TransferRate::AverageBytesPerSecond() const {
    if (samples_.empty() || samples_.back().ms <= startMs_)
        return std::nullopt;
    return static_cast<double>(samples_.back().bytes) * 1000.0 /
           static_cast<double>(samples_.back().ms - startMs_);
}
