#include "ProcessEnvironment.h"

#include "Utf8.h"

#include <cstdlib>

namespace platform {

void SetProcessPath(std::u16string_view value) {
    ::setenv("PATH", ToUtf8(value).c_str(), 1);
}

std::u16string ProcessPath() {
    const char* value = std::getenv("PATH");
    return value ? FromUtf8(value) : std::u16string{};
}

} // namespace platform
