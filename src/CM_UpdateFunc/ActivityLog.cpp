/*
 * Keeps a log with the newest entry first, and tests whether a TCP port answers. WriteLog reads
 * the whole file, puts the new entry before the old bytes and replaces the file, so its cost grows
 * with the log. ProbeTcp logs a failed connection through WriteLog, so it can throw as well as
 * return false.
 */
#include "ActivityLog.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PlatformText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

const QString LogFileName = QStringLiteral("Log.txt");

// The log is read by people, not programs: a character the code page lacks
// becomes '?' rather than losing the whole entry.
std::string EncodeEntry(const QString& entry) {
    const auto bytes = platform::EncodeText(
        ToU16(entry), platform::CodePage::SystemAnsi(Deployment().AnsiCodePage.toStdString()),
        platform::Unrepresentable::Question);
    if (!bytes)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(LogFileName));
    return *bytes;
}

} // namespace

void WriteLog(const QString& message) {
    const auto path = ToPath(LogFileName);
    std::string existing;
    try {
        existing = platform::ReadWholeFile(path).value_or(std::string());
    } catch (const std::filesystem::filesystem_error& e) {
        throw InstallerError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(LogFileName, QString::fromLocal8Bit(e.code().message())));
    }
    // Every line of the file ends with CR LF, also those inside a message.
    QString entry =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss")) + message;
    // The pair comes first in the pattern, so an existing CR LF is matched whole and does not
    // become two line ends.
    entry.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
    entry += QStringLiteral("\r\n");
    // Only the new entry is encoded; the older bytes are carried over as they are.
    if (!platform::ReplaceFileAtomically(path, EncodeEntry(entry) + existing))
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(LogFileName));
}

bool ProbeTcp(const QString& host, long long port) {
    QTcpSocket socket;
    // Wraps the port into 0 to 65535: 65557 becomes 21 and -1 becomes 65535. The addition is
    // needed because % keeps a negative sign.
    socket.connectToHost(host, static_cast<quint16>(((port % 65536) + 65536) % 65536));
    if (!socket.waitForConnected(1000)) {
        // Taken before abort, which can clear the error text.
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
