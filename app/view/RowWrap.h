#pragma once

#include <QByteArray>
#include <QVector>

class GlyphWidths;

// Breaks a row's UTF-8 text into the lines it shows at a given width, incrementally: text
// appended later continues where the last call stopped, so a growing row costs in proportion
// to each piece. A line breaks after the last blank that fits; a word wider than the line
// breaks anywhere. Each shown line is recorded by the byte offset where it starts.
class RowWrap
{
public:
    // Starts over for lines `width` wide; the first line `firstLineWidth` wide when that is
    // given (room left beside the row's time stamp).
    void reset(qreal width, qreal firstLineWidth = -1);
    // Takes the bytes of `text` not taken yet (the text only ever grows between resets).
    void extend(const QByteArray& text, const GlyphWidths& glyphs);

    [[nodiscard]] int takenBytes() const { return taken; }
    // Byte offsets where shown lines start; the first is 0.
    [[nodiscard]] const QVector<int>& lineStarts() const { return starts; }

    // The x of byte `offset` on the shown line that starts at `lineStart`.
    [[nodiscard]] static qreal xOf(const QByteArray& text, int lineStart, int offset, const GlyphWidths& glyphs);
    // The byte offset on the shown line [lineStart, lineEnd) nearest to `x` (a character is
    // taken when `x` passes its middle).
    [[nodiscard]] static int offsetAt(const QByteArray& text, int lineStart, int lineEnd, qreal x,
                                      const GlyphWidths& glyphs);

private:
    qreal width = 0;
    qreal firstWidth = 0;
    QVector<int> starts{0};
    int taken = 0;
    // The line being filled: its width so far, and the last place it may break (after a blank).
    qreal lineWidth = 0;
    int breakAt = -1;
    qreal widthAtBreak = 0;
};
