#include "cli/ProgressLine.h"

#include "cli/TerminalWidth.h"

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
    const int filled = totalBoxes > 0 ? width * doneBoxes / totalBoxes : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ");
}

QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void put(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}
} // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool terminal, int totalBoxes, QObject* parent)
    : QObject(parent), out(stream), onTerminal(terminal), total(totalBoxes)
{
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

QString ProgressLine::barText(int doneBoxes, int totalBoxes, const QString& target, qint64 elapsedMs, int columns)
{
    const int room = qMax(1, columns - 1);
    const QString count = QStringLiteral("%1/%2").arg(doneBoxes).arg(totalBoxes);
    const QString time = kGap + clockText(elapsedMs);
    // Targets are numbers and addresses: one column a character.
    const int targetMax = qMin(int(target.size()), kLongestTarget);

    // Bar, count, target and time: the room beyond the least of each goes to the target first.
    const int barFrame = 3; // "[", "] "
    const int fixed = count.size() + time.size() + (targetMax > 0 ? kGap.size() : 0);
    const int targetMin = qMin(targetMax, kShortTarget);
    if (fixed + barFrame + kShortestBar + targetMin <= room) {
        int spare = room - (fixed + barFrame + kShortestBar + targetMin);
        const int targetWidth = targetMin + qMin(spare, targetMax - targetMin);
        spare -= targetWidth - targetMin;
        const int barWidth = kShortestBar + qMin(spare, kBarWidth - kShortestBar);
        return bar(doneBoxes, totalBoxes, barWidth) + count + (targetMax > 0 ? kGap + targetEnd(target, targetWidth) : QString())
            + time;
    }
    // Without the bar: count, target and time.
    if (targetMax > 0 && fixed + qMin(targetMax, kShortestTarget) <= room)
        return count + kGap + targetEnd(target, qMin(targetMax, room - fixed)) + time;
    if (count.size() + time.size() <= room)
        return count + time;
    return count.left(room);
}

void ProgressLine::boxStarted(int index, const QString& target)
{
    current = target;
    if (!onTerminal) {
        put(out, QStringLiteral("rd-exec: [%1/%2] %3 ...\n").arg(index + 1).arg(total).arg(target));
        return;
    }
    tick.start();
    redraw();
}

void ProgressLine::boxFinished(int index, const QString& target, const QString& outcome, double seconds)
{
    done = index + 1;
    if (!onTerminal) {
        put(out, QStringLiteral("rd-exec: [%1/%2] %3 %4 %5 s\n").arg(index + 1).arg(total).arg(target, outcome).arg(seconds, 0, 'f', 1));
        return;
    }
    redraw();
}

void ProgressLine::message(const QString& line)
{
    clearBar();
    put(out, line + QLatin1Char('\n'));
    if (onTerminal && tick.isActive())
        redraw();
}

void ProgressLine::finish()
{
    tick.stop();
    clearBar();
}

void ProgressLine::redraw()
{
    if (!onTerminal)
        return;
    // Read at each redraw: a window made narrower takes effect within a second.
    const QString text = barText(done, total, current, clock.elapsed(), terminalColumns(out));
    // Carriage return and blanks over the rest of the previous line: no terminal codes needed.
    put(out, QLatin1Char('\r') + text + QString(qMax(0, drawnWidth - text.size()), QLatin1Char(' ')));
    drawnWidth = text.size();
    shown = true;
}

void ProgressLine::clearBar()
{
    if (!shown)
        return;
    put(out, QLatin1Char('\r') + QString(drawnWidth, QLatin1Char(' ')) + QLatin1Char('\r'));
    shown = false;
    drawnWidth = 0;
}
