#include "ProcessEnvironment.h"

#include "Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {
namespace {

// Where the environment the process started with lies in its memory: the
// fields env_start and env_end of /proc/self/stat (50 and 51, counted after
// the name in parentheses, which may itself hold blanks).
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> InitialEnvironmentBlock() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    std::uintptr_t start = 0, end = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 50)
            start = std::strtoull(field.c_str(), nullptr, 10);
        if (number == 51)
            end = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (start == 0 || end <= start)
        return std::nullopt;
    return std::pair{start, end};
}

} // namespace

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

std::optional<std::u16string> TakeEnvironmentVariable(std::u16string_view name) {
    const std::string key = ToUtf8(name);
    char* value = std::getenv(key.c_str());
    if (!value)
        return std::nullopt;
    const std::size_t size = std::strlen(value);
    std::optional<std::u16string> taken = FromUtf8(std::string_view(value, size));
    ::unsetenv(key.c_str());
    // A copy made by setenv lives elsewhere and is left to the allocator.
    const auto block = InitialEnvironmentBlock();
    const auto at = reinterpret_cast<std::uintptr_t>(value);
    if (block && at >= block->first && at + size < block->second)
        std::memset(value, 0, size);
    return taken;
}

} // namespace platform
