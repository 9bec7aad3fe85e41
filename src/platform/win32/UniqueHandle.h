/*
 * Wraps a Win32 handle in a movable owner that closes it on destruction or replacement.
 */
#pragma once

#include <utility>
#include <windows.h>

namespace platform::win32 {

// Owns a kernel handle and closes it once.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    // The source is left empty, so its destructor has nothing to close.
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        return *this;
    }
    ~UniqueHandle() { reset(); }

    HANDLE get() const noexcept { return handle_; }
    // Both values count as empty because Win32 calls differ: CreateFileW fails with
    // INVALID_HANDLE_VALUE, CreateEventW with null.
    explicit operator bool() const noexcept {
        return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
    }
    // Closes now; false when closing reports an error.
    bool reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        // An empty owner skips CloseHandle and reports success.
        const bool ok = !*this || ::CloseHandle(handle_);
        handle_ = handle;
        return ok;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace platform::win32
