#pragma once

#include "FtpClient.h"

#include <QString>

// What lblStatus says of a transfer: "다운로드 (1.50Kb/2.00Kb)" for a
// download (the file bar's position and maximum in KiB), "업로드 (...)" for
// an upload.
QString WorkStatusText(FtpClient::Direction direction, double position, double maximum);
