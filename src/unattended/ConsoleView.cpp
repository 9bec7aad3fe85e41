#include "ConsoleView.h"

#include "ConsoleText.h"
#include "RunPacer.h"

#include <algorithm>
#include <cmath>

namespace {

// At most this many progress lines per second for a file.
constexpr qint64 LineIntervalMs = 250;

} // namespace

ConsoleView::ConsoleView(Prompts& prompts, RunPacer& pacer, bool outside, bool passive)
    : prompts_(prompts), outside_(outside), passive_(passive) {
    clock_.start();
    ftp_.Pacer = &pacer;
    extractor_.Pacer = &pacer;
    ftp_.OnWorkBegin = [this](FtpClient::Direction, std::int64_t expected) {
        expected_ = expected;
        lastCount_ = 0;
        sinceLine_.start();
        rate_.Start(clock_.elapsed());
    };
    ftp_.OnWork = [this, &pacer](FtpClient::Direction, std::int64_t count) {
        // A stop ends the download at its next block.
        pacer.Pace(PacePoint::Transferring);
        lastCount_ = count;
        rate_.Add(clock_.elapsed(), count);
        ShowFileProgress(count, false);
    };
    ftp_.OnWorkEnd = [this](FtpClient::Direction) { ShowFileProgress(lastCount_, true); };
}

void ConsoleView::ShowFileProgress(std::int64_t count, bool final) {
    if (!final && sinceLine_.isValid() && sinceLine_.elapsed() < LineIntervalMs)
        return;
    sinceLine_.start();
    // The size the server announced, else the one the run sized.
    const auto total = expected_ > 0 ? expected_ : static_cast<std::int64_t>(fileBar_.Max());
    const int percent =
        total > 0 ? static_cast<int>(std::min<std::int64_t>(100, count * 100 / total)) : 0;
    // Bytes per second over the last seconds (over the whole file on its
    // last line) and whole seconds left; empty while not yet known.
    const std::optional<double> speed =
        final ? rate_.AverageBytesPerSecond() : rate_.BytesPerSecond();
    QString left;
    if (final)
        left = QStringLiteral("0");
    else if (total > 0)
        if (const std::optional<qint64> seconds =
                rate_.SecondsLeft(static_cast<double>(total - count)))
            left = QString::number(*seconds);
    PrintLine({QStringLiteral("file"), file_, QString::number(count), QString::number(total),
               QStringLiteral("%1%").arg(percent),
               speed ? QString::number(std::llround(*speed)) : QString(), left});
}

void ConsoleView::StepStarted(RunStep step, const QString& subject) {
    file_ = subject;
    expected_ = 0;
    sinceLine_.invalidate();
    PrintLine({QStringLiteral("step"), RunStepName(step), QStringLiteral("start"), subject});
}

void ConsoleView::StepEnded(RunStep step, bool ok, const QString& detail, std::error_code reason) {
    if (!ok && !failedStep_) {
        failedStep_ = step;
        failureReason_ = reason;
    }
    QString figures = detail;
    figures.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    PrintLine({QStringLiteral("step"), RunStepName(step),
               ok ? QStringLiteral("ok") : QStringLiteral("failed"), figures});
}

void ConsoleView::ShowRetry(RunStep step, const QString& text) {
    PrintLine({QStringLiteral("retry"), RunStepName(step), text});
}
