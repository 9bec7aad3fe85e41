#pragma once

#include "ProductCatalogue.h"

#include <QString>
#include <QStringList>

class TCMInstaller;

// One installation of one product, from the FTP connection to the desktop
// shortcut. A failed step tells the user and ends the run; downloads and
// extractions may be retried on the open connection.
class InstallRun {
public:
    InstallRun(TCMInstaller& window, int productKind);
    void Execute(bool retry);

private:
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
    void CreateDesktopShortcut();
    void AskRetryInstall();

    double RemoteSize(const QStringList& names, bool showErrors = true);
    bool Download(const QString& remoteFile, const QString& localFile);
    QString ProductArchive() const;
    QString LocalArchive(const QString& name) const;

    TCMInstaller& window_;
    const int kind_;
    const ProductEntry& product_;
    QStringList remoteNames_;
    double librarySize_ = 0;
};
