/*
 * Turns each row's text into wrapped lines, a height and a place in the list, then answers where
 * rows, lines and offsets lie. The tops have one entry more than there are rows: each row's top,
 * then the total height. A changed row goes through markDirty, layOutRow and updateTops in that
 * order; until the last, lookups by y use the old places. Wrap lines number the whole wrapped
 * text, shown lines only what the source lets through, and wrapLineOf and shownLineOf convert
 * between the two.
 */
#include "app/view/RowLayout.h"

#include "app/view/RowSource.h"
#include "session/text/ResultText.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {
// A stamp's mark (⇉ or ⇅) takes the room of this one.
const QString kMarkMeasure = QStringLiteral("\u21c5");
} // namespace

// Keeps the rows and their wrapping and only takes the shown lines again, so the new source must
// have the same rows with the same texts.
void RowLayout::setSource(const RowSource& shown)
{
    source = &shown;
    reshowAll();
}

// Only stores the sizes: rows stay wrapped to the old widths until restartRow and layOutRow run on
// them.
void RowLayout::setMetrics(const Metrics& metrics)
{
    sizes = metrics;
    metricsChanged = true;
}

void RowLayout::beginFullLayout()
{
    laidOutWidth = textWidth();
    metricsChanged = false;
}

void RowLayout::clear()
{
    rows.clear();
    // The single 0 keeps tops.last() valid while there are no rows.
    tops = {0};
    topsValidUpTo = 0;
}

void RowLayout::syncRows()
{
    const int before = rows.size();
    for (int row = before; row < source->rowCount(); ++row) {
        rows.append(Row());
        // A new row has no height yet, so its end is put where it starts until updateTops runs.
        tops.append(tops.last());
    }
    for (int row = before; row < rows.size(); ++row)
        restartRow(row);
    topsValidUpTo = std::min(topsValidUpTo, before);
}

void RowLayout::restartRow(int row)
{
    Row& r = rows[row];
    // The first line's width is settled here from the row's present time stamp; a stamp that
    // changes later needs another restart.
    r.wrap.reset(wrapWidth(), firstLineWidth(row));
    r.shown.clear();
    r.settledEntries = 0;
    r.settledShown = 0;
}

void RowLayout::markDirty(int row)
{
    rows[row].dirty = true;
    // The row's own top still holds, as only the tops after it depend on its height.
    topsValidUpTo = std::min(topsValidUpTo, row);
}

// Wraps only the bytes added since the last call. It does not lower topsValidUpTo, so without
// markDirty a new height would not reach the tops. A replacement at least as long as the old text
// goes unnoticed here and needs restartRow first.
void RowLayout::layOutRow(int row)
{
    Row& r = rows[row];
    const ResultText& text = source->text(row);
    if (r.wrap.takenBytes() > text.byteSize())
        restartRow(row); // the text got shorter: it was replaced
    r.wrap.extend(text.bytes(), glyphs(row));
    takeShownLines(row);
    r.height = rowHeight(row);
    r.dirty = false;
}

void RowLayout::reshowRow(int row)
{
    takeShownLines(row);
    rows[row].height = rowHeight(row);
    topsValidUpTo = std::min(topsValidUpTo, row);
}

void RowLayout::reshowAll()
{
    for (int row = 0; row < rows.size(); ++row) {
        Row& r = rows[row];
        r.settledEntries = 0;
        r.settledShown = 0;
        takeShownLines(row);
        r.height = rowHeight(row);
    }
    topsValidUpTo = 0;
    updateTops();
}

