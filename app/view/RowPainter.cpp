/*
 * Draws from the frame down to rows, then shown lines, then stretches of one style. paint clears
 * the area, asks the layout which rows and lines fall in the frame, and hands each line to the
 * helpers as a Line: a byte range, an origin in the view, and references to the text and its glyph
 * widths. Layers go on from back to front, so the order of the calls decides what covers what.
 * Layout, find and selection are only read here, so the layout must match the source's text before
 * painting. The helpers leave their font, pen and brush set in the QPainter.
 */
#include "app/view/RowPainter.h"

#include "app/view/GlyphWidths.h"
#include "app/view/RowFind.h"
#include "app/view/RowLayout.h"
#include "app/view/RowSource.h"
#include "app/view/TerminalPalette.h"
#include "app/view/TextSelection.h"
#include "app/view/Utf8.h"
#include "session/text/ResultText.h"
#include "session/text/StyledText.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace {
const QColor kResultBackground(0xff, 0xff, 0xff, 0xa0);
const QColor kHighlightBorder(QStringLiteral("skyblue"));
// The alpha lets a match's colour, painted just before the selection, show through it.
const QColor kSelection(0x99, 0xc9, 0xff, 0xb0);
const QColor kMatch(0xff, 0xeb, 0x3b, 0xc0);
const QColor kCurrentMatch(0xff, 0x98, 0x00);
const QColor kTimeColor(QStringLiteral("blue"));
const QColor kDebugLogTime(QStringLiteral("gray"));
const QColor kSentToSeveral(0xe6, 0x51, 0x00); // the orange of the command line's send-to-several label
const QString kSentToSeveralMark = QStringLiteral("\u21c9"); // ⇉
const QColor kTransferBackground(0xe3, 0xf2, 0xfd, 0xe0);
const QColor kTransfer(0x15, 0x65, 0xc0);
const QColor kTransferTrack(0xbb, 0xde, 0xfb);
const QString kTransferMark = QStringLiteral("\u21c5"); // ⇅
// Added to byte offsets in paintText, which works because digits and colons take one byte each in
// UTF-8.
constexpr int kDebugLogTimeChars = 8; // "hh:mm:ss"
} // namespace

void RowPainter::paint(QPainter& painter, const Frame& frame, const QRectF& area) const
{
    // The picture is kept between frames and repainted over: what is repainted is cleared
    // first, else glyphs drawn again over themselves come out darker at their antialiased edges
    // (as do the half-transparent backgrounds), and what moved leaves a trace.
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, frame.background);
    // The rows need the former mode back: under Source their half-transparent fills would replace
    // the background instead of blending with it.
    painter.setCompositionMode(mode);

    const RowSource& rows = layout.rowSource();
    // Comes after the clear, so a view left without rows still loses its old picture.
    if (layout.rowCount() == 0 || frame.size.width() <= 0 || frame.size.height() <= 0)
        return;
    const qreal viewBottom = frame.scrollY + frame.size.height();
    const qreal inset = layout.metrics().rowInset;
    const qreal textX = layout.textLeft();
    // rowAt gives -1 outside the rows, which becomes row 0 here; the loop then ends at the first
    // row whose top lies at or below the view's bottom.
    const int first = std::max(0, layout.rowAt(std::max<qreal>(0, frame.scrollY)));
    for (int row = first; row < layout.rowCount() && layout.top(row) < viewBottom; ++row) {
        const qreal height = layout.height(row);
        if (height <= 0)
            continue; // shows nothing
        // From content y to view y: a row top at 500 with scrollY 480 and no topInset lands at 20.
        const qreal rowTop = layout.top(row) - frame.scrollY + frame.topInset;
        const QRectF background(inset, rowTop + inset, frame.size.width() - 2 * inset, height - 2 * inset);
        paintBackground(painter, row, background);

        const QByteArray& bytes = rows.text(row).bytes();
        const GlyphWidths& glyphs = layout.glyphs(row);
        const qreal lineHeight = glyphs.lineHeight();
        const qreal firstLineTop = layout.textTop(row) - frame.scrollY + frame.topInset;
        const int firstLine = std::max(0, static_cast<int>((0 - firstLineTop) / lineHeight));
        const int endLine = std::min(layout.shownLineCount(row),
                                     static_cast<int>((frame.size.height() - firstLineTop) / lineHeight) + 1);
        for (int shownLine = firstLine; shownLine < endLine; ++shownLine) {
            const int wrapLine = layout.wrapLineOf(row, shownLine);
            const Line line{row, layout.lineStart(row, wrapLine), layout.lineEnd(row, wrapLine),
                            QPointF(textX, firstLineTop + shownLine * lineHeight), bytes, glyphs};
            // Back to front: the text comes last so that no fill covers it.
            paintStyledBackgrounds(painter, line);
            paintMatches(painter, line);
            paintSelection(painter, line);
            paintText(painter, line);
        }
        paintStamp(painter, row, rowTop, background);
        if (row == frame.current)
            paintCurrentFrame(painter, frame, rowTop, height);
    }
}

