/*
 * Shows the model's rows as one scrolling, selectable and searchable text. Model signals only take
 * rows in or mark them dirty; updatePolish() later refreshes, searches, filters and lays out those
 * rows and settles scrollY, and paint() draws from the result. Rows are numbered oldest first
 * inside and newest first in the calls that take a modelRow, with rowOf() and modelRows.modelRow()
 * converting. While followEnd holds, each polish puts the view at the newest line. modelRows,
 * finder, filter and layout are indexed by the same rows, so they are synced and cleared together.
 */
#include "app/view/ResultView.h"

#include "app/view/RowPainter.h"
#include "app/view/TerminalPalette.h"
#include "session/ListModelCmdResult.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace {
constexpr qreal kWheelLines = 3;
constexpr qint64 kGrowthFrameMs = 100;

QFont sizedFont(QFont font, int pixelSize)
{
    font.setPixelSize(std::max(1, pixelSize));
    // Lines are measured character by character; kerning would make drawn text differ.
    font.setKerning(false);
    return font;
}
} // namespace

ResultView::ResultView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setCursor(Qt::IBeamCursor);
    setAntialiasing(true);
    setFlag(ItemClipsChildrenToShape, true);
    // Every pixel is painted (what is repainted is cleared to the fill colour, the list's
    // background as the document gives it): the renderer then copies the view's image instead
    // of blending it over what lies below, which is most of the cost of a frame while output
    // streams.
    setOpaquePainting(true);
    RowLayout::Metrics metrics;
    metrics.rowInset = rowInset;
    metrics.textMargin = textMargin;
    metrics.timePixelSize = timePixelSize;
    metrics.commandGlyphs = GlyphWidths(sizedFont(QGuiApplication::font(), commandPixelSize));
    metrics.resultGlyphs = GlyphWidths(sizedFont(fixedPitchFont(), resultPixelSize));
    metrics.timeFont = sizedFont(QGuiApplication::font(), timePixelSize);
    layout.setMetrics(metrics);
    autoScrollTimer.setInterval(30);
    connect(&autoScrollTimer, &QTimer::timeout, this, &ResultView::autoScroll);
    growthPacer.setSingleShot(true);
    connect(&growthPacer, &QTimer::timeout, this, &ResultView::scheduleLayout);
}

ResultView::~ResultView() = default;

// Moves the view over to another model, or to none with null. The old model's connections go
// first, so its later signals cannot touch rows of the new one. A model that is destroyed ends in
// modelReset() as well: QPointer is already null when destroyed() is emitted, so the view ends up
// empty.
void ResultView::setModel(CListModelCmdResult* value)
{
    if (modelRows.model() == value)
        return;
    if (CListModelCmdResult* old = modelRows.model())
        disconnect(old, nullptr, this, nullptr);
    modelRows.setModel(value);
    if (value) {
        connect(value, &QAbstractItemModel::rowsInserted, this, &ResultView::rowsInserted);
        connect(value, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                        rowChanged(r);
                });
        connect(value, &QAbstractItemModel::modelReset, this, &ResultView::modelReset);
        connect(value, &QObject::destroyed, this, &ResultView::modelReset);
    }
    modelReset();
    emit modelChanged();
}

// --- model changes: recorded here, laid out once per frame in updatePolish -------------------

void ResultView::rowsInserted()
{
    if (!modelRows.model())
        return;
    bool commandAdded = false;
    const int added = modelRows.takeNewRows(&commandAdded);
    // All three are indexed by row, so they must grow before the next layout reaches the new rows.
    // The signal's own range is not used: takeNewRows() compares counts and takes whatever is
    // missing.
    finder.syncRows();
    filter.syncRows();
    layout.syncRows();
    // Sending a command shows the newest line again, wherever the view was.
    if (commandAdded)
        followEnd = true;
    if (added > 0) {
        emit countChanged();
        if (current >= 0)
            emit currentIndexChanged(); // the same row, one number further from the newest
    }
    if (commandAdded)
        scheduleLayout();
    else
        scheduleGrowth();
}

