#pragma once

#include <cstdint>

// Milliseconds since the first call in this process, rounded to the nearest millisecond:
// ((count - first) * 1000 + frequency / 2) / frequency. Thread-safe; callers that keep
// 32 bits truncate the value.
[[nodiscard]] std::int64_t elapsedMs();

// The same rounding for an explicit tick difference; exposed for tests.
[[nodiscard]] std::int64_t ticksToRoundedMs(std::int64_t ticks, std::int64_t frequency);
