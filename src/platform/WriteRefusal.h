#pragma once

#include <system_error>

namespace platform {

// Why a writer leaves a path alone although the system would let it write.
enum class WriteRefusal { LinkLeavesFolder = 1, NotARegularFile };
const std::error_category& WriteRefusalCategory();
std::error_code make_error_code(WriteRefusal refusal);

} // namespace platform

template <> struct std::is_error_code_enum<platform::WriteRefusal> : std::true_type {};
