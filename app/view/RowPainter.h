#pragma once

#include "session/text/TextStyle.h"

#include <QColor>
#include <QRectF>
#include <QVector>

class GlyphWidths;
class QByteArray;
class QPainter;
class RowFind;
class RowLayout;
class RowSource;
class StyledText;
class TextSelection;

// Draws the rows of a layout that are in view: each row's background, the find's matches, the
// selection, the text in its styles, the time stamp with its marks, and the current row's frame.
// It clears what it paints first: a repaint over the picture before gives what a fresh paint
// would (the view is opaque, nothing below shows through).
class RowPainter
{
public:
    // A stretch of one shown line in one style.
    struct StyledSpan {
        int from = 0;
        int to = 0;
        TextStyle style;
    };

    // What a frame shows besides the rows themselves.
    struct Frame {
        QSizeF size;            // the view's
        qreal scrollY = 0;      // the content y at the view's top
        qreal topInset = 0;     // the empty space above the rows when they are few
        int current = -1;       // the row framed as current (oldest first); -1: none
        int highlightWidth = 2; // the frame's width
        QColor background;      // the view's own colour, under and between the rows
    };

    RowPainter(const RowLayout& rows, const RowFind& matches, const TextSelection& selected)
        : layout(rows), find(matches), selection(selected)
    {
    }

    // Paints `area` of the view (its own coordinates): every pixel of it, whatever was there.
    void paint(QPainter& painter, const Frame& frame, const QRectF& area) const;

    // The stretches of bytes [start, end) of a text styled by `styled` in one style each (one
    // stretch in the default style when `styled` is null).
    [[nodiscard]] static QVector<StyledSpan> styledSpans(const StyledText* styled, int start, int end);

private:
    // One shown line as it is drawn: bytes [start, end) of a row's text, at `origin` (the left
    // end of its text, the top of the line) in the view.
    struct Line {
        int row = 0;
        int start = 0;
        int end = 0;
        QPointF origin;
        const QByteArray& bytes;
        const GlyphWidths& glyphs;
    };

    void paintBackground(QPainter& painter, int row, const QRectF& background) const;
    void paintStyledBackgrounds(QPainter& painter, const Line& line) const;
    void paintMatches(QPainter& painter, const Line& line) const;
    void paintSelection(QPainter& painter, const Line& line) const;
    void paintText(QPainter& painter, const Line& line) const;
    // Fills bytes [from, to) of `line` (clipped to the line) with `color`.
    void fillSpan(QPainter& painter, const Line& line, int from, int to, const QColor& color) const;
    // The time stamp, top right beside the first line, with the marks of a command sent to
    // several boxes or a transfer.
    void paintStamp(QPainter& painter, int row, qreal rowTop, const QRectF& background) const;
    // A command typed once for several boxes: a stripe in the row's left margin and "⇉" left of
    // its time stamp (`timeDrawn`).
    void paintSentToSeveralMark(QPainter& painter, const QRectF& background, const QRectF& timeDrawn) const;
    // A transfer's row: a blue stripe on its left edge, "⇅" left of its time stamp, and while it
    // runs, a bar along its bottom edge that fills as the bytes go.
    void paintTransferMarks(QPainter& painter, const QRectF& background, const QRectF& timeDrawn, int row) const;
    void paintCurrentFrame(QPainter& painter, const Frame& frame, qreal rowTop, qreal height) const;

    const RowLayout& layout;
    const RowFind& find;
    const TextSelection& selection;
};
