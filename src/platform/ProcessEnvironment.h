#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The process's own search path (PATH here, Path on Windows); programs it
// starts inherit it. Stored settings of the user and the system are untouched.
void SetProcessPath(std::u16string_view value);
std::u16string ProcessPath();

// The value of an environment variable, which is then removed from the
// process's environment so that programs it starts do not inherit it. On
// Linux its bytes are also overwritten where the system shows the
// environment the process started with (/proc/PID/environ), which the same
// user can read for as long as the process runs. nullopt when it is not set.
std::optional<std::u16string> TakeEnvironmentVariable(std::u16string_view name);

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
