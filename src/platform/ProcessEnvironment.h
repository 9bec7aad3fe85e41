#pragma once

#include <string>
#include <string_view>

namespace platform {

// The process's own search path (PATH here, Path on Windows); programs it
// starts inherit it. Stored settings of the user and the system are untouched.
void SetProcessPath(std::u16string_view value);
std::u16string ProcessPath();

// Reads the local time zone once for the whole run. Without it the C library
// looks at the zone's file again at every time conversion (twice for each
// archive entry). Call at start, before other threads.
void PinLocalTimeZone();

// One heap for all the run's threads. They are few and do short jobs; with
// a heap each, memory that one thread freed stayed out of another's reach
// (1.3 MiB more at the peak of installing 30 000 files). Call at start,
// before other threads.
void ShareOneHeap();

} // namespace platform