// A run reaches to the start of the next one, and the last to the end of the text, so the range is
// cut at the run starts inside it. With runs starting at 0, 5 and 9, bytes 3 to 12 become 3-5, 5-9
// and 9-12. The stretches join without gaps and in order, which paintText relies on. An empty
// range gives no stretch, except without `styled`, where it gives one empty stretch.
QVector<RowPainter::StyledSpan> RowPainter::styledSpans(const StyledText* styled, int start, int end)
{
    if (!styled)
        return {{start, end, TextStyle()}};
    const QVector<StyledText::Run>& runs = styled->runs();
    QVector<StyledSpan> spans;
    int index = styled->runAt(start);
    int from = start;
    while (from < end) {
        const int next = index + 1 < runs.size() ? std::min(end, runs[index + 1].start) : end;
        // An index of -1 stands for text before the first run, which gets the default style. Runs
        // that add no bytes are passed over.
        if (next > from)
            spans.append({from, next, index >= 0 ? runs[index].style : TextStyle()});
        from = std::max(from, next);
        ++index;
    }
    return spans;
}

// A command row gets no fill of its own, so the frame's background shows behind it.
void RowPainter::paintBackground(QPainter& painter, int row, const QRectF& background) const
{
    const RowSource::Kind kind = layout.rowSource().kind(row);
    if (kind == RowSource::Kind::Transfer)
        painter.fillRect(background, kTransferBackground);
    else if (kind != RowSource::Kind::Command)
        painter.fillRect(background, kResultBackground);
}

// Clipping here lets callers pass ranges that run beyond the line, such as a match that spans two
// wrapped lines or a selection without an upper end. Both edges are measured from the line's
// start, as the text is.
void RowPainter::fillSpan(QPainter& painter, const Line& line, int from, int to, const QColor& color) const
{
    from = std::max(from, line.start);
    to = std::min(to, line.end);
    if (from >= to)
        return;
    const qreal x1 = RowWrap::xOf(line.bytes, line.start, from, line.glyphs);
    const qreal x2 = RowWrap::xOf(line.bytes, line.start, to, line.glyphs);
    painter.fillRect(QRectF(line.origin.x() + x1, line.origin.y(), x2 - x1, line.glyphs.lineHeight()), color);
}

void RowPainter::paintStyledBackgrounds(QPainter& painter, const Line& line) const
{
    const StyledText* styled = layout.rowSource().styled(line.row);
    if (!styled)
        return;
    for (const StyledSpan& span : styledSpans(styled, line.start, line.end)) {
        const QColor color = TerminalPalette::background(span.style);
        // An invalid colour means the style has no background, so the row's own stays visible.
        if (color.isValid())
            fillSpan(painter, line, span.from, span.to, color);
    }
}

