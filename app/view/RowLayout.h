#pragma once

#include "app/view/GlyphWidths.h"
#include "app/view/RowWrap.h"
#include "app/view/TextPosition.h"

#include <QFont>
#include <QRectF>
#include <QVector>

class RowSource;

// Where a row source's rows go: each row's text wrapped to the view's width (RowWrap), the
// lines it shows (all, or those its source lists, each text line with all its wrapped lines),
// its height, and the rows' tops as a running sum; and back from a place to the row, line and
// byte there. Incremental: a row that grew is wrapped on from where it stopped, and only the
// tops from the first row that changed are summed again. Coordinates are the content's: y 0 is
// the first row's top, x 0 the view's left edge.
class RowLayout
{
public:
    // The view's width and the sizes and fonts rows are laid out with.
    struct Metrics {
        qreal width = 0;
        int rowInset = 2;      // from the row's edge to its background
        int textMargin = 10;   // from the background to the text
        int timePixelSize = 12;
        GlyphWidths commandGlyphs;
        GlyphWidths resultGlyphs;
        QFont timeFont;
    };

    explicit RowLayout(const RowSource& shown) : source(&shown) {}

    // The rows laid out, as they show.
    [[nodiscard]] const RowSource& rowSource() const { return *source; }
    // Lays out the rows of `shown` (the same rows, shown through another source): the lines
    // every row shows, its height and every top are taken again; the wrap stays.
    void setSource(const RowSource& shown);
    // The sizes and fonts rows are laid out with.
    [[nodiscard]] const Metrics& metrics() const { return sizes; }
    // New sizes or fonts: every row must be wrapped again (needsFullLayout).
    void setMetrics(const Metrics& metrics);
    // A new width: every row must be wrapped again once the width differs from the one laid out.
    void setWidth(qreal width) { sizes.width = width; }
    // True when rows must be wrapped again from their starts before they are shown.
    [[nodiscard]] bool needsFullLayout() const { return metricsChanged || textWidth() != laidOutWidth; }
    // Takes the current sizes as those the rows are now being wrapped again for.
    void beginFullLayout();

    // Forgets every row.
    void clear();
    // Takes the source's rows beyond those taken: empty, to be laid out.
    void syncRows();
    // Starts `row` over: wrapped from its start at the current width (its text was replaced).
    void restartRow(int row);
    // Marks `row` to be laid out again (its text grew).
    void markDirty(int row);
    // True while `row` waits to be laid out.
    [[nodiscard]] bool isDirty(int row) const { return rows[row].dirty; }
    // The first row whose layout or top may be out of date: those above it are right.
    [[nodiscard]] int firstStaleRow() const { return topsValidUpTo; }
    // Wraps what `row`'s text gained, takes the lines it shows and its height; it is clean then.
    void layOutRow(int row);
    // Takes again the lines `row` shows (its source decided anew) and its height.
    void reshowRow(int row);
    // Sums the tops again from the first stale row on.
    void updateTops();

    // The rows taken from the source.
    [[nodiscard]] int rowCount() const { return rows.size(); }
    // The height of all rows.
    [[nodiscard]] qreal contentHeight() const { return tops.last(); }
    // Where a row starts (its top edge).
    [[nodiscard]] qreal top(int row) const { return tops[row]; }
    // A row's whole height, its margins included; 0 for a row that shows nothing.
    [[nodiscard]] qreal height(int row) const { return rows[row].height; }
    // The row at content y `y`; -1 above the first and below the last.
    [[nodiscard]] int rowAt(qreal y) const;
    // The y of a row's first line, and the x where every line starts.
    [[nodiscard]] qreal textTop(int row) const;
    [[nodiscard]] qreal textLeft() const { return sizes.rowInset + sizes.textMargin; }
    // The width text may take (the view's, less the margins).
    [[nodiscard]] qreal textWidth() const;
    // What a row is wrapped to: the text width, but never narrower than a few characters.
    [[nodiscard]] qreal wrapWidth() const;
    // How a row's characters are measured and drawn: commands in the proportional font, other
    // rows in the fixed-pitch one.
    [[nodiscard]] const GlyphWidths& glyphs(int row) const;

    // Lines a row's text wraps to (a text that ends with a line break shows no empty line after it).
    [[nodiscard]] int wrapLineCount(int row) const;
    // Of those, the lines that show.
    [[nodiscard]] int shownLineCount(int row) const;
    // The wrapped line that shown line `shownLine` of `row` is.
    [[nodiscard]] int wrapLineOf(int row, int shownLine) const;
    // The shown line that holds byte `offset` of `row`.
    [[nodiscard]] int shownLineAt(int row, int offset) const;
    // Where wrapped line `line` starts and ends (before its line break).
    [[nodiscard]] int lineStart(int row, int line) const { return rows[row].wrap.lineStarts()[line]; }
    [[nodiscard]] int lineEnd(int row, int line) const;
    // Bytes of the row's text wrapped so far.
    [[nodiscard]] int takenBytes(int row) const { return rows[row].wrap.takenBytes(); }
    // The place under content point (`x`, `y`): above the rows the first row's start, below them
    // the last row's end, beside a row's lines its start or end.
    [[nodiscard]] TextPosition positionAt(qreal x, qreal y) const;

    // The time stamp's place for a row whose top is at `rowTop`: at the top right.
    [[nodiscard]] QRectF timeRect(int row, qreal rowTop) const;
    // True when the row's stamp shows (it shows its first line: beside it the stamp has room).
    [[nodiscard]] bool stampShown(int row) const;
    // The font of the marks beside a stamp (⇉, ⇅): the time's, a third larger.
    [[nodiscard]] QFont markFont() const;

private:
    struct Row {
        RowWrap wrap;
        qreal height = 0;      // 0: shows nothing
        bool dirty = true;
        bool listed = false;   // shows only the lines in `shown` (else every line)
        QVector<int> shown;    // the wrapped lines it shows, when listed
        int settledEntries = 0; // entries of the source's list turned into `shown` for good
        int settledShown = 0;   // and the part of `shown` they make
    };

    // Takes again the lines every row shows, and every top.
    void reshowAll();
    // The shown line nearest to wrapped line `wrapLine` (itself when it shows).
    [[nodiscard]] int shownLineOf(int row, int wrapLine) const;
    [[nodiscard]] qreal stampWidth(int row) const;      // the time and its mark
    [[nodiscard]] qreal firstLineWidth(int row) const;  // left of the time stamp
    [[nodiscard]] qreal rowHeight(int row) const;
    void takeShownLines(int row);

    const RowSource* source;
    Metrics sizes;
    bool metricsChanged = true;
    qreal laidOutWidth = -1;
    QVector<Row> rows;
    QVector<qreal> tops{0}; // content y of each row's top, and the end as the last entry
    int topsValidUpTo = 0;  // tops[0..topsValidUpTo] are right
};
