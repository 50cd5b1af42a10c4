#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

// A fleet's progress on standard error. On a terminal one line redrawn in place (a bar of boxes
// done out of the total, how many run and how many failed, the box running longest, the bytes
// of files copied and their rate when the run copies files, the time elapsed), fitted to the
// terminal's width, which other messages push up; otherwise plain lines, one when a box starts,
// one when a file was copied and one when a box ends, that read well in a log.
class ProgressLine : public QObject
{
    Q_OBJECT
public:
    // What the bar shows.
    struct State {
        int done = 0;
        int total = 0;
        int running = 0;
        int failed = 0;
        QString slowest;     // the box running longest, empty when none runs
        qint64 slowestMs = 0; // how long it has run
        qint64 elapsedMs = 0;
        qint64 transferBytes = -1; // bytes of files copied so far; -1: the run copies none
        double transferRate = 0;   // bytes a second of the files being copied
    };

    ProgressLine(std::FILE* stream, bool terminal, int totalBoxes, QObject* parent = nullptr);

    // True when the stream is a terminal (isatty / _isatty).
    [[nodiscard]] static bool isTerminal(std::FILE* stream);

    // `index`: the box's place in the list, from 0.
    void boxStarted(int index, const QString& target);
    void boxFinished(int index, const QString& target, const QString& outcome, double seconds, bool failed);
    // Files: the bytes copied so far by every box and the rate of those being copied; drawn
    // with the bar's next redraw (once a second), never line by line.
    void transfersAt(qint64 bytes, double bytesPerSecond);
    // A file copied (its outcome's text): a plain line when not on a terminal, where the bar
    // tells the bytes instead.
    void transferDone(int index, const QString& target, const QString& text);
    // A line of its own (a failure, the summary): the bar makes room and comes back below it.
    void message(const QString& line);
    // Removes the bar for good.
    void finish();

    // The bar line as drawn for a state on a terminal `columns` wide: at most columns - 1
    // columns (a CJK character takes two), so that the cursor never reaches the last column,
    // where some terminals wrap. Where the full line does not fit, the least important parts
    // give way first: the bar shrinks, then the slowest box's target is shortened (its end
    // kept: that is where targets differ), then the bar goes, then the slowest box, then the
    // files' bytes and rate, then the running count, then the failed count, then the time; the
    // count "done/total" stays.
    [[nodiscard]] static QString barText(const State& state, int columns);
    // Terminal columns a text takes: two for East Asian wide characters, one for the others.
    [[nodiscard]] static int columnsOf(const QString& text);

private:
    void redraw();
    void clearBar();
    [[nodiscard]] State state() const;

    std::FILE* out;
    bool onTerminal;
    int total;
    int done = 0;
    int failed = 0;
    qint64 transferBytes = -1;
    double transferRate = 0;
    struct Running {
        QString target;
        qint64 startMs = 0; // on `clock`
    };
    QMap<int, Running> running; // by the box's place in the list
    bool shown = false;
    int drawnWidth = 0;
    QElapsedTimer clock;
    QTimer tick;
};