void RowPainter::paintMatches(QPainter& painter, const Line& line) const
{
    // Every match of the find, the current one stronger.
    if (find.isEmpty())
        return;
    const QVector<TextMatcher::Match>& matches = find.matches(line.row);
    // Finds the first match that ends after the line's start, which needs matches in rising order
    // without overlap. A match over bytes 4 to 10 is skipped for a line starting at 10 but kept
    // for one starting at 8, where fillSpan draws the rest of it.
    auto it = std::lower_bound(matches.cbegin(), matches.cend(), line.start,
                               [](const TextMatcher::Match& m, int at) { return m.start + m.length <= at; });
    for (; it != matches.cend() && it->start < line.end; ++it)
        fillSpan(painter, line, it->start, it->start + it->length, find.isCurrent(line.row, *it) ? kCurrentMatch : kMatch);
}

void RowPainter::paintSelection(QPainter& painter, const Line& line) const
{
    if (!selection.hasText())
        return;
    const TextPosition from = selection.from();
    const TextPosition to = selection.to();
    if (line.row < from.row || line.row > to.row)
        return;
    // Only the first and last selected rows have a bound of their own. For a selection from row 2,
    // offset 5 to row 4, offset 3, row 2 is filled from 5 on, row 3 whole and row 4 up to 3.
    const int start = line.row == from.row ? from.offset : 0;
    const int end = line.row == to.row ? to.offset : std::numeric_limits<int>::max();
    fillSpan(painter, line, start, end, kSelection);
    // A selected line break shows as a sliver after the line.
    if (start <= line.end && end > line.end && line.end < line.bytes.size()) {
        const qreal x = RowWrap::xOf(line.bytes, line.start, line.end, line.glyphs);
        const qreal height = line.glyphs.lineHeight();
        painter.fillRect(QRectF(line.origin.x() + x, line.origin.y(), height / 3, height), kSelection);
    }
}

void RowPainter::paintText(QPainter& painter, const Line& line) const
{
    // What each character shows, one string per stretch of one style: a plain line is one.
    const GlyphWidths& glyphs = line.glyphs;
    const qreal baseline = line.origin.y() + glyphs.ascent();
    // A debug-log entry's time stamp is gray.
    const bool entryStart = layout.rowSource().kind(line.row) == RowSource::Kind::DebugLog
                            && (line.start == 0 || line.bytes[line.start - 1] == '\n');
    QVector<StyledSpan> spans = styledSpans(layout.rowSource().styled(line.row), line.start, line.end);
    if (entryStart) {
        // The entry's own style runs are replaced by two default stretches, stamp and rest. In a
        // line shorter than the stamp the second is empty and draws nothing.
        const int timeEnd = std::min(line.end, line.start + kDebugLogTimeChars);
        spans = {{line.start, timeEnd, TextStyle()}, {timeEnd, line.end, TextStyle()}};
    }
    qreal x = 0;
    // `p` and `x` run on through all stretches and are not reset, so each stretch starts where the
    // one before it ended.
    const char* p = line.bytes.constData() + line.start;
    QFont font = glyphs.font();
    painter.setFont(font);
    for (int i = 0; i < spans.size(); ++i) {
        const StyledSpan& span = spans[i];
        QString shown;
        shown.reserve(span.to - span.from);
        const qreal left = x;
        const char* stop = line.bytes.constData() + span.to;
        while (p < stop) {
            const Utf8Char c = decodeUtf8(p, stop);
            // Both calls need the x where the character starts, so x moves only after the
            // character is appended.
            glyphs.appendShown(shown, c.code, x);
            x += glyphs.advance(c.code, x);
            p += c.length;
        }
        // Compared with the font as last set, not with the plain one, so a plain stretch after a
        // bold one turns bold off again.
        if (font.bold() != span.style.bold || font.underline() != span.style.underline) {
            font.setBold(span.style.bold);
            font.setUnderline(span.style.underline);
            painter.setFont(font);
        }
        painter.setPen(entryStart && i == 0 ? kDebugLogTime : TerminalPalette::foreground(span.style));
        painter.drawText(QPointF(line.origin.x() + left, baseline), shown);
    }
}