// Marks the row only; its text is read from the model at the next layout, so many changes to one
// row within a frame cost one refresh. A number outside the rows taken is skipped.
void ResultView::rowChanged(int modelRow)
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return;
    layout.markDirty(row);
    scheduleGrowth();
}

// Serves for a new model, a reset and a destroyed model. hadRows is read before the lists are
// emptied, so that the signals go out when rows vanished as well as when some came. selection,
// current and filterReturn hold row numbers and must go with the rows, or they would point into
// unrelated text.
void ResultView::modelReset()
{
    const bool hadRows = modelRows.rowCount() > 0;
    modelRows.clear();
    finder.clear();
    filter.clear();
    layout.clear();
    current = -1;
    selection.clear();
    selecting = false;
    filterReturn = ViewPlace();
    scrollY = 0;
    followEnd = true;
    if (modelRows.model())
        rowsInserted();
    if (hadRows || modelRows.rowCount() > 0) {
        emit countChanged();
        emit currentIndexChanged();
        emit selectionChanged();
        emit findChanged();
        emit contentYChanged();
    }
    scheduleLayout();
}

void ResultView::scheduleLayout()
{
    polish();
    update();
}

void ResultView::scheduleGrowth()
{
    // Output that keeps arriving is laid out and drawn at most every kGrowthFrameMs: a frame
    // for every datagram costs far more than taking the datagrams in, and the session reads
    // only one batch of datagrams between two frames. Ten frames a second follow a stream well
    // enough and draw half of what twenty did (docs/benchmarks.md, "A quiet window"); the first
    // piece after a pause is drawn at once.
    if (growthPacer.isActive())
        return;
    // With 30 ms since the last layout the timer runs 70 ms more; before the first layout
    // sinceLayout is invalid and nothing is held back.
    const qint64 since = sinceLayout.isValid() ? sinceLayout.elapsed() : kGrowthFrameMs;
    if (since >= kGrowthFrameMs)
        scheduleLayout();
    else
        growthPacer.start(int(kGrowthFrameMs - since));
}

// Qt Quick calls this after polish(), before it draws the frame. Heights must be final before
// scrollY is set, and scrollY before it is compared with the old value. clampScroll() covers the
// view that does not follow, when the content shrank beneath it.
void ResultView::updatePolish()
{
    sinceLayout.start();
    const qreal oldHeight = layout.contentHeight();
    const qreal oldScroll = scrollY;
    layOutDirtyRows();
    if (followEnd)
        scrollY = std::max<qreal>(0, layout.contentHeight() - height());
    clampScroll();
    if (layout.contentHeight() != oldHeight)
        emit contentHeightChanged();
    if (scrollY != oldScroll || layout.contentHeight() != oldHeight)
        emit contentYChanged(); // atEnd may change with the height alone
    update();
}

void ResultView::layOutDirtyRows()
{
    if (layout.needsFullLayout()) {
        relayoutAll();
        return;
    }
    bool findGrew = false;
    for (int row = layout.firstStaleRow(); row < layout.rowCount(); ++row) {
        if (!layout.isDirty(row))
            continue;
        // The order of the steps matters: refreshRow() may replace the text and restart the row,
        // the search reads that text, the filter reads the matches, and the layout asks its source
        // which lines show.
        refreshRow(row);
        if (!finder.isEmpty()) {
            finder.searchRow(row);
            findGrew = true;
        }
        if (filtering())
            filter.filterRow(row);
        layout.layOutRow(row);
    }
    // A command shows under the filter while its output has lines that do.
    if (filtering()) {
        for (const int row : filter.updateCommands())
            layout.reshowRow(row);
    }
    layout.updateTops();
    if (findGrew)
        recountMatches();
}