// Rebuilds the list of wrap lines to show from the source's list of text lines; a null list means
// that every line shows. The source's list must be in rising order, because shownLineOf does a
// binary search in the result.
void RowLayout::takeShownLines(int row)
{
    Row& r = rows[row];
    const QVector<int>* lines = source->shownTextLines(row);
    if (!lines) {
        r.listed = false;
        r.shown.clear();
        r.settledEntries = 0;
        r.settledShown = 0;
        return;
    }
    // The settled counts are of no use if the row was unlisted before or the list has become
    // shorter.
    if (!r.listed || r.settledEntries > lines->size()) {
        r.settledEntries = 0;
        r.settledShown = 0;
    }
    r.listed = true;
    // The wrapped lines of text lines that have ended stay as they are; those of the last line,
    // which may still grow (and wrap to more lines), are taken again.
    r.shown.resize(r.settledShown);
    const ResultText& text = source->text(row);
    const QVector<int>& starts = r.wrap.lineStarts();
    const int wrapped = wrapLineCount(row);
    const int openLine = text.lineCount() - 1;
    for (int i = r.settledEntries; i < lines->size(); ++i) {
        const int line = lines->at(i);
        const int end = text.lineEnd(line);
        // A text line starts a wrapped line; its other wrapped lines follow up to its end.
        int wrapLine = static_cast<int>(std::lower_bound(starts.cbegin(), starts.cbegin() + wrapped, text.lineStart(line))
                                        - starts.cbegin());
        // The comparison includes the end so that an empty text line, which ends where it starts,
        // still gets its wrap line.
        for (; wrapLine < wrapped && starts[wrapLine] <= end; ++wrapLine)
            r.shown.append(wrapLine);
        if (line < openLine) {
            r.settledEntries = i + 1;
            r.settledShown = r.shown.size();
        }
    }
}

// Sums heights from the first stale row on: heights 40, 0 and 60 give tops 0, 40, 40 and 100.
void RowLayout::updateTops()
{
    tops.resize(rows.size() + 1);
    for (int row = std::max(0, topsValidUpTo); row < rows.size(); ++row)
        tops[row + 1] = tops[row] + rows[row].height;
    topsValidUpTo = rows.size();
}

qreal RowLayout::rowHeight(int row) const
{
    const int lines = shownLineCount(row);
    // A row without shown lines gets no margins either, so it takes no room. Three lines of 20
    // with margin 10 and inset 2 make 84.
    return lines == 0 ? 0 : lines * glyphs(row).lineHeight() + 2 * sizes.textMargin + 2 * sizes.rowInset;
}

int RowLayout::rowAt(qreal y) const
{
    if (rows.isEmpty() || y < 0 || y >= tops.last())
        return -1;
    // Finds the last row whose top is not below y, which passes over rows of no height: with tops
    // 0, 40, 40 and 100, y = 40 gives row 2, not the empty row 1.
    const auto it = std::upper_bound(tops.cbegin(), tops.cbegin() + rows.size() + 1, y);
    return std::clamp(static_cast<int>(it - tops.cbegin()) - 1, 0, rows.size() - 1);
}

qreal RowLayout::textTop(int row) const
{
    return tops[row] + sizes.rowInset + sizes.textMargin;
}

qreal RowLayout::textWidth() const
{
    return sizes.width - 2 * sizes.rowInset - 2 * sizes.textMargin;
}

qreal RowLayout::wrapWidth() const
{
    // Never narrower than a few characters: a view not sized yet would break after each one.
    return std::max(textWidth(), 4 * sizes.resultGlyphs.lineHeight());
}

const GlyphWidths& RowLayout::glyphs(int row) const
{
    return source->kind(row) == RowSource::Kind::Command ? sizes.commandGlyphs : sizes.resultGlyphs;
}

int RowLayout::wrapLineCount(int row) const
{
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    const QByteArray& bytes = source->text(row).bytes();
    // A text that ends with a line break shows no empty line after it.
    if (starts.size() > 1 && starts.last() == bytes.size() && bytes.endsWith('\n'))
        return starts.size() - 1;
    return starts.size();
}

int RowLayout::shownLineCount(int row) const
{
    const Row& r = rows[row];
    return r.listed ? r.shown.size() : wrapLineCount(row);
}

int RowLayout::wrapLineOf(int row, int shownLine) const
{
    const Row& r = rows[row];
    return r.listed ? r.shown.value(shownLine, shownLine) : shownLine;
}

