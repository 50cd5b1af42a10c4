#pragma once

#include "session/text/ResultText.h"
#include "session/text/TextStyle.h"

#include <QByteArray>
#include <QVector>

// A result row's text as the list shows it, made from the bytes as received: SGR sequences are
// taken out and become style runs; other escape sequences and control characters (but tab,
// line feed and carriage return) become caret text ("^[[K", "^G") in a run of their own. Built
// incrementally: each call takes only the bytes not taken yet, so a growing row costs in
// proportion to each piece; a sequence cut off at the end waits for its rest. The style runs
// on through the row's lines and pieces; the row starts at the default style.
class StyledText
{
public:
    // The style from byte `start` of the shown text up to the next run's start.
    struct Run {
        int start = 0;
        TextStyle style;
    };

    // Takes the bytes of `received` not taken yet (the received text only grows).
    void extend(const QByteArray& received);
    void clear();

    [[nodiscard]] const ResultText& text() const { return shown; }
    // Runs in rising order of start; none before the first change from the default style.
    [[nodiscard]] const QVector<Run>& runs() const { return styleRuns; }
    // Bytes of the received text taken; a sequence cut off at the end is not taken yet.
    [[nodiscard]] int takenBytes() const { return taken; }
    // The run in effect at byte `offset` of the shown text (its index; -1: the default style).
    [[nodiscard]] int runAt(int offset) const;

private:
    void setStyle(const TextStyle& style, int at);

    ResultText shown;
    QVector<Run> styleRuns;
    TextStyle current; // the style the SGR sequences have set so far
    int taken = 0;
};
