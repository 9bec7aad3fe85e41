#pragma once

#include "WriteRefusal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The file that reading or replacing `file` touches. A writer follows no link
// it did not make, with one rule for links a user made: a symbolic link is
// followed when it leads to a regular file in the link's own folder or below.
// A link that leads elsewhere (another folder, a device) and anything that is
// not a regular file (a folder, a FIFO) is refused with the reason. A path
// where nothing is yet is its own target.
std::optional<std::filesystem::path> WritableTarget(const std::filesystem::path& file,
                                                    std::error_code& reason);

// The whole content of a file; nullopt when it does not exist. Throws
// std::filesystem::filesystem_error when it exists but cannot be read, or is
// refused by the rule of WritableTarget.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Who may read a file a writer creates: what the user's umask allows, or
// its owner alone (a file of the user's own settings). Windows leaves both
// to the folder's access list.
enum class FileAccess { Shared, OwnerOnly };

// Replaces (or creates) file with bytes so that a reader or a crash sees either
// the old or the new content, never a part: a temporary file in the same
// folder is written, flushed to disk and renamed over it. An existing file
// keeps its permissions (OwnerOnly takes the others' away), and one that may
// not be written is left alone.
// Returns false when anything fails, with the reason in *reason when given;
// file is then unchanged. The temporary file cannot outlive the process where
// the system has anonymous files; stale ones of ours are swept otherwise.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           std::error_code* reason = nullptr,
                           FileAccess access = FileAccess::Shared);

} // namespace platform
