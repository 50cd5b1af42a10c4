/*
 * Defines the sandbox's log categories, which start at info level, and a message handler that
 * writes each line with a wall-clock and a monotonic time stamp.
 */
#include "sim/SandboxLog.h"

#include <QElapsedTimer>
#include <QTime>

#include <cstdio>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcSimCloud, "rd.sim.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSimRelay, "rd.sim.relay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSimBox, "rd.sim.box", QtInfoMsg)

namespace {

void writeStampedLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Started only to read the clock: msecsSinceReference() gives the start time itself, not a
    // duration.
    QElapsedTimer now;
    now.start();
    const QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8() + " mono="
        + QByteArray::number(now.msecsSinceReference()) + ' ' + (context.category ? context.category : "default")
        + ": " + message.toUtf8() + '\n';
    // The finished line goes out in one call and is flushed, so a waiting reader gets it at once.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installSandboxLogFormat()
{
    qInstallMessageHandler(writeStampedLine);
}
