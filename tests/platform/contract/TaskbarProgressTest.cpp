#include "TaskbarProgress.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

// Without a window there is no button: every call is a quiet no-op.
TEST(TaskbarProgress, NoWindowShowsNothing) {
    platform::TaskbarProgress progress(0);
    EXPECT_FALSE(progress.Active());
    progress.Show(5, 10);
    progress.Show(50, 10);
    progress.Show(1, 0);
    progress.Clear();
    EXPECT_FALSE(progress.Active());
}

#ifdef _WIN32
// A real top-level window's button takes the progress through the shell's
// taskbar object: every value, a repeat, one beyond the total, and the clear.
TEST(TaskbarProgress, AWindowsButtonTakesTheProgress) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"Belmora progress test", WS_OVERLAPPEDWINDOW, 0,
                                    0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        GTEST_SKIP() << "no window could be made here (error " << ::GetLastError()
                     << "): Wine without a display";
    {
        platform::TaskbarProgress progress(reinterpret_cast<std::uintptr_t>(window));
        EXPECT_TRUE(progress.Active());
        for (double done : {0.0, 2.5, 2.5, 7.0, 12.0})
            progress.Show(done, 10);
        progress.Clear();
        progress.Show(1, 4);
    }
    ::DestroyWindow(window);
}
#endif
