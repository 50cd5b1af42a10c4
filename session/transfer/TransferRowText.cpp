/*
 * Turns a transfer's state into the text people read: a row of one or more lines, a one-line
 * outcome, and byte counts in binary units. The row is rebuilt from the transfer's result and
 * current figures at each call, and nothing is kept between calls. For a transfer that has ended,
 * the row starts with the outcome line, given both paths as its subject.
 */
#include "session/transfer/TransferRowText.h"

#include "session/transfer/FileTransfer.h"
#include "util/ClockText.h"

#include <QCoreApplication>

namespace {
// The row speaks with the transfer's words (its translation context).
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(FileTransfer)
};
} // namespace

QString readableBytes(double bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qint64(bytes));
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = -1;
    // The first division always happens, so unit is at least 0 when it indexes the table; the
    // bound of 3 keeps larger values in TiB. 1536 gives "1.50 KiB", 20480 gives "20.0 KiB".
    do {
        bytes /= 1024;
        ++unit;
    } while (bytes >= 1024 && unit < 3);
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', bytes < 10 ? 2 : 1).arg(QLatin1String(units[unit]));
}

QString transferRowText(const FileTransfer& transfer)
{
    const FileTransfer::Result& r = transfer.result();
    const bool pull = transfer.direction() == FileTransfer::Direction::Pull;
    // One arg call fills both places at once, so a "%2" inside the first path stays as it is.
    const QString paths = pull ? QStringLiteral("%1 → %2").arg(r.remotePath, r.localPath)
                               : QStringLiteral("%1 → %2").arg(r.localPath, r.remotePath);
    switch (r.status) {
    case FileTransfer::Status::Running: {
        const QString head = (pull ? Texts::tr("拉取 %1") : Texts::tr("推送 %1")).arg(paths);
        // A negative size means it is not known yet, so there is no progress to show.
        if (r.size < 0)
            return head + QLatin1Char('\n') + Texts::tr("准备中…");
        QString line = QStringLiteral("%1 / %2").arg(readableBytes(double(transfer.bytesDone())), readableBytes(double(r.size)));
        // An empty file has size 0 and gets no percentage, which would divide by zero. The
        // division rounds down: 999 of 1000 bytes shows 99%.
        if (r.size > 0)
            line += QStringLiteral("（%1%）").arg(transfer.bytesDone() * 100 / r.size);
        const double rate = transfer.bytesPerSecond();
        if (rate > 0)
            line += QStringLiteral("  %1/s").arg(readableBytes(rate));
        const qint64 left = transfer.msLeft();
        // A negative value means no estimate. Milliseconds round up to seconds, so 1 ms left shows
        // as 1 second, not 0.
        if (left >= 0)
            line += QStringLiteral("  ") + Texts::tr("剩余 %1").arg(clockText((left + 999) / 1000));
        return head + QLatin1Char('\n') + line;
    }
    case FileTransfer::Status::Done: {
        QString text = transferOutcomeText(transfer, paths) + QLatin1Char('\n')
            + Texts::tr("%1（%2 字节）  MD5 %3  用时 %4 秒")
                  .arg(readableBytes(double(r.size)))
                  .arg(r.size)
                  .arg(r.md5)
                  .arg(double(transfer.msElapsed()) / 1000.0, 0, 'f', 1);
        if (r.grewTo > r.size)
            text += QLatin1Char('\n') + Texts::tr("文件在拉取时变长了（现在 %1 字节）：取的是开始时的 %2 字节").arg(r.grewTo).arg(r.size);
        return text;
    }
    case FileTransfer::Status::Failed:
        // The failure line carries the error instead of the subject, so the paths follow on their
        // own line.
        return transferOutcomeText(transfer, paths) + QLatin1Char('\n') + paths;
    case FileTransfer::Status::Cancelled:
        return transferOutcomeText(transfer, paths);
    }
    return paths;
}

QString transferOutcomeText(const FileTransfer& transfer, const QString& subject)
{
    const FileTransfer::Result& r = transfer.result();
    const bool pull = transfer.direction() == FileTransfer::Direction::Pull;
    switch (r.status) {
    case FileTransfer::Status::Running:
        return QString();
    case FileTransfer::Status::Done:
        return (pull ? Texts::tr("已拉取 %1") : Texts::tr("已推送 %1")).arg(subject);
    case FileTransfer::Status::Failed:
        return (pull ? Texts::tr("拉取失败：%1") : Texts::tr("推送失败：%1")).arg(r.error);
    case FileTransfer::Status::Cancelled:
        return (pull ? Texts::tr("已取消拉取 %1") : Texts::tr("已取消推送 %1")).arg(subject);
    }
    return QString();
}
