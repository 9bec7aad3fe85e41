#pragma once

#include "FtpClient.h"

#include <QString>
#include <optional>

// What lblStatus says of a transfer: "다운로드 (1.50Kb/2.00Kb)" for a
// download (the file bar's position and maximum in KiB), "업로드 (...)" for
// an upload.
QString WorkStatusText(FtpClient::Direction direction, double position, double maximum);

// A transfer's speed and the time left at it, as "1.5 MB/s · 남은 시간 0:42"
// (MB of 10^6 bytes, as the run log counts them); the speed alone without a
// time left, and empty without a speed.
QString TransferRateText(std::optional<double> bytesPerSecond, std::optional<qint64> secondsLeft);