void ResultView::relayoutAll()
{
    // Keep the first row on screen where it was, unless the view follows the newest line.
    const int anchorRow = layout.rowAt(scrollY);
    const qreal anchorOffset = anchorRow >= 0 ? scrollY - layout.top(anchorRow) : 0;
    const qreal anchorHeight = anchorRow >= 0 ? layout.height(anchorRow) : 0;
    layout.beginFullLayout();
    for (int row = 0; row < layout.rowCount(); ++row) {
        refreshRow(row);
        restartRow(row);
        layout.layOutRow(row);
    }
    if (!finder.isEmpty()) {
        for (int row = 0; row < layout.rowCount(); ++row)
            finder.searchRow(row);
        recountMatches();
    }
    refilter();
    if (!followEnd && anchorRow >= 0 && anchorRow < layout.rowCount()) {
        // The place is kept as a share of the row's height, since wrapping changes that height: 30
        // pixels into a row of 120 is 0.25, which becomes 50 pixels at a height of 200. The anchor
        // values are read before beginFullLayout(), while the old heights hold.
        const qreal ratio = anchorHeight > 0 ? anchorOffset / anchorHeight : 0;
        scrollY = layout.top(anchorRow) + ratio * layout.height(anchorRow);
    }
}

// Brings the row's text up to the model's and decides how much earlier work survives. Text that
// grew keeps its layout, matches and filter lines, which are then continued; otherwise
// restartRow() drops all three together, since each was worked out on the old text.
void ResultView::refreshRow(int row)
{
    switch (modelRows.refresh(row)) {
    case ModelRowSource::Change::Grew:
        // Text only grows; one that got shorter all the same was replaced.
        if (layout.takenBytes(row) > modelRows.text(row).byteSize())
            restartRow(row);
        break;
    case ModelRowSource::Change::Replaced:
        restartRow(row);
        selection.clampRow(row, modelRows.text(row).byteSize());
        break;
    case ModelRowSource::Change::Restyled:
        // Nothing of the old offsets holds in the styled text.
        restartRow(row);
        selection.clampRow(row, 0);
        break;
    }
}

void ResultView::restartRow(int row)
{
    layout.restartRow(row);
    finder.restartRow(row);
    filter.restartRow(row);
}

// --- the line filter --------------------------------------------------------------------------

void ResultView::refilter()
{
    if (filtering()) {
        filter.refilterAll();
        layout.setSource(filter);
    } else {
        layout.setSource(modelRows);
    }
}

void ResultView::setLineFilter(bool on)
{
    if (on == lineFilterOn)
        return;
    // Waiting rows are laid out under the old setting, so the place noted below is measured on
    // current heights and refilter() finds the matches complete.
    layOutDirtyRows();
    if (on) {
        const int top = layout.rowAt(scrollY);
        // Noted only when the filter goes on; turning it off returns to this place, whatever was
        // scrolled in between. A view at the end is remembered as such, since rows may arrive
        // meanwhile.
        filterReturn = ViewPlace{followEnd || atEnd(), top, top >= 0 ? scrollY - layout.top(top) : 0};
    }
    lineFilterOn = on;
    refilter();
    const ViewPlace back = filterReturn;
    if (back.atEnd || back.row < 0 || back.row >= layout.rowCount()) {
        followEnd = true;
        scrollY = std::max<qreal>(0, layout.contentHeight() - height());
    } else if (on) {
        // The current match, else the first row shown from where the view was.
        followEnd = false;
        scrollY = layout.top(back.row);
        clampScroll();
        if (finder.currentNumber() > 0)
            revealPosition(finder.current());
    } else {
        followEnd = false;
        // The row may have become lower since its offset was noted, for instance in a wider view;
        // the bound keeps the offset within it.
        scrollY = layout.top(back.row) + std::min(back.offset, layout.height(back.row));
    }
    clampScroll();
    followEnd = followEnd || atEnd();
    emit lineFilterChanged();
    emit contentHeightChanged();
    emit contentYChanged();
    update();
}

// --- geometry ---------------------------------------------------------------------------------

int ResultView::rowOf(int modelRow) const
{
    // Counting from the other end is its own inverse, so modelRow() converts this way too: of 5
    // rows, model row 0 is row 4 and model row 4 is row 0.
    const int row = modelRows.modelRow(modelRow);
    return (row < 0 || row >= modelRows.rowCount()) ? -1 : row;
}

qreal ResultView::contentHeight() const
{
    return layout.contentHeight();
}

qreal ResultView::topInset() const
{
    // Content lower than the view sits at its bottom: 200 pixels in a view of 500 leave 300 above.
    // To turn a view position into a content position, this is subtracted and scrollY added.
    return std::max<qreal>(0, height() - layout.contentHeight());
}

