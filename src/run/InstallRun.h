#pragma once

#include "BackOff.h"
#include "ProductCatalogue.h"
#include "ProductManifest.h"
#include "ProductSetup.h"
#include "RunStep.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <system_error>

class FtpClient;
class InstallTransaction;
class InstallView;
class RunPacer;

// The FTP server and account a run connected with, as the client took them.
struct FtpEndpoint {
    QString host;
    std::uint16_t port = 21;
    QString user;
    QString password;
};

// A file a run fetches and its size on the server (-1: the server cannot
// size it).
struct RemoteFile {
    QString name;
    qint64 size = -1;
};

// The name of a product's per-user uninstall entry.
QString UninstallKey(const QString& product);

// One installation of one product, from the FTP connection to the desktop
// shortcut. A failed step tells the user and ends the run; downloads and
// extractions may be retried on the open connection. Everything it waits for
// is paced by `pacer`, which may stop it.
class InstallRun {
public:
    InstallRun(InstallView& view, RunPacer& pacer, int productKind);
    // Connects, then runs the steps into `folders`; each Yes to the retry
    // question runs them again on the open connection.
    void Execute(const ProductFolders& folders);
    // Which archives a repair fetches and unpacks again; the others (and the
    // extraction library, when it is there) are left as they are.
    struct RepairScope {
        bool system = false;
        bool product = false;
    };
    void RestrictTo(RepairScope scope) { repair_ = scope; }
    // Connects as Execute does and sizes the files it would fetch, writing
    // nothing; none when the connection failed (the user was told).
    std::optional<QList<RemoteFile>> DryRun();
    // The files a run of this product fetches from the server's folder, in order.
    static QStringList FetchedFiles(int productKind);
    // The connection as the run log's connect line gives it: port, data
    // mode and protection. A login that TLS was asked for (FtpTls = try)
    // and the server did not give is also a warning.
    static QString ConnectionFigures(const FtpClient& ftp, const QString& port);
    static void WarnOfPlainLogin(const FtpClient& ftp, const QString& host);

private:
    enum class Outcome { Ended, RetryRequested };
    Outcome RunSteps(bool retry);
    // The host from the network chosen, the connection attempts counted afresh.
    void ChooseFtpHost();
    bool ConnectToServer();
    bool FetchExtractionLibrary();
    void PrepareTransfers();
    void SizeTransfers();
    bool DownloadSystemArchive();
    bool DownloadProductArchive();
    bool ExtractSystemArchive();
    bool ExtractProductArchive();
    void MarkSystemInstalled(const QString& mark);
    void WriteFtpEntries();
    void StartUpdater();
    void DeleteArchives();
    void RegisterProductComponents();
    bool CreateDesktopShortcut();
    Outcome AskRetryInstall();

    // Runs one step, telling the view and the run log how it went.
    template <typename Work> bool Step(RunStep step, const QString& subject, Work&& work);
    // Runs work that waits on the disk or the system on a thread of its
    // own, paced meanwhile.
    template <typename Work> auto Beside(Work&& work);
    bool Extract(const QString& archive, const QString& folder);
    // At the commit: the manifest of what the run put on the disk, and the
    // entry that lets the system's list of programs remove the product.
    void RecordInstallation();
    // The server's sum of the files' sizes (-1 for each it cannot size), and
    // that sum as a bar takes it.
    double ServerSize(const QStringList& names, bool showErrors);
    double RemoteSize(const QStringList& names, bool showErrors = true);
    bool Download(const QString& remoteFile, const QString& localFile);
    QString ProductArchive() const;
    QString LocalArchive(const QString& name) const;

    // The transaction of the try under way, while it lasts.
    struct TransactionInUse {
        TransactionInUse(InstallTransaction*& slot, InstallTransaction& t) : slot_(slot) {
            slot_ = &t;
        }
        ~TransactionInUse() { slot_ = nullptr; }
        InstallTransaction*& slot_;
    };

    InstallView& view_;
    RunPacer& pacer_;
    BackOff backOff_;
    InstallTransaction* transaction_ = nullptr;
    ProductManifest manifest_;
    std::optional<RepairScope> repair_;
    const int kind_;
    const ProductEntry& product_;
    ProductFolders folders_;
    // Set when the run connects; its retries keep it with the connection.
    FtpEndpoint endpoint_;
    QStringList remoteNames_;
    double librarySize_ = 0;
    // The figures of the step under way: what it did or why it failed, the
    // system's error behind a failure, and the bytes it moved (-1 for none).
    QString detail_;
    std::error_code reason_;
    qint64 bytes_ = -1;
    RunStep step_ = RunStep::Connect;
};
