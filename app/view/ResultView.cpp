#include "app/view/ResultView.h"

#include "app/view/TerminalPalette.h"
#include "app/view/Utf8.h"
#include "session/ListModelCmdResult.h"
#include "session/rows/DebugLogRender.h"
#include "session/text/TerminalEscapes.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QColor kResultBackground(0xff, 0xff, 0xff, 0xa0);
const QColor kHighlightBorder(QStringLiteral("skyblue"));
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
constexpr int kDebugLogTimeChars = 8; // "hh:mm:ss"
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
    // Every pixel is painted (the document gives the list's background as the fill colour): the
    // renderer then copies the view's image instead of blending it over what lies below, which
    // is most of the cost of a frame while output streams.
    setOpaquePainting(true);
    commandGlyphs = GlyphWidths(sizedFont(QGuiApplication::font(), commandPixelSize));
    resultGlyphs = GlyphWidths(sizedFont(fixedPitchFont(), resultPixelSize));
    timeFont = sizedFont(QGuiApplication::font(), timePixelSize);
    autoScrollTimer.setInterval(30);
    connect(&autoScrollTimer, &QTimer::timeout, this, &ResultView::autoScroll);
    growthPacer.setSingleShot(true);
    connect(&growthPacer, &QTimer::timeout, this, &ResultView::scheduleLayout);
}

ResultView::~ResultView() = default;

void ResultView::setModel(CListModelCmdResult* value)
{
    if (listModel == value)
        return;
    if (listModel)
        disconnect(listModel, nullptr, this, nullptr);
    listModel = value;
    if (listModel) {
        connect(listModel, &QAbstractItemModel::rowsInserted, this, &ResultView::rowsInserted);
        connect(listModel, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                        rowChanged(r);
                });
        connect(listModel, &QAbstractItemModel::modelReset, this, &ResultView::modelReset);
        connect(listModel, &QObject::destroyed, this, &ResultView::modelReset);
    }
    modelReset();
    emit modelChanged();
}

// --- model changes: recorded here, laid out once per frame in updatePolish -------------------

