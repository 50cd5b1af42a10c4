/*
 * Reports how a run over many boxes advances, either as a bar redrawn in place or as plain lines.
 * The box events update the counters and the map of running boxes; on a terminal, state() then
 * takes a snapshot, barText fits it to the width and redraw writes it over the previous line. A
 * one-second timer, started with the first box, keeps the times moving between events. Other text
 * has to go through message, because the bar's line must be blanked first and `drawnWidth` must
 * match what is on the screen.
 */
#include "cli/ProgressLine.h"

#include "cli/TerminalWidth.h"
#include "session/transfer/TransferRowText.h"
#include "util/ClockText.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr int kBarWidth = 24;
constexpr int kShortestBar = 10;
constexpr int kLongestTarget = 40;
constexpr int kShortTarget = 12; // as short as a target gets while the bar is still shown
constexpr int kShortestTarget = 4;
const QString kGap = QStringLiteral("  ");

// The last `width` characters of the target, with "…" in front when some are left out.
QString targetEnd(const QString& target, int width)
{
    if (target.size() <= width)
        return target;
    return QChar(0x2026) + target.right(width - 1);
}

QString bar(int doneBoxes, int totalBoxes, int width)
{
    // Multiplying before dividing keeps the fraction: 5 of 16 boxes at width 24 give 120 / 16 = 7
    // marks. Rounding down means the bar is full only once every box is done; a total of 0 draws
    // it empty.
    const int filled = totalBoxes > 0 ? width * doneBoxes / totalBoxes : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ");
}

QString elapsedText(qint64 ms)
{
    return clockText(ms / 1000);
}

void put(std::FILE* out, const QString& text)
{
    // The flush is needed because the bar carries no line feed that could push it out of a
    // buffered stream.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

bool isWide(uint c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}
} // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool terminal, int totalBoxes, QObject* parent)
    : QObject(parent), out(stream), onTerminal(terminal), total(totalBoxes)
{
    // Box start times and the elapsed time are both read from this clock, so they can be
    // subtracted from each other.
    clock.start();
    tick.setInterval(1000);
    connect(&tick, &QTimer::timeout, this, &ProgressLine::redraw);
}

