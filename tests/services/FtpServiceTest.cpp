/*
 * Runs the FTP service tests against a test server whose files live in the temporary workspace. A
 * test puts its files in place, starts the server with the behaviour it wants, then connects or
 * downloads with the host, port and login read back from that server. Error messages land in the
 * shared list of shown texts, which tests compare to learn what a user would have seen.
 */
#include "FtpServiceTest.h"

#include "RandomContent.h"
#include "ServiceHooks.h"

#include <QCryptographicHash>
#include <QDir>

void FtpServiceTest::SetUp() {
    // The hook captures this fixture, so TearDown has to clear it before the fixture goes.
    ServiceHooks().ShowError = [this](const QString& message) { shown << message; };
}

void FtpServiceTest::TearDown() {
    ServiceHooks() = {};
}

QByteArray FtpServiceTest::putRemote(const QString& relative, qint64 size) {
    // The second argument comes from the size too, so nothing passed here tells two files of one
    // size apart.
    const QByteArray bytes = RandomContent(size, static_cast<quint32>(size));
    WriteFileBytes(root() + u'/' + relative, bytes);
    return bytes;
}

FtpTestServer& FtpServiceTest::start(const FtpServerOptions& options) {
    // A test may start the server without having put any file, so the root is made here.
    QDir().mkpath(root());
    // A second start destroys the running server before building the next. The helpers below read
    // the server's address from here, so start has to come first.
    server.emplace(root(), options);
    return *server;
}

bool FtpServiceTest::connect(FtpClient& client, bool passive) {
    std::int32_t retries = 0;
    QString errors;
    const bool ok = FtpConnect(client, server->host(), server->portText(), server->options().user,
                               server->options().password, passive, retries, errors);
    EXPECT_TRUE(ok) << errors.toStdString();
    return ok;
}

bool FtpServiceTest::download(FtpClient* client, const QString& remoteFolder,
                              const QString& remoteFile, const QString& localFile, bool passive) {
    return FtpDownload(server->host(), server->portText(), server->options().user,
                       server->options().password, remoteFolder, remoteFile, localFile, passive,
                       true, client);
}

QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList FilesIn(const QString& folder) {
    // Hidden files are listed as well, since a broken download keeps its part under a hidden name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
