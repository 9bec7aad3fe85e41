#pragma once

// What every benchmark shares: rounds interleaved with the peer, medians,
// the machine's load and one table row per figure ("row: | ... |"), which
// scripts/bench gathers into docs/performance.md.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

constexpr int Rounds = 5;

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The one-minute load average, read when a figure is printed.
inline double Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

inline double Seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

inline void Run(const QString& command) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-ec"), command});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit ||
        shell.exitCode() != 0)
        qFatal("failed: %s\n%s", qPrintable(command), shell.readAllStandardError().constData());
}

// Wall times of ours and the peer's, one pair per round.
struct Pairs {
    std::vector<double> ours, peer;
    std::vector<double> ratios() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i)
            r.push_back(ours[i] / peer[i]);
        return r;
    }
};

inline void Row(const QString& figure, const QString& ours, const QString& peer,
                const QString& ratio, const QString& runs) {
    std::printf("row: | %s | %s | %s | %s | %s | %.2f |\n", qPrintable(figure), qPrintable(ours),
                qPrintable(peer), qPrintable(ratio), qPrintable(runs), Load());
    std::fflush(stdout);
}

// A timed figure: median seconds of both, the median of the rounds' ratios
// with their minimum and maximum.
inline double TimeRow(const QString& figure, const QString& peerName, const Pairs& p) {
    const std::vector<double> r = p.ratios();
    const double ratio = Median(r);
    Row(figure, QStringLiteral("%1 s").arg(Median(p.ours), 0, 'f', 3),
        QStringLiteral("%1 s (`%2`)").arg(Median(p.peer), 0, 'f', 3).arg(peerName),
        QStringLiteral("%1").arg(ratio, 0, 'f', 3),
        QStringLiteral("median of %1 interleaved, ratio %2-%3")
            .arg(r.size())
            .arg(*std::min_element(r.begin(), r.end()), 0, 'f', 3)
            .arg(*std::max_element(r.begin(), r.end()), 0, 'f', 3));
    return ratio;
}

// The benchmark's last line.
inline void LastLine(const QString& peerName, const Pairs& p) {
    const std::vector<double> r = p.ratios();
    std::printf("ratio=%.3f peer=\"%s\" runs=%zu min=%.3f max=%.3f load=%.2f\n", Median(r),
                qPrintable(peerName), r.size(), *std::min_element(r.begin(), r.end()),
                *std::max_element(r.begin(), r.end()), Load());
}

// The longest time the event loop went without running a 1 ms timer, per
// phase: the phase named when the gap began.
class GapMeter : public QObject {
public:
    explicit GapMeter(std::function<QString()> phase = {}) : phase_(std::move(phase)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        clock_.start();
        last_ = 0;
        current_ = phase_ ? phase_() : QString();
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    double longestMs() const {
        double m = 0;
        for (double v : longest_)
            m = std::max(m, v);
        return m;
    }
    const QMap<QString, double>& perPhase() const { return longest_; }

private:
    void tick() {
        const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        double& worst = longest_[current_];
        worst = std::max(worst, now - last_);
        last_ = now;
        if (phase_)
            current_ = phase_();
    }
    std::function<QString()> phase_;
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    QString current_;
    QMap<QString, double> longest_;
};

} // namespace bench
