#pragma once

#include "FtpClient.h"
#include "FtpServices.h"
#include "FtpTestServer.h"
#include "TempWorkspace.h"

#include <gtest/gtest.h>
#include <optional>

// A workspace holding the server's root, the test server, and the messages
// the services show.
class FtpServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return ws.file(QStringLiteral("ftproot")); }
    // Puts a file of `size` varied bytes on the server; returns its content.
    QByteArray putRemote(const QString& relative, qint64 size);
    FtpTestServer& start(const FtpServerOptions& options = {});
    // Connects the way the installation run does.
    bool connect(FtpClient& client, bool passive = true);
    // Downloads the way the installation run does, on a connected client.
    bool download(FtpClient* client, const QString& remoteFolder, const QString& remoteFile,
                  const QString& localFile, bool passive = true);

    TempWorkspace ws;
    std::optional<FtpTestServer> server;
    QStringList shown;
};

QString Sha256(const QByteArray& bytes);
// Files left in a folder (to find leftovers of failed downloads).
QStringList FilesIn(const QString& folder);