void ResultView::rowsInserted()
{
    if (!listModel)
        return;
    const int added = listModel->rowCount() - rows.size();
    bool commandAdded = false;
    for (int i = 0; i < added; ++i) {
        Row row;
        const CmdResultItem* item = listModel->rowItem(added - 1 - i);
        row.isCmd = item && item->isCmd;
        commandAdded = commandAdded || row.isCmd;
        rows.append(std::move(row));
        tops.append(tops.last());
    }
    for (int row = rows.size() - std::max(0, added); row < rows.size(); ++row)
        restartRow(row);
    topsValidUpTo = std::min(topsValidUpTo, rows.size() - added);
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

void ResultView::rowChanged(int modelRow)
{
    const int row = rows.size() - 1 - modelRow;
    if (row < 0 || row >= rows.size())
        return;
    rows[row].dirty = true;
    topsValidUpTo = std::min(topsValidUpTo, row);
    scheduleGrowth();
}

void ResultView::modelReset()
{
    const bool hadRows = !rows.isEmpty();
    rows.clear();
    tops = {0};
    topsValidUpTo = 0;
    current = -1;
    selectionAnchor = selectionCursor = TextPosition();
    selecting = false;
    totalMatches = 0;
    currentMatchOrdinal = 0;
    currentMatchAt = TextPosition();
    filterReturn = ViewPlace();
    scrollY = 0;
    followEnd = true;
    if (listModel)
        rowsInserted();
    if (hadRows || !rows.isEmpty()) {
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
    const qint64 since = sinceLayout.isValid() ? sinceLayout.elapsed() : kGrowthFrameMs;
    if (since >= kGrowthFrameMs)
        scheduleLayout();
    else
        growthPacer.start(int(kGrowthFrameMs - since));
}

void ResultView::updatePolish()
{
    sinceLayout.start();
    const qreal oldHeight = tops.last();
    const qreal oldScroll = scrollY;
    layOutDirtyRows();
    if (followEnd)
        scrollY = std::max<qreal>(0, tops.last() - height());
    clampScroll();
    if (tops.last() != oldHeight)
        emit contentHeightChanged();
    if (scrollY != oldScroll || tops.last() != oldHeight)
        emit contentYChanged(); // atEnd may change with the height alone
    update();
}

void ResultView::layOutDirtyRows()
{
    if (textWidth() != laidOutWidth)
        needFullLayout = true;
    if (needFullLayout) {
        relayoutAll();
        return;
    }
    bool findGrew = false;
    for (int row = topsValidUpTo; row < rows.size(); ++row) {
        if (!rows[row].dirty)
            continue;
        refreshShownText(row);
        wrapRow(row);
        if (!matcher.isEmpty()) {
            searchRow(row);
            findGrew = true;
        }
        if (filtering())
            filterRow(row);
        rows[row].height = rowHeight(row);
        rows[row].dirty = false;
    }
    // A command shows under the filter while its output has lines that do.
    if (filtering())
        topsValidUpTo = std::min(topsValidUpTo, updateFilterHeaders());
    updateTops(topsValidUpTo);
    if (findGrew)
        recountMatches();
}

void ResultView::relayoutAll()
{
    // Keep the first row on screen where it was, unless the view follows the newest line.
    const int anchorRow = rowAtContentY(scrollY);
    const qreal anchorOffset = anchorRow >= 0 ? scrollY - tops[anchorRow] : 0;
    const qreal anchorHeight = anchorRow >= 0 ? rows[anchorRow].height : 0;
    laidOutWidth = textWidth();
    for (int row = 0; row < rows.size(); ++row) {
        refreshShownText(row);
        restartRow(row);
        rows[row].dirty = true;
        wrapRow(row);
        rows[row].dirty = false;
    }
    needFullLayout = false;
    if (!matcher.isEmpty()) {
        for (int row = 0; row < rows.size(); ++row)
            searchRow(row);
        recountMatches();
    }
    applyFilterToAll();
    if (!followEnd && anchorRow >= 0 && anchorRow < rows.size()) {
        const qreal ratio = anchorHeight > 0 ? anchorOffset / anchorHeight : 0;
        scrollY = tops[anchorRow] + ratio * rows[anchorRow].height;
    }
}

void ResultView::refreshShownText(int row)
{
    Row& r = rows[row];
    const CmdResultItem* item = listModel ? listModel->rowItem(rows.size() - 1 - row) : nullptr;
    if (!item)
        return;
    if (r.isCmd) {
        if (!r.ownText) {
            r.shown = ResultText(QStringLiteral("# ") + item->content());
            r.ownText = true;
        }
        return;
    }
    if (item->transfer) {
        // Its text is replaced as the transfer goes on, and may get shorter: the view draws its
        // own copy, taken here, and lays out and searches it again from the start.
        r.shown = item->text;
        r.ownText = true;
        r.transfer = true;
        restartRow(row);
        const int size = r.shown.byteSize();
        for (TextPosition* end : {&selectionAnchor, &selectionCursor}) {
            if (end->row == row)
                end->offset = std::min(end->offset, size);
        }
        return;
    }
    if (item->debugLog) {
        // A page is small and rendered whole; it is laid out again as it grows.
        r.shown = ResultText(debugLogPlainText(item->content()));
        r.ownText = true;
        r.debugLog = true;
        restartRow(row);
        return;
    }
    refreshStyledText(row, item->text);
}

void ResultView::refreshStyledText(int row, const ResultText& received)
{
    Row& r = rows[row];
    const QByteArray& bytes = received.bytes();
    if (!r.isStyled) {
        // Output without escapes or control characters is shown from the model's own copy.
        if (!TerminalEscapes::hasSpecialBytes(bytes.constData() + r.plainBytes, bytes.constData() + bytes.size())) {
            r.plainBytes = bytes.size();
            return;
        }
        r.isStyled = true;
        r.styled.clear();
        restartRow(row);
        const int size = r.styled.text().byteSize();
        for (TextPosition* end : {&selectionAnchor, &selectionCursor}) {
            if (end->row == row)
                end->offset = std::min(end->offset, size);
        }
    }
    r.styled.extend(bytes);
}

void ResultView::restartRow(int row)
{
    Row& r = rows[row];
    r.wrap.reset(wrapWidth(), firstLineWidth(row));
    r.matches.clear();
    r.searchedBytes = 0;
    r.filterLines.clear();
    r.filterDoneLines = 0;
}

void ResultView::wrapRow(int row)
{
    Row& r = rows[row];
    const ResultText& text = shownTextOf(row);
    if (r.wrap.takenBytes() > text.byteSize())
        restartRow(row);
    r.wrap.extend(text.bytes(), glyphsOf(row));
    r.height = rowHeight(row);
}

qreal ResultView::rowHeight(int row) const
{
    const int lines = shownLineCount(row);
    return lines == 0 ? 0 : lines * glyphsOf(row).lineHeight() + 2 * textMargin + 2 * rowInset;
}

// --- the line filter --------------------------------------------------------------------------

void ResultView::filterRow(int row)
{
    Row& r = rows[row];
    if (r.isCmd)
        return;
    // Lines still growing are looked at again: a match may yet arrive in them.
    while (!r.filterLines.isEmpty() && r.filterLines.last() >= r.filterDoneLines)
        r.filterLines.removeLast();
    const ResultText& text = shownTextOf(row);
    const QVector<int>& starts = r.wrap.lineStarts();
    const int lines = wrapLineCount(row);
    int line = r.filterDoneLines;
    while (line < lines) {
        // The line as the box sent it, and the shown lines it wraps to.
        const int source = text.lineAt(starts[line]);
        const int from = text.lineStart(source);
        const int to = text.lineEnd(source);
        int next = line + 1;
        while (next < lines && starts[next] <= to)
            ++next;
        const auto match = std::lower_bound(r.matches.cbegin(), r.matches.cend(), from,
                                            [](const TextMatcher::Match& m, int at) { return m.start < at; });
        if (match != r.matches.cend() && match->start < to) {
            for (int shown = line; shown < next; ++shown)
                r.filterLines.append(shown);
        }
        if (to < text.byteSize())
            r.filterDoneLines = next; // the line has ended
        line = next;
    }
}

int ResultView::updateFilterHeaders()
{
    int firstChanged = rows.size();
    bool outputShown = false; // of the command above, walking up from the newest row
    for (int row = rows.size() - 1; row >= 0; --row) {
        Row& r = rows[row];
        if (!r.isCmd) {
            outputShown = outputShown || !r.filterLines.isEmpty();
            continue;
        }
        const bool header = outputShown || !r.matches.isEmpty();
        outputShown = false;
        if (header != r.filterHeader) {
            r.filterHeader = header;
            r.height = rowHeight(row);
            firstChanged = row;
        }
    }
    return firstChanged;
}

void ResultView::applyFilterToAll()
{
    for (int row = 0; row < rows.size(); ++row) {
        Row& r = rows[row];
        r.filterLines.clear();
        r.filterDoneLines = 0;
        r.filterHeader = false;
        if (filtering())
            filterRow(row);
    }
    if (filtering())
        updateFilterHeaders();
    for (int row = 0; row < rows.size(); ++row)
        rows[row].height = rowHeight(row);
    updateTops(0);
}

void ResultView::setLineFilter(bool on)
{
    if (on == lineFilterOn)
        return;
    layOutDirtyRows();
    if (on) {
        const int top = rowAtContentY(scrollY);
        filterReturn = ViewPlace{followEnd || atEnd(), top, top >= 0 ? scrollY - tops[top] : 0};
    }
    lineFilterOn = on;
    applyFilterToAll();
    const ViewPlace back = filterReturn;
    if (back.atEnd || back.row < 0 || back.row >= rows.size()) {
        followEnd = true;
        scrollY = std::max<qreal>(0, tops.last() - height());
    } else if (on) {
        // The current match, else the first row shown from where the view was.
        followEnd = false;
        scrollY = tops[back.row];
        clampScroll();
        if (currentMatchOrdinal > 0)
            revealPosition(currentMatchAt);
    } else {
        followEnd = false;
        scrollY = tops[back.row] + std::min(back.offset, rows[back.row].height);
    }
    clampScroll();
    followEnd = followEnd || atEnd();
    emit lineFilterChanged();
    emit contentHeightChanged();
    emit contentYChanged();
    update();
}

void ResultView::updateTops(int fromRow)
{
    tops.resize(rows.size() + 1);
    for (int row = std::max(0, fromRow); row < rows.size(); ++row)
        tops[row + 1] = tops[row] + rows[row].height;
    topsValidUpTo = rows.size();
}

// --- geometry ---------------------------------------------------------------------------------

const ResultText& ResultView::shownTextOf(int row) const
{
    static const ResultText empty;
    const Row& r = rows[row];
    if (r.ownText)
        return r.shown;
    if (r.isStyled)
        return r.styled.text();
    const CmdResultItem* item = listModel ? listModel->rowItem(rows.size() - 1 - row) : nullptr;
    return item ? item->text : empty;
}

const GlyphWidths& ResultView::glyphsOf(int row) const
{
    return rows[row].isCmd ? commandGlyphs : resultGlyphs;
}

int ResultView::wrapLineCount(int row) const
{
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    const QByteArray& bytes = shownTextOf(row).bytes();
    // A text that ends with a line break shows no empty line after it.
    if (starts.size() > 1 && starts.last() == bytes.size() && bytes.endsWith('\n'))
        return starts.size() - 1;
    return starts.size();
}

int ResultView::shownLineCount(int row) const
{
    if (!filtering())
        return wrapLineCount(row);
    const Row& r = rows[row];
    if (r.isCmd)
        return r.filterHeader ? wrapLineCount(row) : 0;
    return r.filterLines.size();
}

int ResultView::wrapLineOf(int row, int shownLine) const
{
    const Row& r = rows[row];
    if (!filtering() || r.isCmd)
        return shownLine;
    return r.filterLines.value(shownLine, shownLine);
}

int ResultView::shownLineOf(int row, int wrapLine) const
{
    const Row& r = rows[row];
    if (!filtering() || r.isCmd)
        return wrapLine;
    const auto it = std::lower_bound(r.filterLines.cbegin(), r.filterLines.cend(), wrapLine);
    return std::max(0, std::min(static_cast<int>(it - r.filterLines.cbegin()), r.filterLines.size() - 1));
}

int ResultView::rowOf(int modelRow) const
{
    const int row = rows.size() - 1 - modelRow;
    return (row < 0 || row >= rows.size()) ? -1 : row;
}

qreal ResultView::stampWidth(int row) const
{
    const CmdResultItem* item = listModel ? listModel->rowItem(rows.size() - 1 - row) : nullptr;
    if (!item)
        return 0;
    qreal width = QFontMetricsF(timeFont).horizontalAdvance(item->time);
    if ((item->isCmd && item->sentToSeveral) || item->transfer) {
        QFont markFont = timeFont;
        markFont.setPixelSize(std::max(1, timePixelSize * 4 / 3));
        width += QFontMetricsF(markFont).horizontalAdvance(kTransferMark) + 2 * rowInset;
    }
    return width;
}

qreal ResultView::firstLineWidth(int row) const
{
    // The first line ends a gap short of the time stamp, which sits at the row's top right.
    const qreal gap = std::max(4, timePixelSize / 2);
    const qreal stampLeft = width() - 2 * rowInset - stampWidth(row);
    const qreal room = stampLeft - gap - (rowInset + textMargin);
    return std::clamp(room, glyphsOf(row).lineHeight(), wrapWidth());
}

QRectF ResultView::timeRect(int row, qreal rowTop) const
{
    const CmdResultItem* item = listModel ? listModel->rowItem(rows.size() - 1 - row) : nullptr;
    if (!item)
        return QRectF();
    const QFontMetricsF metrics(timeFont);
    const qreal timeWidth = metrics.horizontalAdvance(item->time);
    return QRectF(width() - 2 * rowInset - timeWidth, rowTop + 2 * rowInset, timeWidth, metrics.height());
}

bool ResultView::stampShown(int row) const
{
    // Under the filter a row that shows from a later line has no room left for it: its
    // command's stamp stands for it.
    return rows[row].height > 0 && (!filtering() || wrapLineOf(row, 0) == 0);
}

int ResultView::lineEndOf(int row, int line) const
{
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    const QByteArray& bytes = shownTextOf(row).bytes();
    if (line + 1 >= starts.size())
        return std::min(rows[row].wrap.takenBytes(), bytes.size());
    const int next = starts[line + 1];
    return (next > 0 && bytes[next - 1] == '\n') ? next - 1 : next;
}

qreal ResultView::textWidth() const
{
    return width() - 2 * rowInset - 2 * textMargin;
}

qreal ResultView::wrapWidth() const
{
    // Never narrower than a few characters: a view not sized yet would break after each one.
    return std::max(textWidth(), 4 * resultGlyphs.lineHeight());
}

qreal ResultView::textTop(int row) const
{
    return tops[row] + rowInset + textMargin;
}

qreal ResultView::contentHeight() const
{
    return tops.last();
}

qreal ResultView::topInset() const
{
    return std::max<qreal>(0, height() - tops.last());
}

bool ResultView::atEnd() const
{
    return scrollY >= tops.last() - height() - 0.5;
}

int ResultView::rowAtContentY(qreal y) const
{
    if (rows.isEmpty() || y < 0 || y >= tops.last())
        return -1;
    const auto it = std::upper_bound(tops.cbegin(), tops.cbegin() + rows.size() + 1, y);
    return std::clamp(static_cast<int>(it - tops.cbegin()) - 1, 0, rows.size() - 1);
}

int ResultView::rowAt(qreal y) const
{
    const int row = rowAtContentY(y - topInset() + scrollY);
    return row < 0 ? -1 : rows.size() - 1 - row;
}

QRectF ResultView::rowRect(int modelRow) const
{
    const int row = rows.size() - 1 - modelRow;
    if (row < 0 || row >= rows.size())
        return QRectF();
    return QRectF(0, tops[row] - scrollY + topInset(), width(), rows[row].height);
}

void ResultView::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        setContentsSize(newGeometry.size().toSize());
        scheduleLayout();
    }
}

