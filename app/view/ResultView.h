#pragma once

#include "app/view/GlyphWidths.h"
#include "app/view/RowWrap.h"
#include "app/view/TextMatcher.h"
#include "session/text/ResultText.h"
#include "session/text/StyledText.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVector>

#include <memory>

#include "session/ListModelCmdResult.h"

// The list of commands and results, drawn by itself: newest at the bottom, each row's text
// wrapped to the view (at a blank, or anywhere in a word too long for the line), results in the
// system's fixed-pitch font. Only what is on screen is drawn, and nothing is created per line: a
// row keeps the byte offsets where its shown lines start, found once as its text arrives. Text
// is selected with the mouse, within a row or across rows; a find highlights every match.
//
// Rows are numbered as in the model (0 is the newest).
class ResultView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(CListModelCmdResult* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentHeightChanged)
    // True while the view shows the newest line: new output keeps it there.
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY contentYChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The word to find (empty: no find); the number of matches, and which one is current (1 on).
    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY findChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY findChanged)
    Q_PROPERTY(int currentMatch READ currentMatch NOTIFY findChanged)
    // Only the lines that hold a match show (with the commands whose output has them); off
    // again, the view is back where it was when the filter went on.
    Q_PROPERTY(bool lineFilter READ lineFilter WRITE setLineFilter NOTIFY lineFilterChanged)
    // Sizes, in pixels (the document scales its design sizes).
    Q_PROPERTY(int commandPixelSize MEMBER commandPixelSize WRITE setCommandPixelSize NOTIFY fontsChanged)
    Q_PROPERTY(int resultPixelSize MEMBER resultPixelSize WRITE setResultPixelSize NOTIFY fontsChanged)
    Q_PROPERTY(int timePixelSize MEMBER timePixelSize WRITE setTimePixelSize NOTIFY fontsChanged)
    Q_PROPERTY(int rowInset MEMBER rowInset WRITE setRowInset NOTIFY fontsChanged)
    Q_PROPERTY(int textMargin MEMBER textMargin WRITE setTextMargin NOTIFY fontsChanged)
    Q_PROPERTY(int highlightWidth MEMBER highlightWidth NOTIFY fontsChanged)
    // The font of result rows (the system's fixed-pitch font at resultPixelSize).
    Q_PROPERTY(QFont resultFont READ resultFont NOTIFY fontsChanged)