bool ResultView::atEnd() const
{
    // Half a pixel of tolerance, so rounding in the heights does not end the following. Content
    // that fits the view counts as at the end, since the right side is below 0 then.
    return scrollY >= layout.contentHeight() - height() - 0.5;
}

int ResultView::rowAt(qreal y) const
{
    const int row = layout.rowAt(y - topInset() + scrollY);
    return row < 0 ? -1 : modelRows.modelRow(row);
}

QRectF ResultView::rowRect(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QRectF();
    return QRectF(0, layout.top(row) - scrollY + topInset(), width(), layout.height(row));
}

void ResultView::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    // A mere move keeps the layout. A new height alone still needs the polish, as topInset(), the
    // clamp and the end position depend on it.
    if (newGeometry.size() != oldGeometry.size()) {
        layout.setWidth(newGeometry.width());
        setContentsSize(newGeometry.size().toSize());
        scheduleLayout();
    }
}

// --- scrolling --------------------------------------------------------------------------------

void ResultView::clampScroll()
{
    scrollY = std::clamp<qreal>(scrollY, 0, std::max<qreal>(0, layout.contentHeight() - height()));
}

// Decides followEnd by where the view ends up: away from the end it stops following new output,
// back at the end it takes that up again. The value may lie outside the content; the signal
// depends on the clamped one.
void ResultView::setContentY(qreal value)
{
    const qreal before = scrollY;
    scrollY = value;
    clampScroll();
    followEnd = atEnd();
    if (scrollY != before) {
        emit contentYChanged();
        update();
    }
}

void ResultView::scrollBy(qreal dy)
{
    setContentY(scrollY + dy);
}

void ResultView::pageUp()
{
    const qreal lineHeight = layout.metrics().resultGlyphs.lineHeight();
    // One line stays in sight: with a height of 300 and lines of 20 a page is 280. A view lower
    // than two lines still moves by a whole line.
    scrollBy(-std::max<qreal>(lineHeight, height() - lineHeight));
}

void ResultView::pageDown()
{
    const qreal lineHeight = layout.metrics().resultGlyphs.lineHeight();
    scrollBy(std::max<qreal>(lineHeight, height() - lineHeight));
}

void ResultView::scrollToTop()
{
    setContentY(0);
}

void ResultView::scrollToEnd()
{
    // Rows still waiting would make the content taller right after the jump, so they are laid out
    // first.
    layOutDirtyRows();
    setContentY(layout.contentHeight());
    followEnd = true;
}

void ResultView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Fine wheels send less than 120 at a time, so the rest is carried over: 90 and 90 make
        // 180, which gives one step and leaves 60. The division truncates towards zero, so both
        // directions work alike.
        zoomWheelAngle += event->angleDelta().y();
        const int steps = zoomWheelAngle / 120;
        if (steps != 0) {
            zoomWheelAngle -= steps * 120;
            emit zoomRequested(steps);
        }
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const qreal lineHeight = layout.metrics().resultGlyphs.lineHeight();
    // Pixel deltas are used as they are; otherwise a delta of -120 with lines of 20 pixels scrolls
    // 3 * 20 = 60 pixels down.
    const qreal dy = !pixels.isNull() ? -pixels.y() : -event->angleDelta().y() / 120.0 * kWheelLines * lineHeight;
    scrollBy(dy);
    event->accept();
}

// --- current row and selection ----------------------------------------------------------------

void ResultView::setCurrentIndex(int modelRow)
{
    // Kept as a row counted from the oldest, so new rows do not shift it; a number out of range
    // gives -1, no current row.
    const int row = rowOf(modelRow);
    if (row == current)
        return;
    current = row;
    emit currentIndexChanged();
    update();
}

TextPosition ResultView::positionAt(QPointF point) const
{
    return layout.positionAt(point.x(), point.y() - topInset() + scrollY);
}

QString ResultView::selectedText() const
{
    return selection.text(layout.rowSource());
}

