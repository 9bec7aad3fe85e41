/*
 * Gives a run its files from one of two sources behind the same interface. The server source works
 * on the FTP session of the view's client, which has to be connected before files are read or
 * looked for. The folder source does its file work through OffThread or FolderFetch with the
 * pacer, and reports a copy through the FTP client's progress callbacks, so that the view's bars
 * serve both. The view, the pacer and the endpoint are held by reference and must outlive the
 * returned object.
 */
#include "PackageFiles.h"

#include "FolderDownload.h"
#include "FtpServices.h"
#include "InstallView.h"
#include "InstallerError.h"
#include "OffThread.h"
#include "ProductCatalogue.h"
#include "RunPacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString CatalogueFolder = QString::fromUtf16(ProductCatalogue::FtpFolder);

class FromServer : public PackageFiles {
public:
    FromServer(InstallView& view, const FtpEndpoint& endpoint) : view_(view), endpoint_(endpoint) {}

    QString Origin() const override { return QStringLiteral("on the server"); }

    double TotalSize(const QStringList& names, bool showErrors) override {
        return FtpTotalSize({}, {}, {}, {}, CatalogueFolder, names, view_.PassiveChosen(),
                            showErrors, &view_.RunFtpClient());
    }

    DownloadOutcome Fetch(const QString& name, const QString& localFile, ChecksumCheck* check,
                          bool again) override {
        FtpClient& ftp = view_.RunFtpClient();
        // A try after a failure logs in again where the failure lost the session.
        const bool login = again && !endpoint_.host.isEmpty();
        // Stays empty to say "use the session as it is". It is a named variable because e below is
        // a reference to either this or endpoint_, without a copy of the credentials.
        const FtpEndpoint none;
        const FtpEndpoint& e = login ? endpoint_ : none;
        // A first fetch follows the check box. A fetch that logs in again keeps the mode the
        // client is in now, which may differ from the box by then.
        return FetchFile(e.host, login ? QString::number(e.port) : QString(), e.user, e.password,
                         CatalogueFolder, name, localFile,
                         login ? ftp.Passive : view_.PassiveChosen(), &ftp, true, check);
    }

    std::optional<QByteArray> Read(const QString& name, qint64 limit, qint64 offset) override {
        FtpClient& ftp = view_.RunFtpClient();
        // The current folder belongs to the session that the whole run shares, so it is set before
        // each read and not assumed.
        ftp.ChangeDir(CatalogueFolder);
        return ftp.Read(name, limit, offset);
    }

    // SIZE tells a file that is there; a refusal may also mean a server
    // that sizes nothing.
    std::optional<bool> Holds(const QString& name) override {
        FtpClient& ftp = view_.RunFtpClient();
        ftp.ChangeDir(CatalogueFolder);
        // An empty file has size 0 and counts as there. This source does not answer false: a
        // caller has to treat none as "not known", not as "missing".
        if (ftp.SizeIfThere(name) >= 0)
            return true;
        return std::nullopt;
    }

private:
    InstallView& view_;
    // A reference, so that a change to the run's endpoint reaches the next fetch. Passing a
    // temporary to ServerFiles would leave it dangling.
    const FtpEndpoint& endpoint_;
};

// A share may hold a look at a file for seconds: every look goes beside
// the host's thread.
class FromFolder : public PackageFiles {
public:
    FromFolder(InstallView& view, RunPacer& pacer, const QString& folder)
        : view_(view), pacer_(pacer), folder_(QDir(folder)) {}

    // The work runs on another thread, so the lambdas given to it hold their own copies of paths
    // and numbers and do not touch this object.
    template <typename Work> auto Beside(Work&& work) {
        return OffThread(&pacer_, PacePoint::Waiting, std::forward<Work>(work));
    }

    QString Origin() const override {
        return QStringLiteral("in ") + QDir::toNativeSeparators(folder_.absolutePath());
    }

    double TotalSize(const QStringList& names, bool) override {
        return Beside([paths = Paths(names)] {
            double total = 0;
            for (const QString& path : paths) {
                const QFileInfo file(path);
                // A missing file, or a folder of that name, takes one off the sum: 100 and 50
                // bytes with one file missing give 149.
                total += file.isFile() ? static_cast<double>(file.size()) : -1;
            }
            return total;
        });
    }

    DownloadOutcome Fetch(const QString& name, const QString& localFile, ChecksumCheck* check,
                          bool) override {
        FtpClient& ftp = view_.RunFtpClient();
        CopyEvents events;
        // The callbacks are looked up on the client when the copy reports, not when the fetch
        // starts, and tested first because one may be unset.
        events.begin = [&ftp](std::int64_t expected) {
            if (ftp.OnWorkBegin)
                ftp.OnWorkBegin(FtpClient::Direction::Read, expected);
        };
        events.work = [&ftp](std::int64_t count) {
            if (ftp.OnWork)
                ftp.OnWork(FtpClient::Direction::Read, count);
        };
        events.end = [&ftp] {
            if (ftp.OnWorkEnd)
                ftp.OnWorkEnd(FtpClient::Direction::Read);
        };
        events.pacer = &pacer_;
        return FolderFetch(folder_.filePath(name), localFile, events, check);
    }

    std::optional<QByteArray> Read(const QString& name, qint64 limit, qint64 offset) override {
        return Beside(
            [path = folder_.filePath(name), limit, offset]() -> std::optional<QByteArray> {
                // Nothing is opened yet. The offset is compared with the size before seeking
                // because QFile can seek past the end without an error; an offset equal to the
                // size is allowed and gives empty bytes, not none.
                QFile file(path);
                if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
                    offset > file.size() || !file.seek(offset))
                    return std::nullopt;
                // The limit is on what is left after the offset, not on the whole file: with 1000
                // bytes and a limit of 100, reading from 900 passes and from 899 throws.
                if (file.size() - offset > limit)
                    throw InstallerError(
                        QStringLiteral("%1 is larger than %2 bytes.").arg(path).arg(limit));
                return file.readAll();
            });
    }

    std::optional<bool> Holds(const QString& name) override {
        // Gives yes or no, unlike the server's answer; a path that cannot be looked at counts as
        // not there.
        return Beside([path = folder_.filePath(name)] { return QFileInfo(path).isFile(); });
    }

private:
    QStringList Paths(const QStringList& names) const {
        QStringList paths;
        for (const QString& name : names)
            paths << folder_.filePath(name);
        return paths;
    }
    InstallView& view_;
    RunPacer& pacer_;
    QDir folder_;
};

} // namespace

std::unique_ptr<PackageFiles> ServerFiles(InstallView& view, const FtpEndpoint& endpoint) {
    return std::make_unique<FromServer>(view, endpoint);
}

std::unique_ptr<PackageFiles> FolderFiles(InstallView& view, RunPacer& pacer,
                                          const QString& folder) {
    return std::make_unique<FromFolder>(view, pacer, folder);
}
