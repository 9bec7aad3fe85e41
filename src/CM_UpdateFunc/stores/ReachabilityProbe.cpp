/*
 * Tests whether a host accepts a TCP connection by opening one and closing it again without
 * sending data.
 */
#include "ReachabilityProbe.h"

#include "ActivityLog.h"

#include <QTcpSocket>

bool ProbeTcp(const QString& host, long long port) {
    QTcpSocket socket;
    // The second modulo handles negative ports: -1 gives 65535, and 65537 gives 1.
    socket.connectToHost(host, static_cast<quint16>(((port % 65536) + 65536) % 65536));
    if (!socket.waitForConnected(1000)) {
        const QString error = socket.errorString();
        socket.abort();
        WriteLog(QStringLiteral("테스트 실패 IP Address : ") + host + u':' + QString::number(port) +
                 error);
        return false;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    return true;
}
