#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

// One program started directly (posix_spawn, no shell), with its working
// folder and the variables it gets on top of ours ("NAME=value").
struct Command {
    QStringList argv;
    QString folder{};
    QStringList environment{};
};

// Commands whose standard output feeds the next one's input, as `a | b`.
using Pipeline = std::vector<Command>;
// Pipelines started together; the stage ends when all have ended.
using Stage = std::vector<Pipeline>;

struct RunOutcome {
    double seconds = 0;
    // The first command's peak resident memory, in MiB.
    double firstPeakMiB = 0;
};

// Runs the stages one after the other, from the first start to the last
// exit. Any command that fails ends the benchmark with its error output.
RunOutcome RunStages(const std::vector<Stage>& stages);

} // namespace bench
