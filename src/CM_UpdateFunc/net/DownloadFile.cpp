#include "DownloadFile.h"

#include "InstallerError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t BlockSize = 128 * 1024;
constexpr std::size_t QueueLimit = 8 * BlockSize;
constexpr auto WaitSlice = std::chrono::milliseconds(5);

} // namespace

DownloadFile::DownloadFile(const QString& path, qint64 offset) : path_(path), file_(path) {
    const QIODevice::OpenMode mode = offset > 0 ? QIODevice::WriteOnly | QIODevice::Append
                                                : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file_.open(mode | QIODevice::Unbuffered))
        throw InstallerError(QStringLiteral("Cannot create %1: %2").arg(path, file_.errorString()));
    if (offset > 0 && file_.size() != offset)
        throw InstallerError(QStringLiteral("Cannot resume %1: it holds %2 bytes, not %3")
                                 .arg(path)
                                 .arg(file_.size())
                                 .arg(offset));
    filling_.reserve(BlockSize);
    writer_ = std::thread([this] { run(); });
}

DownloadFile::~DownloadFile() {
    stop();
}

void DownloadFile::stop() noexcept {
    {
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
        closing_ = true;
        changed_.notify_all();
        if (!waitUntil(
                hold, [this] { return done_; }, keepWaiting))
            return false;
    }
    writer_.join();
    if (failed_)
        throwFailure();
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
        if (dropping_ || queue_.empty())
            break;
        std::vector<char> block = std::move(queue_.front());
        queue_.pop_front();
        hold.unlock();
        errno = 0;
        const qint64 size = static_cast<qint64>(block.size());
        const bool written = file_.write(block.data(), size) == size;
        // QFile's own text for a failed write is "Unknown error".
        const int code = errno;
        hold.lock();
        queued_ -= block.size();
        if (!written) {
            failure_ = code ? QString::fromStdString(std::generic_category().message(code))
                            : file_.errorString();
            failed_ = true;
            break;
        }
        block.clear();
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
    done_ = true;
    changed_.notify_all();
}

void DownloadFile::throwFailure() const {
    throw InstallerError(QStringLiteral("Cannot write %1: %2").arg(path_, failure_));
}
