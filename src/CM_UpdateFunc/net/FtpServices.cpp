/*
 * Connects an FTP client, adds up the sizes of remote files and downloads single files by way of a
 * part file. The size and download functions work on the caller's client, or on a temporary one
 * when given null, and log in if it is not connected yet. A download goes into a part file beside
 * its target and takes the final name after any checksum has matched. Exceptions from the client
 * are caught here and become a bool, a DownloadOutcome or a shown message.
 */
#include "FtpServices.h"

#include "DeploymentSettings.h"
#include "DownloadTarget.h"
#include "InstallerError.h"
#include "PartFile.h"
#include "PortText.h"
#include "ProxyRoute.h"
#include "ServiceHooks.h"
#include "TransferError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace {

// The caller's client, or one of our own that lives for this call.
class ClientForCall {
public:
    // client_ is bound through own_, so own_ has to stay declared first: members are initialised
    // in declaration order, whatever the order written here.
    explicit ClientForCall(FtpClient* given)
        : own_(given ? nullptr : std::make_unique<FtpClient>()), client_(given ? *given : *own_) {}
    FtpClient& operator*() const { return client_; }
    FtpClient* operator->() const { return &client_; }

private:
    std::unique_ptr<FtpClient> own_;
    FtpClient& client_;
};

// The deployment's TLS, proxy and rate settings, taken at each connection.
void UseDeploymentNetwork(FtpClient& client) {
    const DeploymentSettings& d = Deployment();
    const QString& tls = d.FtpTls;
    // Any text other than "require" or "try" gives Off, an empty setting included.
    client.UseTls = tls == QStringLiteral("require") ? FtpClient::Tls::Require
                    : tls == QStringLiteral("try")   ? FtpClient::Tls::Try
                                                     : FtpClient::Tls::Off;
    client.CaBundle = d.CaBundle;
    // The route is worked out from the client's Host and Port, so both must be set before this
    // function is called.
    client.Proxy = FtpServerRoute(client.Host, client.Port);
    // Kilobytes to bytes: 500 becomes 512000 bytes per second, and 0 stays 0, which means no cap.
    client.MaxBytesPerSecond = d.MaxDownloadKBps * 1024;
    client.MinBytesPerSecond = d.MinDownloadBytesPerSecond;
}

void ConnectIfNeeded(FtpClient& client, const QString& host, const QString& port,
                     const QString& user, const QString& password, bool passive) {
    // A connected client keeps its session and its settings; the host, login and mode passed in
    // are then ignored.
    if (client.Connected())
        return;
    client.Host = host;
    client.Port = FtpPortFromText(port);
    client.Username = user;
    client.Password = password;
    client.Passive = passive;
    client.ReadTimeoutMs = 3000;
    UseDeploymentNetwork(client);
    client.Connect();
}

// A file's part is kept with the server's size and time as they are after
// the failure; so that bytes of a file that changed while it was coming are
// never taken for the new one's, only a file of the size the download began
// with and older than the download (by a margin for the clocks) is kept.
constexpr qint64 ClockMarginSeconds = 600;

// Runs while the download's own exception is being handled, so nothing may escape from it. A stamp
// of -1 for size or time keeps nothing. With a download begun at second 10000, a file modified at
// 9399 is kept, while one modified at 9400 is not, because 9400 + 600 is not below 10000.
template <typename Origin>
void KeepForRetry(FtpClient& client, const QString& remoteFile, PartFile& part,
                  const Origin& origin, qint64 began) {
    try {
        const FtpClient::Stamp stamp = client.StampOf(remoteFile);
        if (stamp.size >= 0 && stamp.size == client.StartSize() && stamp.modified >= 0 &&
            stamp.modified + ClockMarginSeconds < began)
            part.keep(origin(stamp));
    } catch (...) {
        // Nothing kept: the next try starts over.
    }
}

} // namespace

