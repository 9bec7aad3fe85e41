#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Starts program with the words of parameters (SplitCommandLine) in
// workingFolder (the current one when empty) and does not wait for it. A bare
// file name is looked up in the process search path. The program is not left
// as a child of this process. False when it could not be started.
bool StartDetached(const std::filesystem::path& program, std::u16string_view parameters,
                   const std::filesystem::path& workingFolder);

} // namespace platform
