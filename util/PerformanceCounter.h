#pragma once

#include <cstdint>

// The platform's high-resolution counter: ticks per second and the current tick count.
// Windows: QueryPerformanceFrequency/Counter; elsewhere the monotonic clock in nanoseconds.
namespace performance_counter {
[[nodiscard]] std::int64_t frequency();
[[nodiscard]] std::int64_t count();
} // namespace performance_counter
