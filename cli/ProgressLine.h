#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

// A fleet's progress on standard error. On a terminal one line redrawn in place (a bar of boxes
// done out of the total, the current target, the time elapsed), which other messages push up;
// otherwise plain lines, one when a box starts and one when it ends, that read well in a log.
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

    // The bar line as drawn, for a given state (tests).
    [[nodiscard]] static QString barText(int done, int total, const QString& target, qint64 elapsedMs);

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
