/*
 * Pulls the runnable count out of load-average text by skipping three space-ended fields and
 * parsing the number before the slash.
 */
#include "IdleCores.h"

#include <charconv>

namespace platform {

std::optional<int> RunnableInLoadAverage(std::string_view text) {
    // Three averages, then "runnable/total".
    for (int field = 0; field < 3; ++field) {
        const std::size_t space = text.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(space + 1);
    }
    int runnable = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, runnable);
    // A slash must follow the digits, so "2/345" gives 2 while "2" gives nullopt.
    if (error != std::errc() || end == last || *end != '/' || runnable < 0)
        return std::nullopt;
    return runnable;
}

} // namespace platform
