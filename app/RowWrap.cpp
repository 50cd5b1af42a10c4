/*
 * Breaks UTF-8 text into display lines no wider than a limit and records the byte offset at which
 * each line starts. The state after the last character is kept, so appended text is wrapped
 * without measuring the earlier text again. Two further functions convert between a byte offset in
 * a line and an x position, using the same glyph advances as the wrapping.
 */
#include "app/RowWrap.h"

#include "app/GlyphWidths.h"
#include "app/Utf8.h"

void RowWrap::reset(qreal lineWidthLimit)
{
    width = lineWidthLimit;
    // Even empty text has one line, so starts.last() is valid from here on.
    starts = {0};
    starts.squeeze();
    taken = 0;
    lineWidth = 0;
    breakAt = -1;
    widthAtBreak = 0;
}

void RowWrap::extend(const QByteArray& text, const GlyphWidths& glyphs)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // Resumes where the last call stopped; the text must still begin with the bytes already taken,
    // or reset() has to come first.
    int pos = taken;
    while (pos < text.size()) {
        const char* p = begin + pos;
        if (*p == '\n') {
            ++pos;
            starts.append(pos);
            lineWidth = 0;
            breakAt = -1;
            continue;
        }
        const Utf8Char c = decodeUtf8(p, end);
        const qreal advance = glyphs.advance(c.code, lineWidth);
        if (c.code == U' ' || c.code == U'\t') {
            // A blank never pushes the line over; the line may break after it.
            lineWidth += advance;
            breakAt = pos + c.length;
            widthAtBreak = lineWidth;
            pos += c.length;
            continue;
        }
        // The second test keeps at least one character on each line, even when the limit is
        // narrower than that character.
        if (lineWidth + advance > width && pos > starts.last()) {
            // With a limit of 4 and advances of 1, "ab cd" overflows at 'd'. The break after the
            // blank is at offset 3 with width 3, so the starts become 0 and 3, and 'c' carries its
            // width of 1 to the new line.
            if (breakAt > starts.last()) {
                starts.append(breakAt); // the word moves down whole
                lineWidth -= widthAtBreak;
            } else {
                starts.append(pos); // a word wider than the line: break anywhere
                lineWidth = 0;
            }
            breakAt = -1;
            if (lineWidth + advance > width && pos > starts.last()) {
                starts.append(pos); // the moved part and this character do not fit either
                lineWidth = 0;
            }
        }
        lineWidth += advance;
        pos += c.length;
    }
    taken = pos;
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
        // The nearer edge wins: on a first character 10 wide, x = 4 gives the offset before it and
        // x = 5 the one after it.
        if (x < left + advance / 2)
            return pos;
        left += advance;
        pos += c.length;
    }
    return lineEnd;
}
