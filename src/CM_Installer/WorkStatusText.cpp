#include "WorkStatusText.h"

QString WorkStatusText(FtpClient::Direction direction, double position, double maximum) {
    const QString format = direction == FtpClient::Direction::Read
                               ? QStringLiteral("다운로드 (%1Kb/%2Kb)")
                               : QStringLiteral("업로드 (%1Kb/%2Kb)");
    return format.arg(position / 1024, 0, 'f', 2).arg(maximum / 1024, 0, 'f', 2);
}