// Retries by calling itself with the passive flag flipped. Starting from retryCount 0 and passive,
// the attempts go passive, active, passive, active; a fifth call resets the count to 0 and returns
// false. The count is the caller's variable and carries the state between the calls, as does
// errorText, which is cleared at the first attempt and then gathers one entry for each failure.
bool FtpConnect(FtpClient& client, const QString& host, const QString& port, const QString& user,
                const QString& password, bool passive, std::int32_t& retryCount, QString& errorText,
                bool* transient) {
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
        // Settings take effect at the next Connect, so a session still open is ended first.
        if (client.Connected())
            client.Disconnect();
        client.ConnectTimeoutMs = 1000;
        client.ReadTimeoutMs = 10000;
        UseDeploymentNetwork(client);
        client.Connect();
        return true;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        // The flag is cleared here and never set, so the caller has to start it at true; one
        // lasting failure among the attempts is enough to turn it false.
        if (transient && !IsTransient(e))
            *transient = false;
    } catch (...) {
        failure = std::current_exception();
    }
    errorText += QStringLiteral("Exception [retry %1] ").arg(retryCount) + MessageOf(failure);
    try {
        const QStringList scratch = client.List();
        return false;
    } catch (...) {
    }
    return FtpConnect(client, host, port, user, password, !passive, retryCount, errorText,
                      transient);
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
        // An exception ends the loop, and the sum gathered up to then is returned.
        for (const QString& name : fileNames)
            total += static_cast<double>(c->Size(name));
    } catch (...) {
        if (showErrors)
            ShowServiceError(MessageOf(std::current_exception()));
    }
    return total;
}

DownloadOutcome FetchFile(const QString& host, const QString& port, const QString& user,
                          const QString& password, const QString& remoteFolder,
                          const QString& remoteFile, const QString& localFile, bool passive,
                          FtpClient* client, bool keepForRetry, ChecksumCheck* check) {
    DownloadOutcome outcome;
    try {
        ClientForCall c(client);
        RemoveLocal(localFile);
        ConnectIfNeeded(*c, host, port, user, password, passive);
        MakeTargetFolder(localFile);
        c->ChangeDir(remoteFolder);
        // Built from the client's own Host and Port, since a client that was already connected may
        // not match the arguments. Folder "/pub" and file "a.zip" on port 21 end in
        // ":21/pub/a.zip". Folder and file go into one arg call so that a "%4" inside the folder
        // name is not taken for a placeholder.
        const QString server =
            QStringLiteral("%1:%2%3/%4").arg(c->Host).arg(c->Port).arg(remoteFolder, remoteFile);
        const auto origin = [&](const FtpClient::Stamp& stamp) {
            return PartFile::Origin{server, stamp.size, stamp.modified};
        };
        std::optional<PartFile> part;
        // Only a part file lying there costs the question before the download.
        if (PartFile::HasPartFiles(localFile))
            part.emplace(localFile, origin(c->StampOf(remoteFile)));
        else
            part.emplace(localFile);
        // Parts a killed download left, or kept for a file that changed.
        PartFile::RemoveStale(localFile);
        outcome.resumedFrom = part->keptBytes();
        // Taken before the transfer starts, because KeepForRetry compares the file's modification
        // time with it.
        const qint64 began = QDateTime::currentSecsSinceEpoch();
        QByteArray received;
        try {
            received = c->Get(remoteFile, part->path(), part->keptBytes(), check != nullptr);
        } catch (const std::exception& e) {
            // Has to happen here, while the part object still exists; the rethrow below destroys
            // it.
            if (keepForRetry && IsTransient(e))
                KeepForRetry(*c, remoteFile, *part, origin, began);
            // Rethrows the transfer's exception, as KeepForRetry has already swallowed any of its
            // own.
            throw;
        }
        if (check) {
            // Stored before the comparison, so the caller has the computed hash even when it does
            // not match.
            check->received = received;
            // Before the file takes its name, let alone is unpacked or loaded.
            if (check->expected)
                VerifyChecksum(remoteFile, received, *check->expected);
        }
        part->commit();
        outcome.ok = QFileInfo::exists(localFile);
    } catch (...) {
        // OutcomeOf replaces the whole outcome, so the resume offset is carried across by hand.
        const qint64 resumedFrom = outcome.resumedFrom;
        outcome = OutcomeOf(std::current_exception());
        outcome.resumedFrom = resumedFrom;
    }
    if (!outcome.ok)
        RemoveLocal(localFile);
    return outcome;
}

bool FtpDownload(const QString& host, const QString& port, const QString& user,
                 const QString& password, const QString& remoteFolder, const QString& remoteFile,
                 const QString& localFile, bool passive, bool showErrors, FtpClient* client,
                 ChecksumCheck* check) {
    // Passes false for keepForRetry, so a failed transfer's bytes are not kept for a later call.
    const DownloadOutcome outcome = FetchFile(host, port, user, password, remoteFolder, remoteFile,
                                              localFile, passive, client, false, check);
    if (!outcome.ok && showErrors)
        ShowServiceError(outcome.message);
    return outcome.ok;
}
