/*
 * Redraws one line by overwriting it: drawnWidth holds the columns last drawn, show() blanks what
 * a shorter text leaves over, and message() clears the line before printing. Off a terminal
 * drawnWidth stays 0, so clear() writes nothing.
 */
#include "cli/TransferLine.h"

#include "cli/ProgressLine.h"
#include "cli/TerminalWidth.h"

namespace {
void put(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    // The running line has no newline, so a buffered stream could hold it back without this.
    std::fflush(out);
}
} // namespace

TransferLine::TransferLine(std::FILE* stream, bool onTerminal) : out(stream), terminal(onTerminal)
{
}

int TransferLine::columns() const
{
    return terminalColumns(out);
}

void TransferLine::show(const QString& text)
{
    if (!terminal)
        return;
    const int width = ProgressLine::columnsOf(text);
    // Carriage return and blanks over the rest of the line before: no terminal codes needed.
    put(out, QLatin1Char('\r') + text + QString(qMax(0, drawnWidth - width), QLatin1Char(' ')));
    drawnWidth = width;
}

void TransferLine::message(const QString& line)
{
    clear();
    put(out, line + QLatin1Char('\n'));
}

void TransferLine::clear()
{
    if (drawnWidth == 0)
        return;
    put(out, QLatin1Char('\r') + QString(drawnWidth, QLatin1Char(' ')) + QLatin1Char('\r'));
    drawnWidth = 0;
}
