#pragma once

#include <cstdint>

namespace platform {

// A moment of a file's life; unset means the moment it is written.
struct FileMoment {
    bool set = false;
    std::int64_t seconds = 0; // since 1970-01-01 UTC
    long nanoseconds = 0;
};

struct FileMoments {
    FileMoment access, modification;
};

} // namespace platform
