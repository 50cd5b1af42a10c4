/*
 * Supplies ticks from the monotonic clock, which setting the system time does not move.
 */
#include "util/PerformanceCounter.h"

#include <time.h>

namespace performance_counter {

std::int64_t frequency()
{
    return 1000000000; // nanoseconds
}

std::int64_t count()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace performance_counter
