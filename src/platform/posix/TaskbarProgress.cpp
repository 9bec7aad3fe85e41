#include "TaskbarProgress.h"

namespace platform {

// Desktops here have no common place for a window's progress.
struct TaskbarProgress::Button {};

TaskbarProgress::TaskbarProgress(std::uintptr_t) {}
TaskbarProgress::~TaskbarProgress() = default;
void TaskbarProgress::Show(double, double) {}
void TaskbarProgress::Clear() {}
bool TaskbarProgress::Active() const {
    return false;
}

} // namespace platform
