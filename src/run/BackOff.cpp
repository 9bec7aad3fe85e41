/*
 * Computes, announces and sits out the pause before an automatic retry. The announced time is the
 * one actually waited, as Wait draws the random part once and passes the result on.
 */
#include "BackOff.h"

#include "DeploymentSettings.h"
#include "InstallView.h"
#include "RunLog.h"
#include "RunPacer.h"

#include <QRandomGenerator>
#include <algorithm>

int BackOff::Retries() const {
    return Deployment().AutoRetries;
}

// Retries count from 1. With waits of 2 and 5 seconds, retry 3 takes index min(3, 2) - 1 = 1, so 5
// seconds plus up to 2.5 more.
std::chrono::milliseconds BackOff::WaitBefore(int retry) {
    const QList<double>& waits = Deployment().RetryWaitSeconds;
    const double base =
        waits.isEmpty() ? 0 : waits.value(std::min<qsizetype>(retry, waits.size()) - 1);
    const double jitter = base / 2 * QRandomGenerator::global()->generateDouble();
    return std::chrono::milliseconds(static_cast<qint64>((base + jitter) * 1000));
}

QString BackOff::Announcement(int retry, int retries, std::chrono::milliseconds wait) {
    const double seconds = static_cast<double>(wait.count()) / 1000;
    return QStringLiteral("retry %1 of %2 in %3 s")
        .arg(retry)
        .arg(retries)
        .arg(seconds < 10 ? QString::number(seconds, 'f', 1) : QString::number(qRound(seconds)));
}

void BackOff::Wait(RunStep step, int retry, const QString& why) {
    const std::chrono::milliseconds wait = WaitBefore(retry);
    QString text = Announcement(retry, Retries(), wait) + QStringLiteral(": ") + why;
    // Messages may use a carriage return as their line break, which would split the log line.
    text.replace(u'\r', u' ');
    RunLogStep(RunStepName(step), QStringLiteral("retry"), text);
    view_.ShowRetry(step, text);
    // Stoppable as a transfer is: the wait stands for the download it delays.
    PacedWait(pacer_, PacePoint::Transferring, wait);
}
