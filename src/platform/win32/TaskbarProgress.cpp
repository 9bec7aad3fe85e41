/*
 * Shows progress on a window's taskbar button. Show turns a fraction into one of a fixed number of
 * steps and calls the shell only when the step changes; Clear returns the button to plain, as does
 * destruction. Without a window or a working taskbar object, both do nothing and Active is false.
 */
#include "TaskbarProgress.h"

#include "ComApartment.h"

#include <algorithm>
#include <shobjidl.h>
#include <windows.h>

namespace platform {

namespace {
// The button's bar has no more steps than this worth telling it.
constexpr ULONGLONG Steps = 1000;
} // namespace

struct TaskbarProgress::Button {
    explicit Button(HWND handle) : window(handle) {
        if (!window)
            return;
        // HrInit has to succeed before the object's other methods may be called.
        if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskbarList3, taskbar.out())) ||
            !taskbar.get() || FAILED(taskbar->HrInit()))
            usable = false;
        else
            usable = true;
    }

    // Declared before taskbar and so destroyed after it: the interface is released while the
    // apartment still exists.
    win32::ComApartment apartment;
    HWND window;
    win32::ComPtr<ITaskbarList3> taskbar;
    bool usable = false;
    // The step last shown; -1 for a plain button.
    long long shown = -1;
};

TaskbarProgress::TaskbarProgress(std::uintptr_t window)
    : button_(std::make_unique<Button>(reinterpret_cast<HWND>(window))) {}

TaskbarProgress::~TaskbarProgress() {
    Clear();
}

void TaskbarProgress::Show(double completed, double total) {
    if (!button_->usable || total <= 0)
        return;
    // Rounded down after clamping: 1 of 3 gives step 333 of 1000, and 5 of 4 gives 1000.
    const auto step = static_cast<long long>(std::clamp(completed / total, 0.0, 1.0) *
                                             static_cast<double>(Steps));
    if (step == button_->shown)
        return;
    // The state is set only when leaving the plain button; Clear sets -1 again, so the next Show
    // repeats it.
    if (button_->shown < 0)
        button_->taskbar->SetProgressState(button_->window, TBPF_NORMAL);
    button_->taskbar->SetProgressValue(button_->window, static_cast<ULONGLONG>(step), Steps);
    button_->shown = step;
}

void TaskbarProgress::Clear() {
    if (!button_->usable || button_->shown < 0)
        return;
    button_->taskbar->SetProgressState(button_->window, TBPF_NOPROGRESS);
    button_->shown = -1;
}

bool TaskbarProgress::Active() const {
    return button_->usable;
}

} // namespace platform
