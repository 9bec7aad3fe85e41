#pragma once

#include "ProductCatalogue.h"
#include "RunStep.h"

#include <QString>
#include <QStringList>

class FtpClient;
class InstallView;

// One installation of one product, from the FTP connection to the desktop
// shortcut. A failed step tells the user and ends the run; downloads and
// extractions may be retried on the open connection.
class InstallRun {
public:
    InstallRun(InstallView& view, int productKind);
    // retry: use the view's FTP client as an earlier run left it, connected.
    void Execute(bool retry);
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
    // own, the view kept responsive meanwhile.
    template <typename Work> auto Beside(Work&& work);
    bool Extract(const QString& archive, const QString& folder);
    double RemoteSize(const QStringList& names, bool showErrors = true);
    bool Download(const QString& remoteFile, const QString& localFile);
    QString ProductArchive() const;
    QString LocalArchive(const QString& name) const;

    InstallView& view_;
    const int kind_;
    const ProductEntry& product_;
    QStringList remoteNames_;
    double librarySize_ = 0;
    // The figures of the step under way: what it did or why it failed, and
    // the bytes it moved (-1 for none).
    QString detail_;
    qint64 bytes_ = -1;
    double transferred_ = 0;
};
