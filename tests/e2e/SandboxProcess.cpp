#include "tests/e2e/SandboxProcess.h"

#include <QCoreApplication>
#include <QThread>

SandboxProcess::SandboxProcess(QString executable, QStringList options)
    : program(std::move(executable)), arguments(std::move(options))
{
    connect(&process, &QProcess::readyReadStandardError, this, &SandboxProcess::readLog);
}

SandboxProcess::~SandboxProcess()
{
    stop();
}

qint64 SandboxProcess::testClockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool SandboxProcess::start(int nTimeoutMs)
{
    stop();
    stdoutText.clear();
    errorText.clear();
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        errorText = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return false;
    }
    const qint64 until = testClockMs() + nTimeoutMs;
    while (testClockMs() < until) {
        process.waitForReadyRead(100);
        stdoutText += process.readAllStandardOutput();
        readLog();
        if (stdoutText.contains("\nready ") || stdoutText.startsWith("ready "))
            return true;
        if (process.state() == QProcess::NotRunning)
            break;
    }
    readLog();
    QStringList tail;
    for (int i = qMax(0, logLines.size() - 10); i < logLines.size(); ++i)
        tail << logLines.at(i).text;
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
    const qint64 now = testClockMs();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        logLines.push_back({now, QString::fromUtf8(pending.left(end))});
        pending.remove(0, end + 1);
    }
}

QVector<SandboxProcess::LogLine> SandboxProcess::matching(const QRegularExpression& pattern, qint64 sinceMs) const
{
    QVector<LogLine> found;
    for (const LogLine& line : logLines) {
        if (line.atMs >= sinceMs && pattern.match(line.text).hasMatch())
            found.push_back(line);
    }
    return found;
}

bool SandboxProcess::waitFor(const QRegularExpression& pattern, qint64 sinceMs, int nTimeoutMs, LogLine* found)
{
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
