/*
 * Formats the amount, speed and remaining time of a transfer for display. Amounts are divided by
 * 1024, speeds by powers of 1000. Just the wording goes through the translator; the numbers look
 * the same in either language.
 */
#include "WorkStatusText.h"

#include <QCoreApplication>

QString WorkStatusText(FtpClient::Direction direction, double position, double maximum) {
    const QString format =
        direction == FtpClient::Direction::Read
            ? QCoreApplication::translate("WorkStatusText", "다운로드 (%1Kb/%2Kb)")
            : QCoreApplication::translate("WorkStatusText", "업로드 (%1Kb/%2Kb)");
    return format.arg(position / 1024, 0, 'f', 2).arg(maximum / 1024, 0, 'f', 2);
}

namespace {

QString SpeedText(double bytesPerSecond) {
    // The unit is chosen before rounding: 999,999 bytes per second reads "1000 KB/s", 1,540,000
    // reads "1.5 MB/s".
    if (bytesPerSecond < 1e6)
        return QStringLiteral("%1 KB/s").arg(bytesPerSecond / 1e3, 0, 'f', 0);
    return QStringLiteral("%1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 1);
}

QString DurationText(qint64 seconds) {
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Hours appear only when there are some: 3725 seconds give "1:02:05", 42 give "0:42".
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
}

} // namespace

QString TransferRateText(std::optional<double> bytesPerSecond, std::optional<qint64> secondsLeft) {
    if (!bytesPerSecond)
        return {};
    const QString speed = SpeedText(*bytesPerSecond);
    if (!secondsLeft)
        return speed;
    return QCoreApplication::translate("TransferRateText", "%1 · 남은 시간 %2")
        .arg(speed, DurationText(*secondsLeft));
}
