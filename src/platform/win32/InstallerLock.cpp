#include "InstallerLock.h"

#include "WideText.h"

#include <system_error>
#include <windows.h>

namespace platform {

std::unique_ptr<InstallerLock> InstallerLock::TryTake(const std::string& name) {
    // "Local\": the user's logon session, so other users of the PC each
    // have their own.
    const std::wstring mutexName = L"Local\\Belmora." + std::wstring(name.begin(), name.end());
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "cannot make the installer's lock");
    // A mutex whose owner ended without letting go is abandoned: ours now.
    switch (::WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        return std::unique_ptr<InstallerLock>(new InstallerLock(mutex));
    case WAIT_TIMEOUT:
        ::CloseHandle(mutex);
        return nullptr;
    default: {
        const DWORD error = ::GetLastError();
        ::CloseHandle(mutex);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot take the installer's lock");
    }
    }
}

InstallerLock::~InstallerLock() {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

} // namespace platform