public:
    explicit ResultView(QQuickItem* parent = nullptr);
    ~ResultView() override;

    [[nodiscard]] CListModelCmdResult* model() const { return listModel; }
    void setModel(CListModelCmdResult* value);
    [[nodiscard]] int count() const { return rows.size(); }
    [[nodiscard]] int currentIndex() const { return current < 0 ? -1 : rows.size() - 1 - current; }
    void setCurrentIndex(int modelRow);
    [[nodiscard]] qreal contentY() const { return scrollY; }
    void setContentY(qreal value);
    [[nodiscard]] qreal contentHeight() const;
    [[nodiscard]] bool atEnd() const;
    [[nodiscard]] bool hasSelection() const { return selectionAnchor.row >= 0 && selectionAnchor != selectionCursor; }
    [[nodiscard]] QString findText() const { return matcher.word(); }
    void setFindText(const QString& word);
    [[nodiscard]] int matchCount() const { return totalMatches; }
    [[nodiscard]] int currentMatch() const { return currentMatchOrdinal; }
    [[nodiscard]] bool lineFilter() const { return lineFilterOn; }
    void setLineFilter(bool on);

    [[nodiscard]] QFont resultFont() const { return resultGlyphs.font(); }
    void setCommandPixelSize(int value);
    void setResultPixelSize(int value);
    void setTimePixelSize(int value);
    void setRowInset(int value);
    void setTextMargin(int value);

    // The model row at `y` in the view, or -1 where there is none.
    Q_INVOKABLE int rowAt(qreal y) const;
    // The text selected with the mouse as shown; empty without a selection.
    Q_INVOKABLE QString selectedText() const;
    Q_INVOKABLE void clearSelection();
    // Puts the selection on the clipboard; false when there is none.
    Q_INVOKABLE bool copySelection() const;
    // What model row `row` shows, as shown (a command with "# ", a debug-log page in plain text).
    Q_INVOKABLE QString shownText(int row) const;
    // The lines model row `row` shows, as wrapped to the view's width (for tests and diagnostics).
    Q_INVOKABLE QStringList shownLines(int row) const;
    // The width the rows' text is wrapped to.
    Q_INVOKABLE qreal lineWidth() const { return textWidth(); }
    // The area of model row `row` in the view's coordinates (empty out of range).
    Q_INVOKABLE QRectF rowRect(int row) const;
    // Where shown line `line` of model row `row` is drawn: from the text's left edge to the end
    // of its last character, in the view's coordinates (empty out of range).
    Q_INVOKABLE QRectF lineRect(int row, int line) const;
    // Where the time stamp of model row `row` is drawn (empty when it is not).
    Q_INVOKABLE QRectF stampRect(int row) const;
    // The stretches of shown line `line` of model row `row` as drawn, each a map: "text",
    // "color" and "background" (names; the background empty where the row's own shows),
    // "bold", "underline", "caret" (for tests and diagnostics).
    Q_INVOKABLE QVariantList styleRuns(int row, int line) const;
    // The find's matches in model row `row`, each a map: "at" (a character index in what the
    // row shows) and "text" (for tests and diagnostics).
    Q_INVOKABLE QVariantList matchesIn(int row) const;

    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    Q_INVOKABLE void pageUp();
    Q_INVOKABLE void pageDown();
    Q_INVOKABLE void scrollToTop();
    Q_INVOKABLE void scrollToEnd();
    Q_INVOKABLE void scrollBy(qreal dy);

    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void countChanged();
    void currentIndexChanged();
    void contentYChanged();
    void contentHeightChanged();
    void selectionChanged();
    void findChanged();
    void lineFilterChanged();
    void fontsChanged();
    // A right click on a row (the row is current by then), at `x`, `y` in the view.
    void contextMenuRequested(qreal x, qreal y);
    // A double click on a command row.
    void commandDoubleClicked(const QString& command);
    // Ctrl and the wheel: one step larger (steps > 0) or smaller per notch.
    void zoomRequested(int steps);

