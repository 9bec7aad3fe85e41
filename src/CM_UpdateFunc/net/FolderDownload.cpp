#include "FolderDownload.h"

#include "DownloadFile.h"
#include "DownloadTarget.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "ServiceHooks.h"

#include <QFile>
#include <atomic>
#include <future>
#include <vector>

namespace {

constexpr qint64 BlockSize = 128 * 1024;

// Reads `source` into a download file on a thread of its own (a share may
// hold a read for a long while); the SHA-256 when hashed. Stops between
// blocks once `stop` is set.
QByteArray Copy(const QString& source, const QString& target, bool hashed,
                std::atomic<qint64>& copied, const std::atomic<bool>& stop) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw InstallerError(QStringLiteral("Cannot open %1: %2").arg(source, in.errorString()));
    const qint64 size = in.size();
    DownloadFile out(target, 0, hashed);
    const DownloadFile::KeepWaiting goOn = [&stop] { return !stop; };
    std::vector<char> block(BlockSize);
    qint64 total = 0;
    while (!stop) {
        const qint64 n = in.read(block.data(), BlockSize);
        if (n < 0)
            throw InstallerError(
                QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (!out.write(block.data(), static_cast<std::size_t>(n), goOn))
            break;
        total += n;
        copied = total;
    }
    if (stop || !out.close(goOn))
        throw OperationAborted();
    // A file that changed size while it was read is not the file that was listed.
    if (total != size)
        throw InstallerError(
            QStringLiteral("Read %1 of %2 bytes of %3.").arg(total).arg(size).arg(source));
    return out.sha256();
}

// Copies on a thread of its own while this one reports progress and paces;
// an exception from either side ends both.
QByteArray CopyReporting(const QString& source, const QString& target, bool hashed,
                         const CopyEvents& events) {
    std::atomic<qint64> copied{0};
    std::atomic<bool> stop{false};
    if (events.begin)
        events.begin(QFile(source).size());
    auto done =
        std::async(std::launch::async, [&] { return Copy(source, target, hashed, copied, stop); });
    const auto interval = events.pacer ? events.pacer->Interval() : std::chrono::milliseconds(8);
    try {
        qint64 reported = -1;
        while (done.wait_for(interval) != std::future_status::ready) {
            if (copied != reported && events.work)
                events.work(reported = copied);
            Pace(events.pacer, PacePoint::Transferring);
        }
    } catch (...) {
        stop = true;
        done.wait();
        throw;
    }
    const QByteArray received = done.get();
    if (events.work)
        events.work(copied);
    if (events.end)
        events.end();
    return received;
}

} // namespace

DownloadOutcome FolderFetch(const QString& source, const QString& localFile,
                            const CopyEvents& events, ChecksumCheck* check) {
    return FetchThroughPartFile(
        QFileInfo(source).fileName(), localFile, check, [] {},
        [&](const QString& part, bool hashed) {
            return CopyReporting(source, part, hashed, events);
        });
}

bool FolderDownload(const QString& source, const QString& localFile, const CopyEvents& events,
                    bool showErrors, ChecksumCheck* check) {
    const DownloadOutcome outcome = FolderFetch(source, localFile, events, check);
    if (!outcome.ok && showErrors)
        ShowServiceError(outcome.message);
    return outcome.ok;
}