// --- scrolling --------------------------------------------------------------------------------

void ResultView::clampScroll()
{
    scrollY = std::clamp<qreal>(scrollY, 0, std::max<qreal>(0, tops.last() - height()));
}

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
    scrollBy(-std::max<qreal>(resultGlyphs.lineHeight(), height() - resultGlyphs.lineHeight()));
}

void ResultView::pageDown()
{
    scrollBy(std::max<qreal>(resultGlyphs.lineHeight(), height() - resultGlyphs.lineHeight()));
}

void ResultView::scrollToTop()
{
    setContentY(0);
}

void ResultView::scrollToEnd()
{
    layOutDirtyRows();
    setContentY(tops.last());
    followEnd = true;
}

void ResultView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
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
    const qreal dy = !pixels.isNull() ? -pixels.y()
                                      : -event->angleDelta().y() / 120.0 * kWheelLines * resultGlyphs.lineHeight();
    scrollBy(dy);
    event->accept();
}

// --- current row and selection ----------------------------------------------------------------

void ResultView::setCurrentIndex(int modelRow)
{
    const int row = (modelRow < 0 || modelRow >= rows.size()) ? -1 : rows.size() - 1 - modelRow;
    if (row == current)
        return;
    current = row;
    emit currentIndexChanged();
    update();
}

