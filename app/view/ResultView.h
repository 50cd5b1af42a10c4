#pragma once

#include "app/view/LineFilter.h"
#include "app/view/ModelRowSource.h"
#include "app/view/RowFind.h"
#include "app/view/RowLayout.h"
#include "app/view/TextSelection.h"

#include <QElapsedTimer>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTimer>

#include "session/ListModelCmdResult.h"

// The list of commands and results, drawn by itself: newest at the bottom, each row's text
// wrapped to the view (at a blank, or anywhere in a word too long for the line), results in the
// system's fixed-pitch font. Only what is on screen is drawn, and nothing is created per line: a
// row keeps the byte offsets where its shown lines start, found once as its text arrives. Text
// is selected with the mouse, within a row or across rows; a find highlights every match.
//
// The item is the QML face: it takes the model's changes, scrolls, handles the mouse and the
// sizes, and has the work done by the classes of its concerns: the model's rows as a row source
// (ModelRowSource), the find (RowFind), the line filter as a row source over them (LineFilter),
// the layout (RowLayout), the selection (TextSelection) and the painting (RowPainter).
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

    [[nodiscard]] CListModelCmdResult* model() const { return modelRows.model(); }
    void setModel(CListModelCmdResult* value);
    [[nodiscard]] int count() const { return modelRows.rowCount(); }
    [[nodiscard]] int currentIndex() const { return current < 0 ? -1 : modelRows.modelRow(current); }
    void setCurrentIndex(int modelRow);
    [[nodiscard]] qreal contentY() const { return scrollY; }
    void setContentY(qreal value);
    [[nodiscard]] qreal contentHeight() const;
    [[nodiscard]] bool atEnd() const;
    [[nodiscard]] bool hasSelection() const { return selection.hasText(); }
    [[nodiscard]] QString findText() const { return finder.word(); }
    void setFindText(const QString& word);
    [[nodiscard]] int matchCount() const { return finder.count(); }
    [[nodiscard]] int currentMatch() const { return finder.currentNumber(); }
    [[nodiscard]] bool lineFilter() const { return lineFilterOn; }
    void setLineFilter(bool on);

    [[nodiscard]] QFont resultFont() const { return layout.metrics().resultGlyphs.font(); }
    void setCommandPixelSize(int value);
    void setResultPixelSize(int value);
    void setTimePixelSize(int value);
    void setRowInset(int value);
    void setTextMargin(int value);

    // The model row at `y` in the view, or -1 where there is none.
    Q_INVOKABLE int rowAt(qreal y) const;
    // The text selected with the mouse as shown; empty without a selection.
    Q_INVOKABLE QString selectedText() const;
    // Drops the selection.
    Q_INVOKABLE void clearSelection();
    // Puts the selection on the clipboard; false when there is none.
    Q_INVOKABLE bool copySelection() const;
    // What model row `row` shows, as shown (a command with "# ", a debug-log page in plain text).
    Q_INVOKABLE QString shownText(int row) const;
    // The lines model row `row` shows, as wrapped to the view's width (for tests and diagnostics).
    Q_INVOKABLE QStringList shownLines(int row) const;
    // The width the rows' text is wrapped to.
    Q_INVOKABLE qreal lineWidth() const { return layout.textWidth(); }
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

    // Makes the next (previous) match current, round the ends, and brings it into the view.
    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    // Scrolls by a page less a line.
    Q_INVOKABLE void pageUp();
    Q_INVOKABLE void pageDown();
    Q_INVOKABLE void scrollToTop();
    // Scrolls to the newest line, and follows it from then on.
    Q_INVOKABLE void scrollToEnd();
    Q_INVOKABLE void scrollBy(qreal dy);

    // Draws the part of the view the painter is clipped to, every pixel of it (RowPainter).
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
    // Where the view was when the filter went on.
    struct ViewPlace {
        bool atEnd = true;
        int row = -1;
        qreal offset = 0; // pixels below the row's top
    };

    void rowsInserted();
    void rowChanged(int modelRow);
    void modelReset();
    void layOutDirtyRows();
    void relayoutAll();
    // Brings a row's shown text up to the model's; starts it over when it was replaced.
    void refreshRow(int row);
    // Starts a row's layout, find and filter over (its text was replaced, or the width changed).
    void restartRow(int row);
    // The filter and every row's shown lines again (the filter or the word changed).
    void refilter();
    void recountMatches();
    void moveToMatch(int step);
    void revealPosition(const TextPosition& position);
    void clampScroll();
    void scheduleLayout();
    void scheduleGrowth();
    void autoScroll();
    // The sizes and fonts the rows are laid out with, after one of them changed.
    void setMetrics(const RowLayout::Metrics& metrics);

    [[nodiscard]] bool filtering() const { return lineFilterOn && !finder.isEmpty(); }
    [[nodiscard]] int rowOf(int modelRow) const; // -1 out of range
    [[nodiscard]] qreal topInset() const;        // empty space above the rows when they are few
    [[nodiscard]] TextPosition positionAt(QPointF point) const;

    ModelRowSource modelRows;     // oldest first
    RowFind finder{modelRows};
    LineFilter filter{modelRows, finder};
    RowLayout layout{modelRows};  // over the filter while it filters
    TextSelection selection;
    qreal scrollY = 0;
    bool followEnd = true;
    int current = -1;             // oldest first

    bool selecting = false;
    QPointF lastMouse;
    QTimer autoScrollTimer;
    QTimer growthPacer;           // the next layout of rows that grew, when one was just done
    QElapsedTimer sinceLayout;
    int zoomWheelAngle = 0;       // Ctrl+wheel turned since the last zoom step (touchpads send fractions)

    bool lineFilterOn = false;
    ViewPlace filterReturn;

    int commandPixelSize = 20;
    int resultPixelSize = 16;
    int timePixelSize = 12;
    int rowInset = 2;
    int textMargin = 10;
    int highlightWidth = 2;
};
