#pragma once

// What every benchmark shares: medians, the machine's load and one table
// row per figure ("row: | ... |"), which scripts/bench gathers into
// docs/performance.md; and the event-loop gap meter.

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

// The value below which `share` of the values lie (0.99: the 99th percentile).
inline double Percentile(std::vector<double> v, double share) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

// The one-minute load average.
inline double Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// This process's peak resident memory so far, in MiB (VmHWM), or -1.
inline double SelfPeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The runs column of a peak memory taken from ru_maxrss: a started process
// counts the peak of the process that started it, this one's.
inline QString PeakRuns(int processes) {
    return QStringLiteral("highest of %1 processes (ru_maxrss; the benchmark's own peak, %2 MiB, "
                          "is its floor)")
        .arg(processes)
        .arg(SelfPeakMiB(), 0, 'f', 1);
}

// The load over a figure's runs: "3.10" or "2.95-4.20".
inline QString LoadText(double lowest, double highest) {
    return lowest == highest
               ? QString::number(lowest, 'f', 2)
               : QStringLiteral("%1-%2").arg(lowest, 0, 'f', 2).arg(highest, 0, 'f', 2);
}

// Untimed preparation of a benchmark's data (never a contender).
inline void Prepare(const QString& command) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-ec"), command});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit ||
        shell.exitCode() != 0)
        qFatal("failed: %s\n%s", qPrintable(command), shell.readAllStandardError().constData());
}

// Another build's folder (BENCH_EARLIER_BUILD): when set, the unpacking and
// install benchmarks run that build's program as one more contender, to
// measure a change against the code before it in the same rounds.
inline QString EarlierBuild() {
    return qEnvironmentVariable("BENCH_EARLIER_BUILD");
}

// The commit measured, as scripts/bench names it.
inline QByteArray Commit() {
    const QByteArray commit = qgetenv("BENCH_COMMIT");
    return commit.isEmpty() ? QByteArray("unknown") : commit;
}

inline void Row(const QString& figure, const QString& ours, const QString& against,
                const QString& ratio, const QString& runs, const QString& load = {}) {
    std::printf("row: | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(figure), qPrintable(ours),
                qPrintable(against), qPrintable(ratio), qPrintable(runs),
                qPrintable(load.isEmpty() ? QString::number(Load(), 'f', 2) : load),
                Commit().constData());
    std::fflush(stdout);
}

// The time the event loop went without running a 1 ms timer: every gap,
// and the longest per phase (the phase named when the gap began).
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
    const std::vector<double>& gapsMs() const { return gaps_; }

private:
    void tick() {
        const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        double& worst = longest_[current_];
        worst = std::max(worst, now - last_);
        gaps_.push_back(now - last_);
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
    std::vector<double> gaps_;
};

} // namespace bench
