#pragma once

#include <memory>
#include <string>

namespace platform {

// One installer run at a time for this user: two runs at once would write
// the same configuration file and registry values. Held while the object
// lives; the system lets go of it when the process ends, however it ends,
// so a crashed run never leaves it held. A lock file under the user's
// runtime folder here, a named mutex of the logon session on Windows.
class InstallerLock {
public:
    // Takes the lock called `name` (the installer's is "installer"); nullptr
    // when another process, or another thread of this one, holds it. Throws
    // std::system_error when the lock cannot be made at all. Destroy it on
    // the thread that took it.
    static std::unique_ptr<InstallerLock> TryTake(const std::string& name = "installer");
    ~InstallerLock();
    InstallerLock(const InstallerLock&) = delete;
    InstallerLock& operator=(const InstallerLock&) = delete;

private:
#ifdef _WIN32
    explicit InstallerLock(void* mutex) : mutex_(mutex) {}
    void* mutex_;
#else
    explicit InstallerLock(int fd) : fd_(fd) {}
    int fd_;
#endif
};

} // namespace platform
