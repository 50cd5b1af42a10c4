#include "cli/ProgressLine.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr int kBarWidth = 24;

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

QString ProgressLine::barText(int doneBoxes, int totalBoxes, const QString& target, qint64 elapsedMs)
{
    const int filled = totalBoxes > 0 ? kBarWidth * doneBoxes / totalBoxes : 0;
    return QStringLiteral("[%1%2] %3/%4  %5  %6")
        .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
        .arg(doneBoxes)
        .arg(totalBoxes)
        .arg(target.left(40), clockText(elapsedMs));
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
    const QString text = barText(done, total, current, clock.elapsed());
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
