#pragma once

#include "ChecksumCheck.h"
#include "DownloadOutcome.h"
#include "FtpEndpoint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class InstallView;
class RunPacer;

// Where a run's files come from: the catalogue's folder on the FTP server,
// through the run's client, or a folder on this PC or a share that a layout
// filled (the package source). Either way a file is fetched through a part
// file with the view's progress, the pacer's stop and, when checked, a hash
// made as it is written.
class PackageFiles {
public:
    virtual ~PackageFiles() = default;
    // Where the files lie, for messages: "on the server", "in /srv/belmora".
    virtual QString Origin() const = 0;
    // The sum of the files' sizes, -1 for each that cannot be sized; on an
    // error the sum so far, the message shown when showErrors.
    virtual double TotalSize(const QStringList& names, bool showErrors) = 0;
    // One file into `localFile` through a part file, as FetchFile fetches it
    // (a part a transient failure kept is continued); nothing is shown. An
    // `again` fetch follows a failed one and logs in anew where it must.
    virtual DownloadOutcome Fetch(const QString& name, const QString& localFile,
                                  ChecksumCheck* check, bool again) = 0;
    // A small file from byte `offset` to its end; none when it is not there
    // (or the server will not start at that byte). More than `limit` bytes,
    // or another failure, throws InstallerError.
    virtual std::optional<QByteArray> Read(const QString& name, qint64 limit,
                                           qint64 offset = 0) = 0;
    // Whether a file is there; none when the source cannot tell (a server
    // that sizes no file).
    virtual std::optional<bool> Holds(const QString& name) = 0;
};

// The files of the catalogue's FTP folder, through the view's client,
// which the run has connected with `endpoint` (read at each fetch).
std::unique_ptr<PackageFiles> ServerFiles(InstallView& view, const FtpEndpoint& endpoint);
// The files of `folder`, read beside the host's thread.
std::unique_ptr<PackageFiles> FolderFiles(InstallView& view, RunPacer& pacer,
                                          const QString& folder);
