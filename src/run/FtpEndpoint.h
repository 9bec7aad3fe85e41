#pragma once

#include <QString>
#include <cstdint>

// The FTP server and account a run connected with, as the client took them.
struct FtpEndpoint {
    QString host;
    std::uint16_t port = 21;
    QString user;
    QString password;
};
