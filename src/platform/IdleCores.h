#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// How many cores besides the caller's own are idle: measured from the
// probe's start to the question, so that a busy machine's cores are not
// counted merely for being there. Never more than the machine has, less one.
class IdleCoreProbe {
public:
    IdleCoreProbe();
    int IdleCores() const;

private:
    // Linux: the runnable count at the start; Windows: the system's idle and
    // busy times at the start.
    std::uint64_t startIdle_ = 0;
    std::uint64_t startTotal_ = 0;
    int startRunnable_ = 0;
};

// The runnable count in the text of /proc/loadavg ("0.52 0.58 0.59 3/467
// 12345": 3, the reader included); none for a text of another form.
std::optional<int> RunnableInLoadAverage(std::string_view text);

} // namespace platform
