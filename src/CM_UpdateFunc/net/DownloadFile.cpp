/*
 * Writes a download to disk on a thread of its own, so that a slow disk does not directly hold up
 * the thread that receives it. write() gathers bytes into blocks and push() queues them; run()
 * writes each block, hashes it, shows it to the tap and gives the buffer back through spare_. The
 * two threads share the queue under lock_ and wake each other through changed_. Only a close()
 * that returns true means the file is complete; stopping before that drops what is still queued.
 */
#include "DownloadFile.h"

#include "InstallerError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t BlockSize = 128 * 1024;
// 1 MB, or eight full blocks, counting the one being written.
constexpr std::size_t QueueLimit = 8 * BlockSize;
constexpr auto WaitSlice = std::chrono::milliseconds(5);

} // namespace

DownloadFile::DownloadFile(const QString& path, qint64 offset, bool hashed, DownloadTap* tap)
    : path_(path), file_(path), tap_(tap) {
    const QIODevice::OpenMode mode = offset > 0 ? QIODevice::WriteOnly | QIODevice::Append
                                                : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file_.open(mode | QIODevice::Unbuffered))
        throw InstallerError(QStringLiteral("Cannot create %1: %2").arg(path, file_.errorString()));
    // Appending goes to the end of the file, so any other length would put the new bytes in the
    // wrong place.
    if (offset > 0 && file_.size() != offset)
        throw InstallerError(QStringLiteral("Cannot resume %1: it holds %2 bytes, not %3")
                                 .arg(path)
                                 .arg(file_.size())
                                 .arg(offset));
    if (hashed) {
        hash_ = std::make_unique<platform::Sha256>();
        hashKept(offset);
    }
    filling_.reserve(BlockSize);
    if (tap_)
        tap_->Begin(offset == 0);
    // Started last, because run() uses the file, the hash and the tap prepared above.
    writer_ = std::thread([this] { run(); });
}

// A resumed file's checksum covers the bytes an earlier run kept too.
void DownloadFile::hashKept(qint64 offset) {
    if (offset <= 0)
        return;
    QFile kept(path_);
    if (!kept.open(QIODevice::ReadOnly))
        throw InstallerError(QStringLiteral("Cannot resume %1: %2").arg(path_, kept.errorString()));
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (qint64 left = offset; left > 0;) {
        const qint64 got = kept.read(block.data(), std::min<qint64>(left, block.size()));
        // An early end is refused like a read error, since the checksum would lack bytes.
        if (got <= 0)
            throw InstallerError(
                QStringLiteral("Cannot resume %1: %2").arg(path_, kept.errorString()));
        hash_->Add(block.data(), static_cast<std::size_t>(got));
        left -= got;
    }
}

DownloadFile::~DownloadFile() {
    stop();
}

