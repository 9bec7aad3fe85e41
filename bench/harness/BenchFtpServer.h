#pragma once

#include <QString>
#include <memory>

class FtpTestServer;
class VsftpdServer;

namespace bench {

// The FTP server of a benchmark, serving `root`/ftp on 127.0.0.1: Debian's
// vsftpd where it can run (as root), else the test server.
class BenchFtpServer {
public:
    BenchFtpServer(const QString& root, const QString& user, const QString& password);
    ~BenchFtpServer();

    quint16 port() const { return port_; }
    QString name() const { return name_; }

private:
    std::unique_ptr<VsftpdServer> vsftpd_;
    std::unique_ptr<FtpTestServer> testServer_;
    quint16 port_ = 0;
    QString name_;
};

} // namespace bench
