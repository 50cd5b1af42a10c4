/*
 * Words the state of a file copy for people: transferOutcomeText() for one that has ended or never
 * began, transferProgressText() for one still running. Both name the file through paths(), source
 * first. The progress text is also fitted to a width, measured in terminal columns rather than
 * characters, giving up its parts in a fixed order.
 */
#include "cli/TransferText.h"

#include "cli/ProgressLine.h"
#include "session/transfer/TransferRowText.h"
#include "util/ClockText.h"

#include <QCoreApplication>
#include <QDir>

namespace {
bool isPull(const TransferJob& job)
{
    return job.direction == FileTransfer::Direction::Pull;
}

// "from -> to" in the direction of the copy.
QString paths(const TransferJob& job)
{
    const QString local = QDir::toNativeSeparators(job.local);
    return isPull(job) ? QStringLiteral("%1 -> %2").arg(job.remote, local) : QStringLiteral("%1 -> %2").arg(local, job.remote);
}

QString timeLeftText(qint64 ms)
{
    // Rounds up, so 1500 ms counts as 2 s and zero appears only when no time is left.
    return clockText((ms + 999) / 1000);
}

// The last `width` columns of `text`, "…" first when some are left out.
QString endOf(const QString& text, int width)
{
    if (ProgressLine::columnsOf(text) <= width)
        return text;
    QString kept;
    // The strict comparison keeps one column free for the "…": "abcdefg" in 5 columns becomes
    // "…defg".
    for (int i = text.size() - 1; i >= 0 && ProgressLine::columnsOf(kept) + ProgressLine::columnsOf(text.at(i)) < width; --i)
        kept.prepend(text.at(i));
    return QChar(0x2026) + kept;
}
} // namespace

QString transferOutcomeText(const TransferOutcome& t)
{
    const bool pull = isPull(t.job);
    switch (t.state) {
    case TransferOutcome::State::Ok: {
        const QString done = pull ? QCoreApplication::translate("TransferText", "pulled %1: %2 (%3 bytes) in %4 s, MD5 %5")
                                  : QCoreApplication::translate("TransferText", "pushed %1: %2 (%3 bytes) in %4 s, MD5 %5");
        QString text =
            done.arg(paths(t.job), readableBytes(double(t.size))).arg(t.size).arg(t.seconds, 0, 'f', 1).arg(t.md5);
        // Holds only when the source ended up larger than what was copied.
        if (t.grewTo > t.size) {
            text += QCoreApplication::translate("TransferText", "; the file grew to %1 bytes meanwhile: the first %2 were taken")
                        .arg(t.grewTo)
                        .arg(t.size);
        }
        return text;
    }
    case TransferOutcome::State::Failed:
        return (pull ? QCoreApplication::translate("TransferText", "pull %1 failed: %2")
                     : QCoreApplication::translate("TransferText", "push %1 failed: %2"))
            .arg(paths(t.job), t.error);
    case TransferOutcome::State::Cancelled:
        return (pull ? QCoreApplication::translate("TransferText", "pull %1 cancelled")
                     : QCoreApplication::translate("TransferText", "push %1 cancelled"))
            .arg(paths(t.job));
    case TransferOutcome::State::NotStarted:
        // Leaves the switch for the return below, which also covers a value outside the cases.
        break;
    }
    return (pull ? QCoreApplication::translate("TransferText", "pull %1 not started")
                 : QCoreApplication::translate("TransferText", "push %1 not started"))
        .arg(paths(t.job));
}

QString transferProgressText(const TransferJob& job, qint64 done, qint64 total, double bytesPerSecond, qint64 msLeft,
                             int columns)
{
    // The last column stays free, since a terminal may wrap once it is filled and "\r" would then
    // return to the wrong row. At least one column remains, even for a width of 0.
    const int room = qMax(1, columns - 1);
    const QString head = (isPull(job) ? QCoreApplication::translate("TransferText", "pull %1")
                                      : QCoreApplication::translate("TransferText", "push %1"))
                             .arg(paths(job));
    QString numbers;
    QString left;
    // A negative total means the size is not known yet, so no figures are shown.
    if (total < 0) {
        numbers = QCoreApplication::translate("TransferText", "starting");
    } else {
        numbers = QStringLiteral("%1 / %2").arg(readableBytes(double(done)), readableBytes(double(total)));
        // An empty file has no share, which also avoids dividing by zero. The division rounds
        // down: 999 of 1000 bytes show 99%, and 100% waits for the last byte.
        if (total > 0)
            numbers += QStringLiteral("  %1%").arg(done * 100 / total);
        if (bytesPerSecond > 0)
            numbers += QStringLiteral("  %1/s").arg(readableBytes(bytesPerSecond));
        if (msLeft >= 0)
            left = QStringLiteral("  ") + QCoreApplication::translate("TransferText", "%1 left").arg(timeLeftText(msLeft));
    }
    const QString gap = QStringLiteral("  ");
    constexpr int kShortestHead = 12;
    // Tries the tail with the time left, then without it. The head must get 12 columns, or its
    // full width if shorter. With 80 columns, room is 79; a 40-column tail and the gap leave 37
    // for the paths.
    for (const QString& tail : {numbers + left, numbers}) {
        const int headRoom = room - ProgressLine::columnsOf(gap + tail);
        if (headRoom >= qMin(kShortestHead, ProgressLine::columnsOf(head)))
            return endOf(head, headRoom) + gap + tail;
    }
    // Even the short tail leaves too little for the paths, so they are dropped and the numbers
    // stand alone.
    return endOf(numbers, room);
}
