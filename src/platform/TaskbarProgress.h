#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// The progress a window's taskbar button shows, as Windows draws it over
// the button (ITaskbarList3); nothing on other systems. Failures are quiet:
// the button is only a second place for what the window shows.
class TaskbarProgress {
public:
    // `window` is the native handle of a top-level window (an HWND on
    // Windows); 0 shows nothing.
    explicit TaskbarProgress(std::uintptr_t window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // `completed` of `total`, held to 0..total; nothing for a total of 0 or less.
    void Show(double completed, double total);
    // Back to a plain button.
    void Clear();
    // Whether a taskbar takes the progress of this window.
    bool Active() const;

private:
    struct Button;
    std::unique_ptr<Button> button_;
};

} // namespace platform