void RowPainter::paintStamp(QPainter& painter, int row, qreal rowTop, const QRectF& background) const
{
    const RowSource& rows = layout.rowSource();
    const QString time = rows.time(row);
    // A row without a stamp, or whose stamp does not show, gets no marks either, so a transfer's
    // stripe and bar also depend on this test.
    if (time.isNull() || !layout.stampShown(row))
        return;
    painter.setFont(layout.metrics().timeFont);
    painter.setPen(kTimeColor);
    const QRectF timeDrawn = layout.timeRect(row, rowTop);
    // Drawn before the marks, since they change the painter's font and pen.
    painter.drawText(timeDrawn, Qt::AlignRight | Qt::AlignTop, time);
    if (rows.sentToSeveral(row))
        paintSentToSeveralMark(painter, background, timeDrawn);
    if (rows.kind(row) == RowSource::Kind::Transfer)
        paintTransferMarks(painter, background, timeDrawn, row);
}

void RowPainter::paintSentToSeveralMark(QPainter& painter, const QRectF& background, const QRectF& timeDrawn) const
{
    const RowLayout::Metrics& sizes = layout.metrics();
    painter.fillRect(QRectF(background.left(), background.top(), std::max(2, sizes.textMargin / 3), background.height()),
                     kSentToSeveral);
    painter.setFont(layout.markFont());
    painter.setPen(kSentToSeveral);
    // Ends two row insets left of the time: with an inset of 2, right alignment leaves a gap of 4
    // between mark and time.
    const QRectF markArea(background.left(), timeDrawn.top(), timeDrawn.left() - background.left() - sizes.rowInset * 2,
                          timeDrawn.height());
    painter.drawText(markArea, Qt::AlignRight | Qt::AlignVCenter, kSentToSeveralMark);
}

void RowPainter::paintTransferMarks(QPainter& painter, const QRectF& background, const QRectF& timeDrawn, int row) const
{
    const RowLayout::Metrics& sizes = layout.metrics();
    // A third of the text margin keeps the stripe clear of the text: a margin of 10 gives 3. The
    // minimum of 2 keeps it visible when the margin is small.
    const qreal stripe = std::max(2, sizes.textMargin / 3);
    painter.fillRect(QRectF(background.left(), background.top(), stripe, background.height()), kTransfer);
    painter.setFont(layout.markFont());
    painter.setPen(kTransfer);
    const QRectF markArea(background.left(), timeDrawn.top(), timeDrawn.left() - background.left() - sizes.rowInset * 2,
                          timeDrawn.height());
    painter.drawText(markArea, Qt::AlignRight | Qt::AlignVCenter, kTransferMark);
    const double progress = layout.rowSource().transferProgress(row);
    // The stripe and mark are already drawn, so a transfer that is not running keeps them and
    // loses only the bar.
    if (progress < 0)
        return;
    // Starts right of the stripe, so the two do not overlap. At progress 0 the track shows empty;
    // at 0.25 a track 300 wide is filled for 75, and values above 1 are capped at the full width.
    const QRectF track(background.left() + stripe, background.bottom() - stripe, background.width() - stripe, stripe);
    painter.fillRect(track, kTransferTrack);
    if (progress > 0)
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * std::min(1.0, progress), track.height()),
                         kTransfer);
}

void RowPainter::paintCurrentFrame(QPainter& painter, const Frame& frame, qreal rowTop, qreal height) const
{
    QPen pen(kHighlightBorder);
    pen.setWidthF(frame.highlightWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen stroke is centred on its path, so the rectangle is drawn in by half the pen's width.
    // For a row 40 high and a pen of 2 the path runs from 1 to 39, and the stroke covers exactly 0
    // to 40 without reaching into neighbouring rows.
    const qreal half = frame.highlightWidth / 2.0;
    painter.drawRect(QRectF(half, rowTop + half, frame.size.width() - frame.highlightWidth, height - frame.highlightWidth));
}
