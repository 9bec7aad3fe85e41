#pragma once

#include "BackOff.h"
#include "ChecksumLookup.h"
#include "PackageFiles.h"
#include "ProductCatalogue.h"
#include "ProductManifest.h"
#include "ProductSetup.h"
#include "RunStep.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

class FtpClient;
class InstallTransaction;
class InstallView;
class RunPacer;
class StreamedUnpack;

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
// is paced by `pacer`, which may stop it. With a package source (the
// deployment's PackageSource) the files come from that folder, with the same
// checks, and nothing connects to the FTP server.
class InstallRun {
public:
    InstallRun(InstallView& view, RunPacer& pacer, int productKind);
    ~InstallRun();
    // Connects, then runs the steps into `folders`; each Yes to the retry
    // question runs them again on the open connection. A file fetched whole
    // and matching its checksum in an earlier try is not fetched again.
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
    // Connects as Execute does and fetches every file of the product into
    // `folder`, checked as an install checks them, with a SHA256SUMS there
    // that lists them (beside what it listed before); installs nothing.
    bool Layout(const QString& folder);
    // Where the files come from, and their checksums; for a look before a
    // run (after DryRun).
    PackageFiles& Files() { return *files_; }
    ChecksumLookup& Checksums() { return *checksums_; }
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
    // Connects to the server, or opens the package source; false when the
    // user was told it could not.
    bool OpenSource();
    bool ConnectToServer();
    bool OpenPackageFolder();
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
    // An archive unpacked into `folder` while it downloads, for Extract to
    // move in: entries inside `otherFolders` end that, as does less free
    // space than the sizes of `stillToCome` (the archives the run has yet
    // to download, this one included).
    struct UnpackWhileDownloading {
        QString folder;
        QStringList otherFolders;
        QStringList stillToCome;
    };
    bool Download(const QString& remoteFile, const QString& localFile,
                  const std::optional<UnpackWhileDownloading>& unpack = std::nullopt);
    std::unique_ptr<StreamedUnpack> StreamFor(const QString& localFile,
                                              const UnpackWhileDownloading& unpack);
    bool WriteLayoutChecksums(const QString& path);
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

    // A file a try fetched whole and matching its checksum, as it was then.
    struct VerifiedFile {
        qint64 size = -1;
        QDateTime modified;
    };

    InstallView& view_;
    RunPacer& pacer_;
    BackOff backOff_;
    InstallTransaction* transaction_ = nullptr;
    ProductManifest manifest_;
    std::optional<RepairScope> repair_;
    const int kind_;
    const ProductEntry& product_;
    const QString sourceFolder_; // empty: the FTP server
    std::unique_ptr<PackageFiles> files_;
    std::optional<ChecksumLookup> checksums_;
    // Hash every file, checksum or not (a layout lists them all).
    bool hashAll_ = false;
    QHash<QString, VerifiedFile> verified_; // by local path
    QHash<QString, QByteArray> received_;   // SHA-256 by file name
    // Archives unpacked while they downloaded, by local path, until their
    // unpack step; the try's transaction outlives them.
    std::map<QString, std::unique_ptr<StreamedUnpack>> streams_;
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
