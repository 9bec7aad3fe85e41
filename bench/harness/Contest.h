#pragma once

#include "ProcessRun.h"

#include <QString>
#include <functional>
#include <vector>

namespace bench {

// One way of doing the work: ours, a peer (what a user would run instead)
// or a floor (what the machine cannot beat). `prepare` and `check` run
// outside the clock, before and after every run; `check` compares the
// output byte for byte and ends the benchmark on a difference.
struct Contender {
    QString name;
    // What it is to ours: "peer", "floor", or e.g. "ours, one thread".
    QString role = QStringLiteral("peer");
    std::vector<Stage> stages;
    std::function<void()> prepare;
    std::function<void()> check;
};

struct ContestResult {
    // Per contender, the seconds of each counted round.
    std::vector<std::vector<double>> seconds;
    // Per contender, the highest peak memory of its first process.
    std::vector<double> peakMiB;
    double lowestLoad = 0;
    double highestLoad = 0;
};

// One warm-up round, then `rounds` rounds of every contender, the order
// rotated each round; the first contender is ours.
ContestResult Contest(const std::vector<Contender>& contenders, int rounds);

// One row per other contender: medians, the median of the rounds' ratios
// ours/theirs with their range, the load over the rounds.
void ReportContest(const QString& figure, const std::vector<Contender>& contenders,
                   const ContestResult& result);

} // namespace bench
