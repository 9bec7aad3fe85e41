#include "FtpServices.h"

#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PartFile.h"
#include "PortText.h"
#include "ServiceHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// The caller's client, or one of our own that lives for this call.
class ClientForCall {
public:
    explicit ClientForCall(FtpClient* given)
        : own_(given ? nullptr : std::make_unique<FtpClient>()), client_(given ? *given : *own_) {}
    FtpClient& operator*() const { return client_; }
    FtpClient* operator->() const { return &client_; }

private:
    std::unique_ptr<FtpClient> own_;
    FtpClient& client_;
};

// The deployment's TLS settings, taken at each connection.
void UseDeploymentTls(FtpClient& client) {
    const QString& tls = Deployment().FtpTls;
    client.UseTls = tls == QStringLiteral("require") ? FtpClient::Tls::Require
                    : tls == QStringLiteral("try")   ? FtpClient::Tls::Try
                                                     : FtpClient::Tls::Off;
    client.CaBundle = Deployment().CaBundle;
}

void ConnectIfNeeded(FtpClient& client, const QString& host, const QString& port,
                     const QString& user, const QString& password, bool passive) {
    if (client.Connected())
        return;
    client.Host = host;
    client.Port = FtpPortFromText(port);
    client.Username = user;
    client.Password = password;
    client.Passive = passive;
    client.ReadTimeoutMs = 3000;
    UseDeploymentTls(client);
    client.Connect();
}

// Removes a file, or a symbolic link in its place (also one to a folder);
// anything else stays and the download's rename will fail on it.
void RemoveLocal(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

} // namespace

bool FtpConnect(FtpClient& client, const QString& host, const QString& port, const QString& user,
                const QString& password, bool passive, std::int32_t& retryCount,
                QString& errorText) {
    ++retryCount;
    if (retryCount == 1)
        errorText.clear();
    if (retryCount > 4) {
        retryCount = 0;
        return false;
    }
    std::exception_ptr failure;
    try {
        client.Passive = passive;
        client.Host = host;
        client.Port = FtpPortFromText(port);
        client.Username = user;
        client.Password = password;
        if (client.Connected())
            client.Disconnect();
        client.ConnectTimeoutMs = 1000;
        client.ReadTimeoutMs = 10000;
        UseDeploymentTls(client);
        client.Connect();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    errorText += QStringLiteral("Exception [retry %1] ").arg(retryCount) + MessageOf(failure);
    try {
        const QStringList scratch = client.List();
        return false;
    } catch (...) {
    }
    return FtpConnect(client, host, port, user, password, !passive, retryCount, errorText);
}

double FtpTotalSize(const QString& host, const QString& port, const QString& user,
                    const QString& password, const QString& remoteFolder,
                    const QStringList& fileNames, bool passive, bool showErrors,
                    FtpClient* client) {
    double total = 0;
    try {
        ClientForCall c(client);
        ConnectIfNeeded(*c, host, port, user, password, passive);
        c->ChangeDir(remoteFolder);
        for (const QString& name : fileNames)
            total += static_cast<double>(c->Size(name));
    } catch (...) {
        if (showErrors)
            ShowServiceError(MessageOf(std::current_exception()));
    }
    return total;
}

bool FtpDownload(const QString& host, const QString& port, const QString& user,
                 const QString& password, const QString& remoteFolder, const QString& remoteFile,
                 const QString& localFile, bool passive, bool showErrors, FtpClient* client) {
    try {
        ClientForCall c(client);
        RemoveLocal(localFile);
        ConnectIfNeeded(*c, host, port, user, password, passive);
        const QString folder = QFileInfo(localFile).absolutePath();
        if (!QDir().mkpath(folder))
            throw InstallerError(QStringLiteral("Cannot create folder %1.").arg(folder));
        c->ChangeDir(remoteFolder);
        // Parts a killed download left would lie there for ever.
        PartFile::RemoveStale(localFile);
        PartFile part(localFile);
        c->Get(remoteFile, part.path());
        part.commit();
        return QFileInfo::exists(localFile);
    } catch (...) {
        RemoveLocal(localFile);
        if (showErrors)
            ShowServiceError(MessageOf(std::current_exception()));
        return false;
    }
}
