#pragma once

// Debian's vsftpd serving one folder to anonymous logins on 127.0.0.1, with
// its own configuration in a temporary folder, for as long as the object
// lives. Run as the launching user: no chroot, no privilege switch, so it
// works as root and as anyone else; file names are then absolute paths.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace bench {

class VsftpdServer {
public:
    static constexpr const char* Program = "/usr/sbin/vsftpd";

    // The server once it serves `root`; else null and the reason.
    static std::unique_ptr<VsftpdServer> Start(const QString& root, QString& whyNot) {
        if (!QFileInfo(QString::fromLatin1(Program)).isExecutable()) {
            whyNot = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(Program));
            return nullptr;
        }
        auto server = std::make_unique<VsftpdServer>(root);
        if (!server->serving(whyNot))
            return nullptr;
        return server;
    }

    explicit VsftpdServer(const QString& root) : root_(QFileInfo(root).absoluteFilePath()) {}
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;
    ~VsftpdServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return port_; }
    QString user() const { return QStringLiteral("anonymous"); }
    QString password() const { return QStringLiteral("bench"); }
    // The served folder as the server names it.
    QString folder() const { return root_; }

private:
    bool serving(QString& whyNot) {
        // A port that was free a moment ago; another program may take it
        // first, hence a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost)) {
                whyNot = QStringLiteral("no free port on 127.0.0.1");
                return false;
            }
            port_ = probe.serverPort();
            probe.close();
            if (launch(whyNot))
                return true;
        }
        return false;
    }

    bool launch(QString& whyNot) {
        const QString config = dir_.filePath(QStringLiteral("vsftpd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            whyNot = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
        file.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                                  "listen_port=%1\nbackground=NO\nrun_as_launching_user=YES\n"
                                  "anonymous_enable=YES\nno_anon_password=YES\nanon_root=%2\n"
                                  "local_enable=NO\nwrite_enable=NO\npasv_enable=YES\n"
                                  "pasv_address=127.0.0.1\nseccomp_sandbox=NO\n"
                                  "xferlog_enable=NO\n")
                       .arg(port_)
                       .arg(root_)
                       .toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QString::fromLatin1(Program), {config});
        if (!process_.waitForStarted(5000)) {
            whyNot = QStringLiteral("vsftpd did not start: %1").arg(process_.errorString());
            return false;
        }
        // Ready once it greets.
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(host(), port_);
            if (socket.waitForConnected(200) && socket.waitForReadyRead(1000) &&
                socket.readLine().startsWith("220"))
                return true;
            QThread::msleep(20);
        }
        process_.kill();
        process_.waitForFinished(3000);
        whyNot = QStringLiteral("vsftpd did not serve on port %1: %2")
                     .arg(port_)
                     .arg(QString::fromLocal8Bit(process_.readAll()).trimmed());
        return false;
    }

    QString root_;
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace bench
