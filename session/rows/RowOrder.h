#pragma once

// Rows are kept oldest first and shown newest first (the list's row 0 is the newest): the one
// place that turns a position in one order into the position in the other. The same arithmetic
// serves both ways, and a position out of range stays out of range.
[[nodiscard]] constexpr int flippedRow(int row, int count)
{
    return count - 1 - row;
}
