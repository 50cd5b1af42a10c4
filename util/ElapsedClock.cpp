#include "util/ElapsedClock.h"

#include "util/PerformanceCounter.h"

namespace {
struct ClockOrigin {
    std::int64_t frequency = performance_counter::frequency();
    std::int64_t start = performance_counter::count();
};
} // namespace

std::int64_t ticksToRoundedMs(std::int64_t ticks, std::int64_t frequency)
{
    // Split into whole seconds and remainder: the same value as (ticks * 1000 + f / 2) / f,
    // without the product overflowing after ~106 days of a nanosecond counter.
    const std::int64_t seconds = ticks / frequency;
    const std::int64_t rest = ticks % frequency;
    return seconds * 1000 + (rest * 1000 + frequency / 2) / frequency;
}

std::int64_t elapsedMs()
{
    static const ClockOrigin origin; // thread-safe one-time initialisation
    return ticksToRoundedMs(performance_counter::count() - origin.start, origin.frequency);
}
