#pragma once

#include "DownloadTap.h"
#include "Sha256.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A download target whose bytes reach the disk on a thread of their own: a
// disk busy writing back holds one write for hundreds of milliseconds, and
// the transfer runs on the window's thread. At most a megabyte waits; while
// the queue is full, the caller's `keepWaiting` runs between short waits and
// may give up (false) or throw. When asked, the writer also hashes what it
// writes (SHA-256), so that a checksum costs no second pass over the file,
// and hands each written block to a tap when given one.
class DownloadFile {
public:
    using KeepWaiting = std::function<bool()>;

    // Throws InstallerError "Cannot create <path>: <reason>". With `offset`
    // the file holds that many bytes already and the new ones follow them.
    explicit DownloadFile(const QString& path, qint64 offset = 0, bool hashed = false,
                          DownloadTap* tap = nullptr);
    // `hashed` alone would be taken for an offset.
    DownloadFile(const QString& path, bool hashed) = delete;
    ~DownloadFile(); // what still waits is dropped; the file is closed
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Queues the bytes; false when `keepWaiting` gave up. Throws
    // InstallerError "Cannot write <path>: <reason>" once a write failed.
    bool write(const char* data, std::size_t size, const KeepWaiting& keepWaiting);
    // Writes what waits and closes the file; false when `keepWaiting` gave
    // up. The same failures.
    bool close(const KeepWaiting& keepWaiting);
    // After a successful close of a hashed file: the SHA-256 of the whole
    // file, kept bytes included (32 bytes); else empty.
    QByteArray sha256() const { return sha256_; }

private:
    bool push(const KeepWaiting& keepWaiting);
    bool waitUntil(std::unique_lock<std::mutex>& hold, const std::function<bool()>& ready,
                   const KeepWaiting& keepWaiting);
    void hashKept(qint64 offset);
    void run();
    void stop() noexcept;
    bool dropping();
    [[noreturn]] void throwFailure() const;

    QString path_;
    QFile file_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> queue_;
    std::vector<std::vector<char>> spare_;
    std::vector<char> filling_;
    std::size_t queued_ = 0;
    bool closing_ = false;  // write what waits, then end
    bool dropping_ = false; // end now
    bool done_ = false;
    std::atomic<bool> failed_{false};
    QString failure_;
    std::unique_ptr<platform::Sha256> hash_; // the writer's only
    DownloadTap* tap_ = nullptr;
    QByteArray sha256_;
    std::thread writer_;
};
