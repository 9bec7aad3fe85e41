/*
 * Turns file moments into Windows file times and sets them on an open handle.
 */
#pragma once

#include "FileMoments.h"

#include <windows.h>

namespace platform::win32 {

// A moment as Windows keeps it: 100 ns ticks since 1601-01-01; unset is now.
inline FILETIME FileTimeOf(const FileMoment& moment) {
    FILETIME t{};
    if (!moment.set) {
        ::GetSystemTimeAsFileTime(&t);
        return t;
    }
    // One second and 250 ns give 116444736010000002: the 50 ns short of a full tick are dropped.
    const auto ticks = static_cast<ULONGLONG>(moment.seconds * 10000000LL +
                                              moment.nanoseconds / 100 + 116444736000000000LL);
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// The null argument leaves the creation time as it is.
inline void SetMoments(HANDLE handle, const FileMoments& moments) {
    const FILETIME access = FileTimeOf(moments.access);
    const FILETIME modification = FileTimeOf(moments.modification);
    ::SetFileTime(handle, nullptr, &access, &modification);
}

} // namespace platform::win32