void DownloadFile::stop() noexcept {
    {
        // Set under the lock, so that the writer cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard<std::mutex> hold(lock_);
        dropping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
    file_.close();
}

bool DownloadFile::write(const char* data, std::size_t size, const KeepWaiting& keepWaiting) {
    if (failed_)
        throwFailure();
    while (size > 0) {
        // With 100 KB gathered and 60 KB arriving, 28 KB complete the block and 32 KB start the
        // next. When this returns false, part of the data may already be taken, so the call cannot
        // simply be repeated.
        const std::size_t n = std::min(size, BlockSize - filling_.size());
        filling_.insert(filling_.end(), data, data + n);
        data += n;
        size -= n;
        if (filling_.size() == BlockSize && !push(keepWaiting))
            return false;
    }
    return true;
}

bool DownloadFile::close(const KeepWaiting& keepWaiting) {
    if (!filling_.empty() && !push(keepWaiting))
        return false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Set after the last, partly filled block is queued, so the writer empties the queue
        // before it leaves.
        closing_ = true;
        changed_.notify_all();
        // Waiting for done_ rather than joining at once keeps keepWaiting running while the disk
        // catches up.
        if (!waitUntil(
                hold, [this] { return done_; }, keepWaiting))
            return false;
    }
    writer_.join();
    if (failed_)
        throwFailure();
    // The writer adds to the hash, so it can be finished only after the join.
    if (hash_) {
        const platform::Sha256::Digest digest = hash_->Finish();
        sha256_ = QByteArray(reinterpret_cast<const char*>(digest.data()),
                             static_cast<qsizetype>(digest.size()));
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        throw InstallerError(QStringLiteral("Cannot write %1: %2").arg(path_, file_.errorString()));
    return true;
}

// Waits in short slices until `ready`, running `keepWaiting` between them
// without the lock; false when it gave up.
bool DownloadFile::waitUntil(std::unique_lock<std::mutex>& hold, const std::function<bool()>& ready,
                             const KeepWaiting& keepWaiting) {
    while (!ready()) {
        if (changed_.wait_for(hold, WaitSlice, ready))
            break;
        // Released so that the writer can go on while keepWaiting runs. When that gives up, the
        // result is false even if the condition has just come true.
        hold.unlock();
        const bool goOn = keepWaiting();
        hold.lock();
        if (!goOn)
            return false;
    }
    return true;
}

// Hands the filled block to the writer, waiting while the queue is full.
bool DownloadFile::push(const KeepWaiting& keepWaiting) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!waitUntil(
            hold, [this] { return failed_ || queued_ + filling_.size() <= QueueLimit; },
            keepWaiting))
        return false;
    if (failed_)
        throwFailure();
    queued_ += filling_.size();
    queue_.push_back(std::move(filling_));
    // Buffers the writer is done with are used again and keep their capacity.
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = {};
        filling_.reserve(BlockSize);
    }
    filling_.clear();
    changed_.notify_all();
    return true;
}

void DownloadFile::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return dropping_ || closing_ || !queue_.empty(); });
        // Dropping leaves queued blocks unwritten; closing gets here only when none are left.
        if (dropping_ || queue_.empty())
            break;
        std::vector<char> block = std::move(queue_.front());
        queue_.pop_front();
        // The slow work runs unlocked so that push() can go on. The block stays counted in queued_
        // until it is written.
        hold.unlock();
        // A successful call does not reset errno, so an old value could be taken for this write's.
        errno = 0;
        const qint64 size = static_cast<qint64>(block.size());
        const bool written = file_.write(block.data(), size) == size;
        // QFile's own text for a failed write is "Unknown error".
        const int code = errno;
        // The block is still in the cache: hashing it here is nearly free.
        QString hashFailure;
        if (written && hash_) {
            try {
                hash_->Add(block.data(), block.size());
            } catch (const std::exception& e) {
                // An exception that left the thread would end the process, so it becomes a failure
                // that close() or write() throws.
                hashFailure = QString::fromUtf8(e.what());
            }
        }
        // The tap gets only bytes that are on file and hashed, and can ask through the callback
        // whether to break off.
        if (written && hashFailure.isEmpty() && tap_)
            tap_->Take(block.data(), block.size(), [this] { return dropping(); });
        hold.lock();
        queued_ -= block.size();
        if (!written || !hashFailure.isEmpty()) {
            failure_ = !hashFailure.isEmpty() ? hashFailure
                       : code ? QString::fromStdString(std::generic_category().message(code))
                              : file_.errorString();
            failed_ = true;
            break;
        }
        block.clear();
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
    // Closing a large file may start its writeback (ext4 does for a file
    // truncated before it was written, a share flushes it): here, not on
    // the thread that keeps the window going.
    if (closing_ && !dropping_ && !failed_) {
        hold.unlock();
        file_.close();
        hold.lock();
    }
    if (tap_) {
        // Whole means that close() was called and each block was written. End() comes before
        // done_, so close() does not return true until the tap has finished.
        const bool whole = !dropping_ && !failed_;
        hold.unlock();
        tap_->End(whole);
        hold.lock();
    }
    // Set on failure and on dropping too, or close() would go on waiting.
    done_ = true;
    changed_.notify_all();
}

bool DownloadFile::dropping() {
    // The mutex is not recursive, so this must not be called with lock_ held; run() releases it
    // before calling the tap.
    const std::lock_guard<std::mutex> hold(lock_);
    return dropping_;
}

void DownloadFile::throwFailure() const {
    throw InstallerError(QStringLiteral("Cannot write %1: %2").arg(path_, failure_));
}
