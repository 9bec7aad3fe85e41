/*
 * Times contenders against each other in rounds and reports the first one against the others.
 * Contest samples the load, runs each contender through RunOnce and gathers seconds and peaks by
 * contender index. ReportContest relies on those same indexes, so it needs the same list in the
 * same order, and at least one counted round.
 */
#include "Contest.h"

#include "../BenchCommon.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double RunOnce(const Contender& c, double& peak) {
    if (c.prepare)
        c.prepare();
    const RunOutcome outcome = RunStages(c.stages);
    if (c.check)
        c.check();
    // The peak is kept for warm-up runs too, while their seconds are dropped.
    peak = std::max(peak, outcome.firstPeakMiB);
    return outcome.seconds;
}

} // namespace

ContestResult Contest(const std::vector<Contender>& contenders, int rounds) {
    ContestResult result;
    const std::size_t n = contenders.size();
    result.seconds.resize(n);
    result.peakMiB.assign(n, 0);
    result.lowestLoad = result.highestLoad = Load();
    // Round -1 is the warm-up; it prints as round 0.
    for (int round = -1; round < rounds; ++round) {
        const double load = Load();
        result.lowestLoad = std::min(result.lowestLoad, load);
        result.highestLoad = std::max(result.highestLoad, load);
        // With three contenders, round 0 runs 0 1 2, round 1 runs 1 2 0 and round 2 runs 2 0 1, so
        // no place in the order stays with one contender.
        const std::size_t first = round < 0 ? 0 : static_cast<std::size_t>(round) % n;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (first + k) % n;
            const double seconds = RunOnce(contenders[i], result.peakMiB[i]);
            if (round >= 0)
                result.seconds[i].push_back(seconds);
        }
        std::fprintf(stderr, "  round %d of %d done\n", round + 1, rounds);
    }
    return result;
}

void ReportContest(const QString& figure, const std::vector<Contender>& contenders,
                   const ContestResult& result) {
    const QString load = LoadText(result.lowestLoad, result.highestLoad);
    const std::vector<double>& ours = result.seconds[0];
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        std::vector<double> ratios;
        // Ratios pair runs of the same round: ours 2 and 3 s against 4 and 4 s give 0.5 and 0.75.
        // Below 1 ours was faster.
        for (std::size_t r = 0; r < ours.size(); ++r)
            ratios.push_back(ours[r] / result.seconds[i][r]);
        Row(figure, QStringLiteral("%1 s").arg(Median(ours), 0, 'f', 3),
            QStringLiteral("%1: %2 s (`%3`)")
                .arg(contenders[i].role)
                .arg(Median(result.seconds[i]), 0, 'f', 3)
                .arg(contenders[i].name),
            QStringLiteral("%1").arg(Median(ratios), 0, 'f', 3),
            QStringLiteral("median of %1 rotated, ratio %2-%3")
                .arg(ratios.size())
                .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 3)
                .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 3),
            load);
    }
}

} // namespace bench
