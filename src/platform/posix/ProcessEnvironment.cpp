#include "ProcessEnvironment.h"

#include "Utf8.h"

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void SetProcessPath(std::u16string_view value) {
    ::setenv("PATH", ToUtf8(value).c_str(), 1);
}

void PinLocalTimeZone() {
    // The same zone the library would read when TZ is unset; set, TZ is
    // taken as read once.
    ::setenv("TZ", ":/etc/localtime", 0);
}

void ShareOneHeap() {
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

std::u16string ProcessPath() {
    const char* value = std::getenv("PATH");
    return value ? FromUtf8(value) : std::u16string{};
}

} // namespace platform
