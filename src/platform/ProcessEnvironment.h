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

} // namespace platform
