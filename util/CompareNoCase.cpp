/*
 * Compares two texts byte by byte after folding, stopping at the first difference, a shared NUL or
 * n bytes.
 */
#include "util/CompareNoCase.h"

namespace {
signed char foldAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return static_cast<signed char>(u >= 0x61 && u <= 0x7A ? u - 0x20 : u);
}
} // namespace

int compareNoCaseN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const signed char ca = foldAscii(a[i]);
        const signed char cb = foldAscii(b[i]);
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
        // ca equals cb here, so one test covers both texts.
        if (ca == 0)
            return 0; // both texts end here
    }
    return 0;
}
