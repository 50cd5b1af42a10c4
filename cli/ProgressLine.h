#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

// A fleet's progress on standard error. On a terminal one line redrawn in place (a bar of boxes
// done out of the total, the current target, the time elapsed), fitted to the terminal's width,
// which other messages push up; otherwise plain lines, one when a box starts and one when it
// ends, that read well in a log.
class ProgressLine : public QObject
{
    Q_OBJECT
public:
    ProgressLine(std::FILE* stream, bool terminal, int totalBoxes, QObject* parent = nullptr);

    // True when the stream is a terminal (isatty / _isatty).
    [[nodiscard]] static bool isTerminal(std::FILE* stream);

    void boxStarted(int index, const QString& target);
    void boxFinished(int index, const QString& target, const QString& outcome, double seconds);
    // A line of its own (a failure, the summary): the bar makes room and comes back below it.
    void message(const QString& line);
    // Removes the bar for good.
    void finish();

    // The bar line as drawn for a given state on a terminal `columns` wide: at most columns - 1
    // characters, so that the cursor never reaches the last column, where some terminals wrap.
    // Where the full line (about 80 columns) does not fit, the least important parts give way
    // first: the bar shrinks, then the target is shortened (its end kept: that is where targets
    // differ), then the bar goes, then the target, then the time; the count "done/total" stays.
    [[nodiscard]] static QString barText(int done, int total, const QString& target, qint64 elapsedMs, int columns);

private:
    void redraw();
    void clearBar();

    std::FILE* out;
    bool onTerminal;
    int total;
    int done = 0;
    QString current;
    bool shown = false;
    int drawnWidth = 0;
    QElapsedTimer clock;
    QTimer tick;
};
