/*
 * Appends bytes while recording where each line starts, so that finding an offset's line is a
 * binary search.
 */
#include "session/text/ResultText.h"

#include <algorithm>
#include <cstring>

void ResultText::appendUtf8(const QByteArray& piece)
{
    const int base = data.size();
    data.append(piece);
    const char* begin = piece.constData();
    const char* end = begin + piece.size();
    for (const char* p = begin; p < end;) {
        const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!found)
            break;
        const char* lineBreak = static_cast<const char*>(found);
        // Appending "ab\ncd" to 4 bytes records 4 + 2 + 1 = 7.
        starts.append(base + static_cast<int>(lineBreak - begin) + 1);
        p = lineBreak + 1;
    }
}

void ResultText::clear()
{
    data.clear();
    starts = {0};
}

int ResultText::lineAt(int offset) const
{
    // The last line whose start is at or before the offset.
    const auto it = std::upper_bound(starts.cbegin(), starts.cend(), offset);
    return std::max(0, static_cast<int>(it - starts.cbegin()) - 1);
}

QString ResultText::text(int from, int to) const
{
    from = std::clamp(from, 0, data.size());
    // Clamped against the corrected `from`, so a reversed range is empty.
    to = std::clamp(to, from, data.size());
    return QString::fromUtf8(data.constData() + from, to - from);
}