int RowLayout::shownLineOf(int row, int wrapLine) const
{
    const Row& r = rows[row];
    if (!r.listed)
        return wrapLine;
    const auto it = std::lower_bound(r.shown.cbegin(), r.shown.cend(), wrapLine);
    return std::max(0, std::min(static_cast<int>(it - r.shown.cbegin()), r.shown.size() - 1));
}

int RowLayout::shownLineAt(int row, int offset) const
{
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    const int wrapLine = std::max(0, static_cast<int>(std::upper_bound(starts.cbegin(), starts.cend(), offset)
                                                      - starts.cbegin()) - 1);
    return shownLineOf(row, wrapLine);
}

int RowLayout::lineEnd(int row, int line) const
{
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    const QByteArray& bytes = source->text(row).bytes();
    if (line + 1 >= starts.size())
        return std::min(rows[row].wrap.takenBytes(), bytes.size());
    const int next = starts[line + 1];
    return (next > 0 && bytes[next - 1] == '\n') ? next - 1 : next;
}

// Points outside the text still give a position, so a drag can run past it: above the rows the
// very start, below them the very end, and in a row's upper or lower margin that row's start or
// end.
TextPosition RowLayout::positionAt(qreal x, qreal y) const
{
    if (rows.isEmpty())
        return {};
    if (y < 0)
        return {0, 0};
    if (y >= tops.last())
        return {rows.size() - 1, source->text(rows.size() - 1).byteSize()};
    const int row = rowAt(y);
    const ResultText& text = source->text(row);
    const qreal inText = y - textTop(row);
    if (inText < 0)
        return {row, 0};
    const int shownLine = static_cast<int>(inText / glyphs(row).lineHeight());
    if (shownLine >= shownLineCount(row))
        return {row, text.byteSize()};
    const int line = wrapLineOf(row, shownLine);
    return {row, RowWrap::offsetAt(text.bytes(), lineStart(row, line), lineEnd(row, line), x - textLeft(), glyphs(row))};
}

QFont RowLayout::markFont() const
{
    QFont font = sizes.timeFont;
    // Whole-number arithmetic: 12 gives 16. Qt takes only pixel sizes above 0, hence the lower
    // bound.
    font.setPixelSize(std::max(1, sizes.timePixelSize * 4 / 3));
    return font;
}

qreal RowLayout::stampWidth(int row) const
{
    const QString time = source->time(row);
    if (time.isNull())
        return 0;
    qreal width = QFontMetricsF(sizes.timeFont).horizontalAdvance(time);
    if (source->sentToSeveral(row) || source->kind(row) == RowSource::Kind::Transfer)
        width += QFontMetricsF(markFont()).horizontalAdvance(kMarkMeasure) + 2 * sizes.rowInset;
    return width;
}

qreal RowLayout::firstLineWidth(int row) const
{
    // The first line ends a gap short of the time stamp, which sits at the row's top right.
    const qreal gap = std::max(4, sizes.timePixelSize / 2);
    const qreal stampLeft = sizes.width - 2 * sizes.rowInset - stampWidth(row);
    const qreal room = stampLeft - gap - textLeft();
    // However wide the stamp, the line keeps at least one line height of room, and it is never
    // wider than the lines below it.
    return std::clamp(room, glyphs(row).lineHeight(), wrapWidth());
}

QRectF RowLayout::timeRect(int row, qreal rowTop) const
{
    const QString time = source->time(row);
    if (time.isNull())
        return QRectF();
    const QFontMetricsF metrics(sizes.timeFont);
    const qreal timeWidth = metrics.horizontalAdvance(time);
    // The right edge must agree with the one firstLineWidth reserves room from, or text would run
    // into the stamp.
    return QRectF(sizes.width - 2 * sizes.rowInset - timeWidth, rowTop + 2 * sizes.rowInset, timeWidth, metrics.height());
}

// The height check is needed because wrapLineOf also returns 0 for a row with nothing shown.
bool RowLayout::stampShown(int row) const
{
    // Under the filter a row that shows from a later line has no room left for it: its
    // command's stamp stands for it.
    return rows[row].height > 0 && wrapLineOf(row, 0) == 0;
}