void ResultView::clearSelection()
{
    if (!selection.isStarted())
        return;
    selection.clear();
    emit selectionChanged();
    update();
}

bool ResultView::copySelection() const
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

QString ResultView::shownText(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QString();
    // Brings waiting changes in first, so the answer matches the model and not the last frame; the
    // queries below do the same. Though the method is const, this may move scrollY in a full
    // layout and emit findChanged.
    const_cast<ResultView*>(this)->layOutDirtyRows();
    return modelRows.text(row).toString();
}

QStringList ResultView::shownLines(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return {};
    const_cast<ResultView*>(this)->layOutDirtyRows();
    QStringList lines;
    const ResultText& text = modelRows.text(row);
    for (int shownLine = 0; shownLine < layout.shownLineCount(row); ++shownLine) {
        const int line = layout.wrapLineOf(row, shownLine);
        lines << text.text(layout.lineStart(row, line), layout.lineEnd(row, line));
    }
    return lines;
}

QRectF ResultView::lineRect(int modelRow, int shownLine) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QRectF();
    const_cast<ResultView*>(this)->layOutDirtyRows();
    if (shownLine < 0 || shownLine >= layout.shownLineCount(row))
        return QRectF();
    const int line = layout.wrapLineOf(row, shownLine);
    const GlyphWidths& glyphs = layout.glyphs(row);
    const qreal right = RowWrap::xOf(modelRows.text(row).bytes(), layout.lineStart(row, line), layout.lineEnd(row, line), glyphs);
    const qreal top = layout.textTop(row) - scrollY + topInset() + shownLine * glyphs.lineHeight();
    return QRectF(layout.textLeft(), top, right, glyphs.lineHeight());
}

QRectF ResultView::stampRect(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QRectF();
    const_cast<ResultView*>(this)->layOutDirtyRows();
    return layout.stampShown(row) ? layout.timeRect(row, layout.top(row) - scrollY + topInset()) : QRectF();
}

QVariantList ResultView::styleRuns(int modelRow, int shownLine) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return {};
    const_cast<ResultView*>(this)->layOutDirtyRows();
    if (shownLine < 0 || shownLine >= layout.shownLineCount(row))
        return {};
    const int line = layout.wrapLineOf(row, shownLine);
    const ResultText& text = modelRows.text(row);
    QVariantList out;
    for (const RowPainter::StyledSpan& span :
         RowPainter::styledSpans(modelRows.styled(row), layout.lineStart(row, line), layout.lineEnd(row, line))) {
        const QColor background = TerminalPalette::background(span.style);
        out << QVariantMap{{QStringLiteral("text"), text.text(span.from, span.to)},
                           {QStringLiteral("color"), TerminalPalette::foreground(span.style).name()},
                           {QStringLiteral("background"), background.isValid() ? background.name() : QString()},
                           {QStringLiteral("bold"), span.style.bold},
                           {QStringLiteral("underline"), span.style.underline},
                           {QStringLiteral("caret"), span.style.caret}};
    }
    return out;
}

QVariantList ResultView::matchesIn(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return {};
    const_cast<ResultView*>(this)->layOutDirtyRows();
    const ResultText& text = modelRows.text(row);
    QVariantList out;
    // Matches are counted in bytes, so the position is converted: "at" is the length of the
    // decoded text before the match.
    for (const TextMatcher::Match& m : finder.matches(row))
        out << QVariantMap{{QStringLiteral("at"), text.text(0, m.start).size()},
                           {QStringLiteral("text"), text.text(m.start, m.start + m.length)}};
    return out;
}

// Either button makes the row under the mouse current. The right one stops there and leaves the
// selection alone, so a menu opened by the signal can still use it. The left one starts a new
// selection; setKeepMouseGrab() keeps a flickable item around the view from taking the drag over.
void ResultView::mousePressEvent(QMouseEvent* event)
{
    const int modelRow = rowAt(event->localPos().y());
    if (modelRow >= 0)
        setCurrentIndex(modelRow);
    if (event->button() == Qt::RightButton) {
        if (modelRow >= 0)
            emit contextMenuRequested(event->localPos().x(), event->localPos().y());
        event->accept();
        return;
    }
    const bool hadSelection = hasSelection();
    selection.start(positionAt(event->localPos()));
    selecting = true;
    lastMouse = event->localPos();
    setKeepMouseGrab(true);
    if (hadSelection)
        emit selectionChanged();
    update();
    event->accept();
}

