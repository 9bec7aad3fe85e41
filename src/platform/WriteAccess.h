#pragma once

#include "RegistryStore.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Whether this user can make files in `folder`, or, while it does not exist,
// in the nearest folder above it that does (where it would be made). Tried
// with a file that is never seen and is gone at once. The system's reason
// when it cannot (EACCES, EROFS, ERROR_ACCESS_DENIED ...); none when it can.
std::error_code FolderWriteRefusal(const std::filesystem::path& folder);

// The same for a registry key: whether values can be written in it, or in
// the key that would be made for it.
std::error_code RegistryWriteRefusal(RegistryRoot root, std::u16string_view keyPath);

} // namespace platform
