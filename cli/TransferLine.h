#pragma once

#include <QString>

#include <cstdio>

// One box's file transfers on standard error: on a terminal the running transfer on one line
// redrawn in place (as often as its progress is reported, a few times a second), fitted to the
// terminal's width; otherwise nothing while it runs. Lines of their own (a transfer's outcome,
// a failure) push it up.
class TransferLine
{
public:
    TransferLine(std::FILE* stream, bool terminal);

    [[nodiscard]] bool onTerminal() const { return terminal; }
    [[nodiscard]] int columns() const;
    // Draws `text` (already fitted) in place of the line before; nothing when not on a terminal.
    void show(const QString& text);
    // A line of its own; the running line, if any, is cleared first and comes back with the next show().
    void message(const QString& line);
    // Clears the running line.
    void clear();

private:
    std::FILE* out;
    bool terminal;
    int drawnWidth = 0;
};