void ResultView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting)
        return;
    lastMouse = event->localPos();
    if (selection.moveCaret(positionAt(lastMouse))) {
        emit selectionChanged();
        update();
    }
    // Past the top or bottom edge the view scrolls on while the button stays down.
    if (lastMouse.y() < 0 || lastMouse.y() > height())
        autoScrollTimer.start();
    else
        autoScrollTimer.stop();
}

void ResultView::mouseReleaseEvent(QMouseEvent* event)
{
    selecting = false;
    autoScrollTimer.stop();
    setKeepMouseGrab(false);
    // A press starts a selection at once, so a plain click ends with an empty one, which is
    // dropped here.
    if (selection.isStarted() && !selection.hasText()) {
        selection.clear();
        emit selectionChanged();
        update();
    }
    event->accept();
}

void ResultView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int modelRow = rowAt(event->localPos().y());
    if (event->button() != Qt::LeftButton || modelRow < 0)
        return;
    const CmdResultItem* item = model() ? model()->rowItem(modelRow) : nullptr;
    if (item && item->isCmd) {
        emit commandDoubleClicked(item->content());
        event->accept();
        return;
    }
    // A double click selects the word under the mouse.
    const TextPosition at = positionAt(event->localPos());
    const QByteArray& bytes = modelRows.text(at.row).bytes();
    auto isWordByte = [&bytes](int i) {
        const char c = bytes[i];
        return c != ' ' && c != '\t' && c != '\n' && c != '\r';
    };
    // Both ends start at the clicked byte and move apart until a blank, tab or line break. In "ls
    // -la /tmp" a double click at offset 5 takes from down to 3 and to up to 6, which selects
    // "-la".
    int from = at.offset;
    int to = at.offset;
    while (from > 0 && isWordByte(from - 1))
        --from;
    while (to < bytes.size() && isWordByte(to))
        ++to;
    selection.select(at.row, from, to);
    selecting = false;
    emit selectionChanged();
    update();
    event->accept();
}

void ResultView::autoScroll()
{
    if (!selecting) {
        autoScrollTimer.stop();
        return;
    }
    const qreal lineHeight = layout.metrics().resultGlyphs.lineHeight();
    const qreal dy = lastMouse.y() < 0 ? lastMouse.y() : lastMouse.y() - height();
    // The further the mouse is past the edge, the faster the view moves: 10 pixels above it scroll
    // 10 pixels up per tick, capped at four lines.
    scrollBy(std::clamp<qreal>(dy, -4 * lineHeight, 4 * lineHeight));
    // The text moves under a resting mouse, so the caret is set again, with y held inside the view
    // so that it lands on text in sight.
    if (selection.moveCaret(positionAt(QPointF(lastMouse.x(), std::clamp<qreal>(lastMouse.y(), 0, height() - 1)))))
        emit selectionChanged();
}

// --- find -------------------------------------------------------------------------------------

void ResultView::setFindText(const QString& word)
{
    if (word == finder.word())
        return;
    // The word is set before the layout so that rows refreshed now are searched for the new one.
    // The loop then searches each row from its start, as rows that were not dirty have not been
    // searched for it.
    finder.setWord(word);
    layOutDirtyRows();
    for (int row = 0; row < layout.rowCount(); ++row) {
        finder.restartRow(row);
        finder.searchRow(row);
    }
    finder.startFrom(TextPosition());
    recountMatches();
    if (lineFilterOn) {
        refilter();
        clampScroll();
        emit contentHeightChanged();
        emit contentYChanged();
    }
    // The first match from the top of the view down, else the first of all.
    if (finder.count() > 0) {
        // Offset -1 lies before the first byte, so a match at offset 0 of the top row is still
        // ahead of the step.
        finder.startFrom({std::max(0, layout.rowAt(scrollY)), -1});
        moveToMatch(+1);
    }
    emit findChanged();
    update();
}

