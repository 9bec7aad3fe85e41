#pragma once

#include <string>
#include <string_view>

namespace platform {

// The process's own search path (PATH here, Path on Windows); programs it
// starts inherit it. Stored settings of the user and the system are untouched.
void SetProcessPath(std::u16string_view value);
std::u16string ProcessPath();

} // namespace platform
