#include "app/view/RowWrap.h"

#include "app/view/GlyphWidths.h"
#include "app/view/Utf8.h"

void RowWrap::reset(qreal lineWidthLimit, qreal firstLineWidth)
{
    width = lineWidthLimit;
    firstWidth = firstLineWidth < 0 ? lineWidthLimit : firstLineWidth;
    starts = {0};
    starts.squeeze();
    taken = 0;
    lineWidth = 0;
    breakAt = -1;
    widthAtBreak = 0;
}

void RowWrap::extend(const QByteArray& text, const GlyphWidths& glyphs)
{
    // The line being filled is kept in locals: the compiler cannot keep members in registers
    // across the appends to `starts`, and this loop runs over every byte that arrives.
    const char* begin = text.constData();
    const char* end = begin + text.size();
    qreal limit = starts.size() == 1 ? firstWidth : width;
    qreal filled = lineWidth;
    int breakPos = breakAt;
    qreal filledAtBreak = widthAtBreak;
    int lineStart = starts.last();
    int pos = taken;
    while (pos < text.size()) {
        const char* p = begin + pos;
        if (*p == '\n') {
            ++pos;
            starts.append(pos);
            limit = width;
            lineStart = pos;
            filled = 0;
            breakPos = -1;
            continue;
        }
        const Utf8Char c = decodeUtf8(p, end);
        const qreal advance = glyphs.advance(c.code, filled);
        if (c.code == U' ' || c.code == U'\t') {
            // A blank never pushes the line over; the line may break after it.
            filled += advance;
            breakPos = pos + c.length;
            filledAtBreak = filled;
            pos += c.length;
            continue;
        }
        if (filled + advance > limit && pos > lineStart) {
            if (breakPos > lineStart) {
                lineStart = breakPos; // the word moves down whole
                filled -= filledAtBreak;
            } else {
                lineStart = pos; // a word wider than the line: break anywhere
                filled = 0;
            }
            starts.append(lineStart);
            limit = width;
            breakPos = -1;
            if (filled + advance > limit && pos > lineStart) {
                lineStart = pos; // the moved part and this character do not fit either
                starts.append(lineStart);
                filled = 0;
            }
        }
        filled += advance;
        pos += c.length;
    }
    taken = pos;
    lineWidth = filled;
    breakAt = breakPos;
    widthAtBreak = filledAtBreak;
}

qreal RowWrap::xOf(const QByteArray& text, int lineStart, int offset, const GlyphWidths& glyphs)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    qreal x = 0;
    int pos = lineStart;
    while (pos < offset && pos < text.size()) {
        const Utf8Char c = decodeUtf8(begin + pos, end);
        x += glyphs.advance(c.code, x);
        pos += c.length;
    }
    return x;
}

int RowWrap::offsetAt(const QByteArray& text, int lineStart, int lineEnd, qreal x, const GlyphWidths& glyphs)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    qreal left = 0;
    int pos = lineStart;
    while (pos < lineEnd) {
        const Utf8Char c = decodeUtf8(begin + pos, end);
        const qreal advance = glyphs.advance(c.code, left);
        if (x < left + advance / 2)
            return pos;
        left += advance;
        pos += c.length;
    }
    return lineEnd;
}