ResultView::TextPosition ResultView::positionAt(QPointF point) const
{
    if (rows.isEmpty())
        return {};
    const qreal y = point.y() - topInset() + scrollY;
    if (y < 0)
        return {0, 0};
    if (y >= tops.last())
        return {rows.size() - 1, shownTextOf(rows.size() - 1).byteSize()};
    const int row = rowAtContentY(y);
    const qreal lineHeight = glyphsOf(row).lineHeight();
    const int lines = shownLineCount(row);
    const qreal inText = y - textTop(row);
    if (inText < 0)
        return {row, 0};
    const int shownLine = static_cast<int>(inText / lineHeight);
    if (shownLine >= lines)
        return {row, shownTextOf(row).byteSize()};
    const int line = wrapLineOf(row, shownLine);
    const int start = rows[row].wrap.lineStarts()[line];
    const qreal x = point.x() - rowInset - textMargin;
    return {row, RowWrap::offsetAt(shownTextOf(row).bytes(), start, lineEndOf(row, line), x, glyphsOf(row))};
}

QString ResultView::shownTextBetween(int row, int from, int to) const
{
    return shownTextOf(row).text(from, to);
}

QString ResultView::selectedText() const
{
    if (!hasSelection())
        return QString();
    TextPosition from = std::min(selectionAnchor, selectionCursor);
    TextPosition to = std::max(selectionAnchor, selectionCursor);
    if (to.row >= rows.size())
        return QString();
    QString out;
    for (int row = from.row; row <= to.row; ++row) {
        const int begin = row == from.row ? from.offset : 0;
        const int end = row == to.row ? to.offset : shownTextOf(row).byteSize();
        if (rows[row].height <= 0)
            continue; // hidden by the filter
        QString part = filtering() && !rows[row].isCmd ? filteredTextBetween(row, begin, end)
                                                       : shownTextBetween(row, begin, end);
        if (row != to.row && !part.endsWith(QLatin1Char('\n')))
            part += QLatin1Char('\n');
        out += part;
    }
    return out;
}

