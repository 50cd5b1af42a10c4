/*
 * Runs the sandbox as a child process and turns its output into ports and timed log lines. start()
 * polls standard output for the ready line, while readLog() splits standard error into records; it
 * is called on the process's signal and directly by start(), stop() and waitFor(). matching()
 * filters those records and waitFor() repeats that until a line turns up or time runs out. Times
 * count from one zero point shared by the whole test process.
 */
#include "tests/e2e/SandboxProcess.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The first whole line that starts with "ready ", or nothing yet.
QString readyLineIn(const QByteArray& out)
{
    int from = 0;
    // Only text up to a newline is looked at, so a ready line that has arrived in part is left
    // until the rest is there.
    for (int end; (end = out.indexOf('\n', from)) >= 0; from = end + 1) {
        if (out.mid(from, 6) == "ready ")
            return QString::fromUtf8(out.mid(from, end - from));
    }
    return QString();
}

} // namespace

SandboxProcess::SandboxProcess(QString executable, QStringList options)
    : program(std::move(executable)), arguments(std::move(options))
{
    connect(&process, &QProcess::readyReadStandardError, this, &SandboxProcess::readLog);
}

SandboxProcess::~SandboxProcess()
{
    stop();
}

namespace {

const QElapsedTimer& testClock()
{
    // The first call sets the zero point, and it stays the same for the life of the process.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

// The sandbox's own time of a log line: "hh:mm:ss.zzz mono=<ms> category: message".
qint64 stampOf(const QByteArray& line)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} mono=(\\d+) "));
    // 48 characters are enough for the stamp: 12 for the time of day, 6 for " mono=", up to 19
    // digits and a space.
    const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(line.left(48)));
    return m.hasMatch() ? SandboxProcess::testClockMsOf(m.captured(1).toLongLong()) : -1;
}

} // namespace

qint64 SandboxProcess::testClockMs()
{
    // A timer just started has the present as its reference, which puts "now" through the same
    // conversion as the sandbox's stamps.
    QElapsedTimer now;
    now.start();
    return testClockMsOf(now.msecsSinceReference());
}

qint64 SandboxProcess::testClockMsOf(qint64 monotonicMs)
{
    // The machine's monotonic clock, whatever process reads it, in whole milliseconds both
    // here and in the sandbox: of two events, the later never gets the smaller time.
    return monotonicMs - testClock().msecsSinceReference();
}

bool SandboxProcess::start(int nTimeoutMs)
{
    stop();
    // Otherwise the ready line of an earlier run would be taken for this one's. The log is kept
    // across starts, so callers leave out old lines with sinceMs.
    stdoutText.clear();
    errorText.clear();
    // Free ports: the fixed ones may belong to a sandbox or console running on this machine.
    process.start(program, QStringList{QStringLiteral("--any-ports")} + arguments);
    if (!process.waitForStarted(5000)) {
        errorText = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return false;
    }
    // The time for getting ready counts from here, on top of the up to 5 seconds allowed for
    // launching.
    const qint64 until = testClockMs() + nTimeoutMs;
    while (testClockMs() < until) {
        // Works without an event loop. The short wait lets the log and the process state be looked
        // at even when standard output is silent.
        process.waitForReadyRead(100);
        stdoutText += process.readAllStandardOutput();
        readLog();
        if (const QString line = readyLineIn(stdoutText); !line.isEmpty()) {
            // A ready line that yields no ports ends the wait, as waiting longer would only find
            // the same line again.
            const std::optional<SandboxPorts> ports = SandboxPorts::fromReadyLine(line);
            if (ports) {
                readyPorts = *ports;
                return true;
            }
            break;
        }
        // Checked after reading, so a ready line printed just before the exit still counts.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    readLog();
    QStringList tail;
    for (int i = qMax(0, logLines.size() - 10); i < logLines.size(); ++i)
        tail << logLines.at(i).text;
    // The two texts go in with a single arg() call, so a "%1" inside the sandbox's output is not
    // taken for a placeholder.
    errorText = QStringLiteral("rd-sandbox not ready (exit code %1): %2 %3")
                 .arg(process.exitCode())
                 .arg(QString::fromUtf8(stdoutText), tail.join(QLatin1Char('\n')));
    stop();
    return false;
}

void SandboxProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills after 5 seconds, so stopping can block for about 7 seconds.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    readLog();
}

void SandboxProcess::readLog()
{
    pending += process.readAllStandardError();
    // One time for the whole batch: lines read together share atMs, and only stampMs can tell them
    // apart.
    const qint64 now = testClockMs();
    int end;
    // An unfinished line waits in `pending`: "abc\nde" logs "abc" and keeps "de" for the next
    // read.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        logLines.push_back({now, stampOf(line), QString::fromUtf8(line)});
        pending.remove(0, end + 1);
    }
}

QVector<SandboxProcess::LogLine> SandboxProcess::matching(const QRegularExpression& pattern, qint64 sinceMs) const
{
    QVector<LogLine> found;
    for (const LogLine& line : logLines) {
        // Compares the time of reading, so a line written before sinceMs but read after it still
        // matches.
        if (line.atMs >= sinceMs && pattern.match(line.text).hasMatch())
            found.push_back(line);
    }
    return found;
}

bool SandboxProcess::waitFor(const QRegularExpression& pattern, qint64 sinceMs, int nTimeoutMs, LogLine* found)
{
    // The log is searched before the time is checked, so a timeout of 0 still looks once. On a
    // timeout `found` is left untouched.
    const qint64 until = testClockMs() + nTimeoutMs;
    for (;;) {
        readLog();
        const QVector<LogLine> lines = matching(pattern, sinceMs);
        if (!lines.isEmpty()) {
            if (found)
                *found = lines.first();
            return true;
        }
        if (testClockMs() >= until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}
