#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole content of a file; nullopt when it does not exist. Throws
// std::filesystem::filesystem_error when it exists but cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Replaces (or creates) file with bytes so that a reader or a crash sees either
// the old or the new content, never a part: a temporary file in the same
// folder is written, flushed to disk and renamed over it. An existing file
// keeps its permissions, and one that may not be written is left alone.
// Returns false when anything fails; file is then unchanged.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace platform
