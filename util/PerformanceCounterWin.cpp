/*
 * Wraps the Windows performance counter; a difference of two count() values divided by frequency()
 * gives seconds.
 */
#include "util/PerformanceCounter.h"

#include <windows.h>

namespace performance_counter {

std::int64_t frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

std::int64_t count()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

} // namespace performance_counter