void ResultView::recountMatches()
{
    if (finder.recount())
        emit findChanged();
}

void ResultView::moveToMatch(int step)
{
    if (!finder.step(step))
        return;
    revealPosition(finder.current());
    emit findChanged();
}

void ResultView::findNext()
{
    if (finder.currentNumber() == 0 && finder.current().row < 0)
        finder.startFrom({std::max(0, layout.rowAt(scrollY)), -1});
    moveToMatch(+1);
    update();
}

void ResultView::findPrevious()
{
    // The largest offset lies behind the matches of the top row, so the step back can begin with
    // that row's own last match.
    if (finder.currentNumber() == 0 && finder.current().row < 0)
        finder.startFrom({std::max(0, layout.rowAt(scrollY)), std::numeric_limits<int>::max()});
    moveToMatch(-1);
    update();
}

void ResultView::revealPosition(const TextPosition& position)
{
    if (position.row < 0 || position.row >= layout.rowCount())
        return;
    const int line = layout.shownLineAt(position.row, position.offset);
    const qreal lineHeight = layout.glyphs(position.row).lineHeight();
    const qreal y = layout.textTop(position.row) + line * lineHeight;
    // A line already whole in view leaves the view where it is. Otherwise, for y = 1000, a height
    // of 300 and lines of 20, the view goes to 1000 - 140 = 860, before clamping. setContentY()
    // also ends the following when that is away from the end.
    if (y < scrollY || y + lineHeight > scrollY + height())
        setContentY(y - (height() - lineHeight) / 2); // centred
    update();
}

// --- fonts and sizes --------------------------------------------------------------------------

void ResultView::setMetrics(const RowLayout::Metrics& metrics)
{
    // The size setters copy the present metrics, change their own part and end here, so the other
    // fonts and margins are kept. The new sizes show after the next polish.
    layout.setMetrics(metrics);
    emit fontsChanged();
    scheduleLayout();
}

void ResultView::setCommandPixelSize(int value)
{
    if (value == commandPixelSize)
        return;
    commandPixelSize = value;
    RowLayout::Metrics metrics = layout.metrics();
    metrics.commandGlyphs = GlyphWidths(sizedFont(QGuiApplication::font(), value));
    setMetrics(metrics);
}

void ResultView::setResultPixelSize(int value)
{
    if (value == resultPixelSize)
        return;
    resultPixelSize = value;
    RowLayout::Metrics metrics = layout.metrics();
    metrics.resultGlyphs = GlyphWidths(sizedFont(fixedPitchFont(), value));
    setMetrics(metrics);
}

void ResultView::setTimePixelSize(int value)
{
    if (value == timePixelSize)
        return;
    timePixelSize = value;
    RowLayout::Metrics metrics = layout.metrics();
    metrics.timePixelSize = value;
    metrics.timeFont = sizedFont(QGuiApplication::font(), value); // the first lines make room for the stamp
    setMetrics(metrics);
}

void ResultView::setRowInset(int value)
{
    if (value == rowInset)
        return;
    rowInset = value;
    highlightWidth = value;
    RowLayout::Metrics metrics = layout.metrics();
    metrics.rowInset = value;
    setMetrics(metrics);
}

void ResultView::setTextMargin(int value)
{
    if (value == textMargin)
        return;
    textMargin = value;
    RowLayout::Metrics metrics = layout.metrics();
    metrics.textMargin = value;
    setMetrics(metrics);
}

// --- drawing ----------------------------------------------------------------------------------

void ResultView::paint(QPainter* painter)
{
    // The painter is given the layout, finder and selection; what belongs to the view itself
    // travels in the frame. Nothing is laid out here, as updatePolish() has done that before the
    // frame.
    RowPainter::Frame frame;
    frame.size = size();
    frame.scrollY = scrollY;
    frame.topInset = topInset();
    frame.current = current;
    frame.highlightWidth = highlightWidth;
    frame.background = fillColor();
    // Qt Quick clips a repaint of a part to that part.
    const QRectF area = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(boundingRect().toAlignedRect());
    RowPainter(layout, finder, selection).paint(*painter, frame, area);
}