protected:
    void updatePolish() override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A place in the shown text: a row (oldest first) and a byte offset in what it shows.
    struct TextPosition {
        int row = -1;
        int offset = 0;
        bool operator==(const TextPosition& o) const { return row == o.row && offset == o.offset; }
        bool operator!=(const TextPosition& o) const { return !(*this == o); }
        bool operator<(const TextPosition& o) const { return row < o.row || (row == o.row && offset < o.offset); }
    };
    struct Row {
        bool isCmd = false;
        bool debugLog = false;
        bool transfer = false;  // a file transfer's row: rewritten as it goes, drawn in its own colours
        bool ownText = false;   // shows `shown` (a command, a debug-log page, a transfer); else the model's text
        bool isStyled = false;  // output with escapes or control characters: shows `styled`
        ResultText shown;
        StyledText styled;
        int plainBytes = 0;     // bytes of the model's text seen to need no styling
        RowWrap wrap;
        qreal height = 0;       // the row's whole height, spacing included (0: hidden by the filter)
        QVector<TextMatcher::Match> matches;
        int searchedBytes = 0;  // bytes of the shown text the find has looked through
        // The line filter: the wrapped lines of a result row that show, those of its first
        // `filterDoneLines` for good (their line has ended); a command row shows whole or not.
        QVector<int> filterLines;
        int filterDoneLines = 0;
        bool filterHeader = false;
        bool dirty = true;
    };
    // Where the view was when the filter went on.
    struct ViewPlace {
        bool atEnd = true;
        int row = -1;
        qreal offset = 0; // pixels below the row's top
    };
    // A stretch of one shown line in one style.
    struct StyledSpan {
        int from = 0;
        int to = 0;
        TextStyle style;
    };

    void rowsInserted();
    void rowChanged(int modelRow);
    void modelReset();
    void layOutDirtyRows();
    void relayoutAll();
    void refreshShownText(int row);
    void refreshStyledText(int row, const ResultText& received);
    // Starts a row's layout, find and filter over (its text was replaced, or the width changed).
    void restartRow(int row);
    void wrapRow(int row);
    void filterRow(int row);
    // Which command rows show as headers under the filter; returns the first that changed.
    int updateFilterHeaders();
    // The filter and every row's height again (the filter or the word changed).
    void applyFilterToAll();
    void updateTops(int fromRow);
    void searchRow(int row);
    void recountMatches();
    void moveToMatch(int step);
    void revealPosition(const TextPosition& position);
    void clampScroll();
    void scheduleLayout();
    void scheduleGrowth();
    void autoScroll();
    // The mark of a command typed once for several boxes: a stripe in the row's left margin and
    // "⇉" left of its time stamp (`timeDrawn`).
    void paintSentToSeveralMark(QPainter* painter, const QRectF& background, const QRectF& timeDrawn) const;
    // A transfer's row: a blue stripe on its left edge, "⇅" left of its time stamp, and while it
    // runs, a bar along its bottom edge that fills as the bytes go.
    void paintTransferMarks(QPainter* painter, const QRectF& background, const QRectF& timeDrawn, int row) const;

    [[nodiscard]] const ResultText& shownTextOf(int row) const;
    [[nodiscard]] const GlyphWidths& glyphsOf(int row) const;
    [[nodiscard]] int wrapLineCount(int row) const;   // lines the row's text wraps to
    [[nodiscard]] int shownLineCount(int row) const;  // of those, the lines that show
    [[nodiscard]] int wrapLineOf(int row, int shownLine) const;
    [[nodiscard]] int shownLineOf(int row, int wrapLine) const;
    [[nodiscard]] bool filtering() const { return lineFilterOn && !matcher.isEmpty(); }
    [[nodiscard]] qreal rowHeight(int row) const;
    [[nodiscard]] qreal firstLineWidth(int row) const; // left of the time stamp
    [[nodiscard]] qreal stampWidth(int row) const;     // the time and its mark
    [[nodiscard]] QRectF timeRect(int row, qreal rowTop) const;
    [[nodiscard]] bool stampShown(int row) const;
    // The stretches of bytes [start, end) of a row's shown text in one style each.
    [[nodiscard]] QVector<StyledSpan> styledSpans(int row, int start, int end) const;
    void paintStyledBackgrounds(QPainter* painter, int row, int start, int end, QPointF origin) const;
    void paintLineText(QPainter* painter, int row, int start, int end, QPointF origin) const;
    [[nodiscard]] int rowOf(int modelRow) const; // -1 out of range
    [[nodiscard]] QString filteredTextBetween(int row, int from, int to) const;
    [[nodiscard]] qreal textWidth() const;
    [[nodiscard]] qreal wrapWidth() const;
    [[nodiscard]] qreal textTop(int row) const; // y of the row's first line in content coordinates
    [[nodiscard]] qreal topInset() const;       // empty space above the rows when they are few
    [[nodiscard]] int rowAtContentY(qreal y) const;
    [[nodiscard]] TextPosition positionAt(QPointF point) const;
    [[nodiscard]] QString shownTextBetween(int row, int from, int to) const;
    [[nodiscard]] int lineEndOf(int row, int line) const;

    QPointer<CListModelCmdResult> listModel;
    QVector<Row> rows;            // oldest first
    QVector<qreal> tops;          // content y of each row's top, and the end as the last entry
    int topsValidUpTo = 0;        // tops[0..topsValidUpTo] are right
    qreal scrollY = 0;
    bool followEnd = true;
    bool needFullLayout = true;
    qreal laidOutWidth = -1;
    int current = -1;             // oldest first

    TextPosition selectionAnchor;
    TextPosition selectionCursor;
    bool selecting = false;
    QPointF lastMouse;
    QTimer autoScrollTimer;
    QTimer growthPacer;           // the next layout of rows that grew, when one was just done
    QElapsedTimer sinceLayout;
    int zoomWheelAngle = 0;       // Ctrl+wheel turned since the last zoom step (touchpads send fractions)

    TextMatcher matcher;
    int totalMatches = 0;
    int currentMatchOrdinal = 0;  // 1 on; 0 when none is current
    TextPosition currentMatchAt;  // its row and start
    bool lineFilterOn = false;
    ViewPlace filterReturn;

    int commandPixelSize = 20;
    int resultPixelSize = 16;
    int timePixelSize = 12;
    int rowInset = 2;
    int textMargin = 10;
    int highlightWidth = 2;
    GlyphWidths commandGlyphs;
    GlyphWidths resultGlyphs;
    QFont timeFont;
};