bool ProgressLine::isTerminal(std::FILE* stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

int ProgressLine::columnsOf(const QString& text)
{
    int columns = 0;
    // Goes by code points, not UTF-16 units, so a character above 0xFFFF is measured once and not
    // as two surrogates.
    for (const uint c : text.toUcs4())
        columns += isWide(c) ? 2 : 1;
    return columns;
}

QString ProgressLine::barText(const State& s, int columns)
{
    const int room = qMax(1, columns - 1);
    const QString count = QStringLiteral("%1/%2").arg(s.done).arg(s.total);
    const QString time = kGap + elapsedText(s.elapsedMs);
    const QString runningText = kGap + tr("%1 running").arg(s.running);
    const QString failedText = kGap + tr("%1 failed").arg(s.failed);
    QString files;
    // A negative byte count leaves the part out altogether, while 0 bytes is still shown; the rate
    // appears only when above zero.
    if (s.transferBytes >= 0) {
        files = kGap + readableBytes(double(s.transferBytes));
        if (s.transferRate > 0)
            files += QLatin1Char(' ') + readableBytes(s.transferRate) + QStringLiteral("/s");
    }
    // Targets are numbers and addresses: one column a character.
    const int targetMax = qMin(int(s.slowest.size()), kLongestTarget);
    // "slowest" says which of several; a lone box is just the box.
    const QString slowestLabel = s.running > 1 ? tr("slowest") + QLatin1Char(' ') : QString();
    const QString slowestTime = QLatin1Char(' ') + elapsedText(s.slowestMs);
    const auto slowestPart = [&](int targetWidth) {
        return kGap + slowestLabel + targetEnd(s.slowest, targetWidth) + slowestTime;
    };
    // What the slowest box's part costs apart from its target; 0 when no box runs, since the whole
    // part is then left out.
    const int slowestFixed = targetMax > 0 ? columnsOf(kGap + slowestLabel + slowestTime) : 0;
    const int counts = columnsOf(count + runningText + failedText + files + time);

    // With the bar: the room beyond the least of each goes to the target first, then the bar.
    const int barFrame = 3; // "[", "] "
    // Example with counts 40, slowestFixed 15 and a target of 20 characters: the least is 40 + 15
    // + 3 + 10 + 12 = 80. In a room of 100 the spare 20 gives the target 8, making it whole, and
    // the bar the other 12, making it 22 wide. In a room of 70 the bar goes and the target gets 70
    // - 40 - 15 = 15 columns.
    const int targetMin = qMin(targetMax, kShortTarget);
    const int withBar = counts + slowestFixed + barFrame + kShortestBar + targetMin;
    if (withBar <= room) {
        int spare = room - withBar;
        const int targetWidth = targetMin + qMin(spare, targetMax - targetMin);
        spare -= targetWidth - targetMin;
        const int barWidth = kShortestBar + qMin(spare, kBarWidth - kShortestBar);
        return bar(s.done, s.total, barWidth) + count + runningText + failedText
            + (targetMax > 0 ? slowestPart(targetWidth) : QString()) + files + time;
    }
    // Without the bar, the slowest box's target as long as fits.
    if (targetMax > 0 && counts + slowestFixed + qMin(targetMax, kShortestTarget) <= room)
        return count + runningText + failedText + slowestPart(qMin(targetMax, room - counts - slowestFixed)) + files + time;
    // Then fewer parts, the least important first.
    for (const QString& line : {count + runningText + failedText + files + time, count + runningText + failedText + time,
                                count + failedText + time, count + time}) {
        // The candidates run from longest to shortest, so the first that fits keeps the most.
        if (columnsOf(line) <= room)
            return line;
    }
    // Reached when not even the count with the time fits; cutting it keeps the line within the
    // room.
    return count.left(room);
}

ProgressLine::State ProgressLine::state() const
{
    State s;
    s.done = done;
    s.total = total;
    s.running = running.size();
    s.failed = failed;
    s.elapsedMs = clock.elapsed();
    s.transferBytes = transferBytes;
    s.transferRate = transferRate;
    // The box that started first among those running (on a tie, the first in the list).
    const Running* first = nullptr;
    // The map iterates by rising index and the comparison is strict, so the lower index wins a
    // tie. The earliest start is also the longest run.
    for (const Running& box : running) {
        if (!first || box.startMs < first->startMs)
            first = &box;
    }
    if (first) {
        s.slowest = first->target;
        s.slowestMs = s.elapsedMs - first->startMs;
    }
    return s;
}

void ProgressLine::boxStarted(int index, const QString& target)
{
    // Entered before the redraw, so that the bar already counts this box.
    running.insert(index, Running{target, clock.elapsed()});
    if (!onTerminal) {
        put(out, QStringLiteral("rd-exec: [%1/%2] %3 ...\n").arg(index + 1).arg(total).arg(target));
        return;
    }
    // Starting an active timer begins its second anew; the redraw below shows the change without
    // waiting for it.
    tick.start();
    redraw();
}

void ProgressLine::boxFinished(int index, const QString& target, const QString& outcome, double seconds, bool boxFailed)
{
    // The counters change before anything is drawn, so the bar never shows a box as both running
    // and done.
    running.remove(index);
    ++done;
    if (boxFailed)
        ++failed;
    if (!onTerminal) {
        put(out, QStringLiteral("rd-exec: [%1/%2] %3 %4 %5 s\n").arg(index + 1).arg(total).arg(target, outcome).arg(seconds, 0, 'f', 1));
        return;
    }
    redraw();
}

void ProgressLine::transfersAt(qint64 bytes, double bytesPerSecond)
{
    transferBytes = bytes;
    transferRate = bytesPerSecond;
}

void ProgressLine::transferDone(int index, const QString& target, const QString& text)
{
    if (!onTerminal)
        put(out, QStringLiteral("rd-exec: [%1/%2] %3 %4\n").arg(index + 1).arg(total).arg(target, text));
}

void ProgressLine::message(const QString& line)
{
    // The bar is blanked first so that the message starts in the first column with no remains
    // behind it. It comes back only while the timer runs, which means not before the first box and
    // not after finish().
    clearBar();
    put(out, line + QLatin1Char('\n'));
    if (onTerminal && tick.isActive())
        redraw();
}

void ProgressLine::finish()
{
    // The timer stops first: a later tick would draw the bar again after it was removed.
    tick.stop();
    clearBar();
}

void ProgressLine::redraw()
{
    if (!onTerminal)
        return;
    // Read at each redraw: a window made narrower takes effect within a second.
    const QString text = barText(state(), terminalColumns(out));
    // Measured in columns, since wide characters take two. If the last line took 60 columns and
    // this one 52, 8 blanks cover the rest.
    const int width = columnsOf(text);
    // Carriage return and blanks over the rest of the previous line: no terminal codes needed.
    put(out, QLatin1Char('\r') + text + QString(qMax(0, drawnWidth - width), QLatin1Char(' ')));
    drawnWidth = width;
    shown = true;
}

void ProgressLine::clearBar()
{
    if (!shown)
        return;
    // The second carriage return leaves the cursor in the first column for whatever is printed
    // next.
    put(out, QLatin1Char('\r') + QString(drawnWidth, QLatin1Char(' ')) + QLatin1Char('\r'));
    shown = false;
    drawnWidth = 0;
}