QString ResultView::filteredTextBetween(int row, int from, int to) const
{
    // The lines the filter shows, each line the box sent ending with its line break.
    const QByteArray& bytes = shownTextOf(row).bytes();
    QString out;
    for (const int line : rows[row].filterLines) {
        const int start = rows[row].wrap.lineStarts()[line];
        const int end = lineEndOf(row, line);
        if (end < from || start >= to)
            continue;
        out += shownTextBetween(row, std::max(start, from), std::min(end, to));
        if (end < bytes.size() && bytes[end] == '\n' && to > end)
            out += QLatin1Char('\n');
    }
    return out;
}

void ResultView::clearSelection()
{
    if (selectionAnchor.row < 0)
        return;
    selectionAnchor = selectionCursor = TextPosition();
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
    const int row = rows.size() - 1 - modelRow;
    if (row < 0 || row >= rows.size())
        return QString();
    const_cast<ResultView*>(this)->layOutDirtyRows();
    return shownTextOf(row).toString();
}

QStringList ResultView::shownLines(int modelRow) const
{
    const int row = rows.size() - 1 - modelRow;
    if (row < 0 || row >= rows.size())
        return {};
    const_cast<ResultView*>(this)->layOutDirtyRows();
    QStringList lines;
    const QVector<int>& starts = rows[row].wrap.lineStarts();
    for (int shownLine = 0; shownLine < shownLineCount(row); ++shownLine) {
        const int line = wrapLineOf(row, shownLine);
        lines << shownTextOf(row).text(starts[line], lineEndOf(row, line));
    }
    return lines;
}

QRectF ResultView::lineRect(int modelRow, int shownLine) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QRectF();
    const_cast<ResultView*>(this)->layOutDirtyRows();
    if (shownLine < 0 || shownLine >= shownLineCount(row))
        return QRectF();
    const int line = wrapLineOf(row, shownLine);
    const int start = rows[row].wrap.lineStarts()[line];
    const GlyphWidths& glyphs = glyphsOf(row);
    const qreal right = RowWrap::xOf(shownTextOf(row).bytes(), start, lineEndOf(row, line), glyphs);
    const qreal top = textTop(row) - scrollY + topInset() + shownLine * glyphs.lineHeight();
    return QRectF(rowInset + textMargin, top, right, glyphs.lineHeight());
}

QRectF ResultView::stampRect(int modelRow) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return QRectF();
    const_cast<ResultView*>(this)->layOutDirtyRows();
    return stampShown(row) ? timeRect(row, tops[row] - scrollY + topInset()) : QRectF();
}

