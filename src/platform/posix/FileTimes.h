#pragma once

#include "FileMoments.h"

#include <sys/stat.h>
#include <time.h>

namespace platform {

// A file's access and modification moments as the *at and f* calls take
// them; an unset moment is now.
struct FileTimes {
    timespec t[2];
    explicit FileTimes(const FileMoments& m) : t{Of(m.access), Of(m.modification)} {}

private:
    static timespec Of(const FileMoment& moment) {
        if (!moment.set)
            return {0, UTIME_NOW};
        timespec at{};
        at.tv_sec = static_cast<time_t>(moment.seconds);
        at.tv_nsec = moment.nanoseconds;
        return at;
    }
};

} // namespace platform
