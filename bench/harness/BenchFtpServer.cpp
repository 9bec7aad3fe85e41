/*
 * Picks one of two FTP servers in the constructor: an empty text from Unavailable() selects
 * vsftpd, anything else the test server. Only the chosen pointer is set; port and name are copied
 * from that choice.
 */
#include "BenchFtpServer.h"

#include "FtpTestServer.h"
#include "VsftpdServer.h"

namespace bench {

BenchFtpServer::BenchFtpServer(const QString& root, const QString& user, const QString& password) {
    const QString served = root + QStringLiteral("/ftp");
    if (VsftpdServer::Unavailable().isEmpty()) {
        VsftpdOptions account;
        account.user = user;
        account.password = password;
        vsftpd_ = std::make_unique<VsftpdServer>(served, root + QStringLiteral("/vsftpd"), account);
        port_ = vsftpd_->port();
        name_ = QStringLiteral("vsftpd");
    } else {
        FtpServerOptions account;
        account.user = user;
        account.password = password;
        testServer_ = std::make_unique<FtpTestServer>(served, account);
        port_ = testServer_->port();
        name_ = QStringLiteral("the test server");
    }
}

// Defined here, where both server types are complete; the header only forward-declares them.
BenchFtpServer::~BenchFtpServer() = default;

} // namespace bench