QVariantList ResultView::styleRuns(int modelRow, int shownLine) const
{
    const int row = rowOf(modelRow);
    if (row < 0)
        return {};
    const_cast<ResultView*>(this)->layOutDirtyRows();
    if (shownLine < 0 || shownLine >= shownLineCount(row))
        return {};
    const int line = wrapLineOf(row, shownLine);
    QVariantList out;
    for (const StyledSpan& span : styledSpans(row, rows[row].wrap.lineStarts()[line], lineEndOf(row, line))) {
        const QColor background = TerminalPalette::background(span.style);
        out << QVariantMap{{QStringLiteral("text"), shownTextBetween(row, span.from, span.to)},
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
    QVariantList out;
    for (const TextMatcher::Match& m : rows[row].matches)
        out << QVariantMap{{QStringLiteral("at"), shownTextBetween(row, 0, m.start).size()},
                           {QStringLiteral("text"), shownTextBetween(row, m.start, m.start + m.length)}};
    return out;
}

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
    selectionAnchor = selectionCursor = positionAt(event->localPos());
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
    const TextPosition at = positionAt(lastMouse);
    if (at != selectionCursor) {
        selectionCursor = at;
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
    if (selectionAnchor == selectionCursor && selectionAnchor.row >= 0) {
        selectionAnchor = selectionCursor = TextPosition();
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
    const CmdResultItem* item = listModel ? listModel->rowItem(modelRow) : nullptr;
    if (item && item->isCmd) {
        emit commandDoubleClicked(item->content());
        event->accept();
        return;
    }
    // A double click selects the word under the mouse.
    const TextPosition at = positionAt(event->localPos());
    const QByteArray& bytes = shownTextOf(at.row).bytes();
    auto isWordByte = [&bytes](int i) {
        const char c = bytes[i];
        return c != ' ' && c != '\t' && c != '\n' && c != '\r';
    };
    int from = at.offset;
    int to = at.offset;
    while (from > 0 && isWordByte(from - 1))
        --from;
    while (to < bytes.size() && isWordByte(to))
        ++to;
    selectionAnchor = {at.row, from};
    selectionCursor = {at.row, to};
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
    const qreal dy = lastMouse.y() < 0 ? lastMouse.y() : lastMouse.y() - height();
    scrollBy(std::clamp<qreal>(dy, -4 * resultGlyphs.lineHeight(), 4 * resultGlyphs.lineHeight()));
    const TextPosition at = positionAt(QPointF(lastMouse.x(), std::clamp<qreal>(lastMouse.y(), 0, height() - 1)));
    if (at != selectionCursor) {
        selectionCursor = at;
        emit selectionChanged();
    }
}

// --- find -------------------------------------------------------------------------------------

void ResultView::setFindText(const QString& word)
{
    if (word == matcher.word())
        return;
    matcher = TextMatcher(word);
    layOutDirtyRows();
    for (int row = 0; row < rows.size(); ++row) {
        rows[row].matches.clear();
        rows[row].searchedBytes = 0;
        searchRow(row);
    }
    currentMatchOrdinal = 0;
    currentMatchAt = TextPosition();
    recountMatches();
    if (lineFilterOn) {
        applyFilterToAll();
        clampScroll();
        emit contentHeightChanged();
        emit contentYChanged();
    }
    // The first match from the top of the view down, else the first of all.
    if (totalMatches > 0) {
        const int top = std::max(0, rowAtContentY(scrollY));
        currentMatchAt = TextPosition{top, -1};
        moveToMatch(+1);
    }
    emit findChanged();
    update();
}

void ResultView::searchRow(int row)
{
    Row& r = rows[row];
    const QByteArray& bytes = shownTextOf(row).bytes();
    // Look again at the last word's length before the old end: a match may span two pieces.
    // That place may fall inside a character: the search resumes at the character's start.
    int from = std::max(0, r.searchedBytes - matcher.word().toUtf8().size() + 1);
    while (from > 0 && from < bytes.size() && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80)
        --from;
    if (!r.matches.isEmpty())
        from = std::max(from, r.matches.last().start + r.matches.last().length);
    matcher.findAll(bytes, from, r.matches);
    r.searchedBytes = bytes.size();
}

void ResultView::recountMatches()
{
    const int before = totalMatches;
    const int beforeOrdinal = currentMatchOrdinal;
    totalMatches = 0;
    currentMatchOrdinal = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const QVector<TextMatcher::Match>& matches = rows[row].matches;
        if (row == currentMatchAt.row) {
            for (int i = 0; i < matches.size(); ++i)
                if (matches[i].start == currentMatchAt.offset)
                    currentMatchOrdinal = totalMatches + i + 1;
        }
        totalMatches += matches.size();
    }
    if (totalMatches != before || currentMatchOrdinal != beforeOrdinal)
        emit findChanged();
}

void ResultView::moveToMatch(int step)
{
    if (totalMatches == 0 || rows.isEmpty())
        return;
    // From the current match (or the place set as one), the next one in the step's direction,
    // round the ends.
    int row = std::clamp(currentMatchAt.row, 0, rows.size() - 1);
    int offset = currentMatchAt.offset;
    for (int visited = 0; visited <= rows.size(); ++visited) {
        const QVector<TextMatcher::Match>& matches = rows[row].matches;
        if (step > 0) {
            for (const TextMatcher::Match& m : matches) {
                if (m.start > offset) {
                    currentMatchAt = {row, m.start};
                    recountMatches();
                    revealPosition(currentMatchAt);
                    emit findChanged();
                    return;
                }
            }
            row = (row + 1) % rows.size();
            offset = -1;
        } else {
            for (int i = matches.size() - 1; i >= 0; --i) {
                if (matches[i].start < offset) {
                    currentMatchAt = {row, matches[i].start};
                    recountMatches();
                    revealPosition(currentMatchAt);
                    emit findChanged();
                    return;
                }
            }
            row = (row - 1 + rows.size()) % rows.size();
            offset = std::numeric_limits<int>::max();
        }
    }
}

void ResultView::findNext()
{
    if (currentMatchOrdinal == 0 && currentMatchAt.row < 0)
        currentMatchAt = {std::max(0, rowAtContentY(scrollY)), -1};
    moveToMatch(+1);
    update();
}

void ResultView::findPrevious()
{
    if (currentMatchOrdinal == 0 && currentMatchAt.row < 0)
        currentMatchAt = {std::max(0, rowAtContentY(scrollY)), std::numeric_limits<int>::max()};
    moveToMatch(-1);
    update();
}

void ResultView::revealPosition(const TextPosition& position)
{
    if (position.row < 0 || position.row >= rows.size())
        return;
    const Row& r = rows[position.row];
    const QVector<int>& starts = r.wrap.lineStarts();
    const int wrapLine = std::max(0, static_cast<int>(std::upper_bound(starts.cbegin(), starts.cend(), position.offset)
                                                      - starts.cbegin()) - 1);
    const int line = shownLineOf(position.row, wrapLine);
    const qreal lineHeight = glyphsOf(position.row).lineHeight();
    const qreal y = textTop(position.row) + line * lineHeight;
    if (y < scrollY || y + lineHeight > scrollY + height())
        setContentY(y - (height() - lineHeight) / 2); // centred
    update();
}

// --- fonts and sizes --------------------------------------------------------------------------

void ResultView::setCommandPixelSize(int value)
{
    if (value == commandPixelSize)
        return;
    commandPixelSize = value;
    commandGlyphs = GlyphWidths(sizedFont(QGuiApplication::font(), value));
    needFullLayout = true;
    emit fontsChanged();
    scheduleLayout();
}

void ResultView::setResultPixelSize(int value)
{
    if (value == resultPixelSize)
        return;
    resultPixelSize = value;
    resultGlyphs = GlyphWidths(sizedFont(fixedPitchFont(), value));
    needFullLayout = true;
    emit fontsChanged();
    scheduleLayout();
}

void ResultView::setTimePixelSize(int value)
{
    if (value == timePixelSize)
        return;
    timePixelSize = value;
    timeFont = sizedFont(QGuiApplication::font(), value);
    needFullLayout = true; // the first lines make room for the stamp
    emit fontsChanged();
    scheduleLayout();
}

void ResultView::setRowInset(int value)
{
    if (value == rowInset)
        return;
    rowInset = value;
    highlightWidth = value;
    needFullLayout = true;
    emit fontsChanged();
    scheduleLayout();
}

void ResultView::setTextMargin(int value)
{
    if (value == textMargin)
        return;
    textMargin = value;
    needFullLayout = true;
    emit fontsChanged();
    scheduleLayout();
}

// --- drawing ----------------------------------------------------------------------------------

void ResultView::paintSentToSeveralMark(QPainter* painter, const QRectF& background, const QRectF& timeDrawn) const
{
    painter->fillRect(QRectF(background.left(), background.top(), std::max(2, textMargin / 3), background.height()),
                      kSentToSeveral);
    QFont markFont = timeFont;
    markFont.setPixelSize(std::max(1, timePixelSize * 4 / 3));
    painter->setFont(markFont);
    painter->setPen(kSentToSeveral);
    const QRectF markArea(background.left(), timeDrawn.top(), timeDrawn.left() - background.left() - rowInset * 2,
                          timeDrawn.height());
    painter->drawText(markArea, Qt::AlignRight | Qt::AlignVCenter, kSentToSeveralMark);
}

void ResultView::paintTransferMarks(QPainter* painter, const QRectF& background, const QRectF& timeDrawn,
                                    int row) const
{
    const qreal stripe = std::max(2, textMargin / 3);
    painter->fillRect(QRectF(background.left(), background.top(), stripe, background.height()), kTransfer);
    QFont markFont = timeFont;
    markFont.setPixelSize(std::max(1, timePixelSize * 4 / 3));
    painter->setFont(markFont);
    painter->setPen(kTransfer);
    const QRectF markArea(background.left(), timeDrawn.top(), timeDrawn.left() - background.left() - rowInset * 2,
                          timeDrawn.height());
    painter->drawText(markArea, Qt::AlignRight | Qt::AlignVCenter, kTransferMark);
    if (!listModel || listModel->runningTransferRow() != rows.size() - 1 - row)
        return;
    const QRectF track(background.left() + stripe, background.bottom() - stripe, background.width() - stripe, stripe);
    painter->fillRect(track, kTransferTrack);
    const double fraction = listModel->transferFraction();
    if (fraction > 0)
        painter->fillRect(QRectF(track.left(), track.top(), track.width() * std::min(1.0, fraction), track.height()),
                          kTransfer);
}

QVector<ResultView::StyledSpan> ResultView::styledSpans(int row, int start, int end) const
{
    const Row& r = rows[row];
    if (!r.isStyled)
        return {{start, end, TextStyle()}};
    const QVector<StyledText::Run>& runs = r.styled.runs();
    QVector<StyledSpan> spans;
    int index = r.styled.runAt(start);
    int from = start;
    while (from < end) {
        const int next = index + 1 < runs.size() ? std::min(end, runs[index + 1].start) : end;
        if (next > from)
            spans.append({from, next, index >= 0 ? runs[index].style : TextStyle()});
        from = std::max(from, next);
        ++index;
    }
    return spans;
}

void ResultView::paintStyledBackgrounds(QPainter* painter, int row, int start, int end, QPointF origin) const
{
    const QByteArray& bytes = shownTextOf(row).bytes();
    const GlyphWidths& glyphs = glyphsOf(row);
    for (const StyledSpan& span : styledSpans(row, start, end)) {
        const QColor color = TerminalPalette::background(span.style);
        if (!color.isValid())
            continue;
        const qreal x1 = RowWrap::xOf(bytes, start, span.from, glyphs);
        const qreal x2 = RowWrap::xOf(bytes, start, span.to, glyphs);
        painter->fillRect(QRectF(origin.x() + x1, origin.y(), x2 - x1, glyphs.lineHeight()), color);
    }
}

void ResultView::paintLineText(QPainter* painter, int row, int start, int end, QPointF origin) const
{
    // What each character shows, one string per stretch of one style: a plain line is one.
    const Row& r = rows[row];
    const QByteArray& bytes = shownTextOf(row).bytes();
    const GlyphWidths& glyphs = glyphsOf(row);
    const qreal baseline = origin.y() + glyphs.ascent();
    // A debug-log entry's time stamp is gray.
    const bool entryStart = r.debugLog && (start == 0 || bytes[start - 1] == '\n');
    QVector<StyledSpan> spans = styledSpans(row, start, end);
    if (entryStart) {
        const int timeEnd = std::min(end, start + kDebugLogTimeChars);
        spans = {{start, timeEnd, TextStyle()}, {timeEnd, end, TextStyle()}};
    }
    qreal x = 0;
    const char* p = bytes.constData() + start;
    QFont font = glyphs.font();
    painter->setFont(font);
    for (int i = 0; i < spans.size(); ++i) {
        const StyledSpan& span = spans[i];
        QString shown;
        shown.reserve(span.to - span.from);
        const qreal left = x;
        const char* stop = bytes.constData() + span.to;
        while (p < stop) {
            const Utf8Char c = decodeUtf8(p, stop);
            glyphs.appendShown(shown, c.code, x);
            x += glyphs.advance(c.code, x);
            p += c.length;
        }
        if (font.bold() != span.style.bold || font.underline() != span.style.underline) {
            font.setBold(span.style.bold);
            font.setUnderline(span.style.underline);
            painter->setFont(font);
        }
        painter->setPen(entryStart && i == 0 ? kDebugLogTime : TerminalPalette::foreground(span.style));
        painter->drawText(QPointF(origin.x() + left, baseline), shown);
    }
}

void ResultView::paint(QPainter* painter)
{
    if (rows.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const qreal inset = topInset();
    const qreal viewTop = scrollY;
    const qreal viewBottom = scrollY + height();
    const TextPosition selFrom = hasSelection() ? std::min(selectionAnchor, selectionCursor) : TextPosition();
    const TextPosition selTo = hasSelection() ? std::max(selectionAnchor, selectionCursor) : TextPosition();
    const qreal textX = rowInset + textMargin;

    int first = rowAtContentY(std::max<qreal>(0, viewTop));
    if (first < 0)
        first = 0;
    for (int row = first; row < rows.size() && tops[row] < viewBottom; ++row) {
        const Row& r = rows[row];
        if (r.height <= 0)
            continue; // hidden by the filter
        const qreal rowTop = tops[row] - scrollY + inset;
        const QRectF background(rowInset, rowTop + rowInset, width() - 2 * rowInset, r.height - 2 * rowInset);
        if (r.transfer)
            painter->fillRect(background, kTransferBackground);
        else if (!r.isCmd)
            painter->fillRect(background, kResultBackground);

        const ResultText& text = shownTextOf(row);
        const QByteArray& bytes = text.bytes();
        const GlyphWidths& glyphs = glyphsOf(row);
        const qreal lineHeight = glyphs.lineHeight();
        const QVector<int>& starts = r.wrap.lineStarts();
        const int lines = shownLineCount(row);
        const qreal firstLineTop = textTop(row) - scrollY + inset;
        const int firstLine = std::max(0, static_cast<int>((0 - firstLineTop) / lineHeight));
        const int endLine = std::min(lines, static_cast<int>((height() - firstLineTop) / lineHeight) + 1);
        const QVector<TextMatcher::Match>& matches = r.matches;

        for (int shownLine = firstLine; shownLine < endLine; ++shownLine) {
            const int line = wrapLineOf(row, shownLine);
            const int start = starts[line];
            const int end = lineEndOf(row, line);
            const qreal lineTop = firstLineTop + shownLine * lineHeight;
            if (r.isStyled)
                paintStyledBackgrounds(painter, row, start, end, QPointF(textX, lineTop));
            auto span = [&](int from, int to, const QColor& color) {
                from = std::max(from, start);
                to = std::min(to, end);
                if (from >= to)
                    return;
                const qreal x1 = RowWrap::xOf(bytes, start, from, glyphs);
                const qreal x2 = RowWrap::xOf(bytes, start, to, glyphs);
                painter->fillRect(QRectF(textX + x1, lineTop, x2 - x1, lineHeight), color);
            };
            // Matches of the find, the current one stronger.
            if (!matches.isEmpty()) {
                auto it = std::lower_bound(matches.cbegin(), matches.cend(), start,
                                           [](const TextMatcher::Match& m, int at) { return m.start + m.length <= at; });
                for (; it != matches.cend() && it->start < end; ++it) {
                    const bool isCurrent = row == currentMatchAt.row && it->start == currentMatchAt.offset
                                           && currentMatchOrdinal > 0;
                    span(it->start, it->start + it->length, isCurrent ? kCurrentMatch : kMatch);
                }
            }
            // The selection; a selected line break shows as a sliver after the line.
            if (selFrom.row >= 0 && row >= selFrom.row && row <= selTo.row) {
                const int from = row == selFrom.row ? selFrom.offset : 0;
                const int to = row == selTo.row ? selTo.offset : std::numeric_limits<int>::max();
                span(from, to, kSelection);
                if (from <= end && to > end && end < bytes.size()) {
                    const qreal x = RowWrap::xOf(bytes, start, end, glyphs);
                    painter->fillRect(QRectF(textX + x, lineTop, lineHeight / 3, lineHeight), kSelection);
                }
            }
            paintLineText(painter, row, start, end, QPointF(textX, lineTop));
        }

        // The time stamp, top right beside the first line; a command typed once for several
        // boxes is marked beside it and along its left edge.
        const CmdResultItem* item = listModel ? listModel->rowItem(rows.size() - 1 - row) : nullptr;
        if (item && stampShown(row)) {
            painter->setFont(timeFont);
            painter->setPen(kTimeColor);
            const QRectF timeDrawn = timeRect(row, rowTop);
            painter->drawText(timeDrawn, Qt::AlignRight | Qt::AlignTop, item->time);
            if (item->isCmd && item->sentToSeveral)
                paintSentToSeveralMark(painter, background, timeDrawn);
            if (r.transfer)
                paintTransferMarks(painter, background, timeDrawn, row);
        }
        if (row == current) {
            QPen pen(kHighlightBorder);
            pen.setWidthF(highlightWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            const qreal half = highlightWidth / 2.0;
            painter->drawRect(QRectF(half, rowTop + half, width() - highlightWidth, r.height - highlightWidth));
        }
    }
}
