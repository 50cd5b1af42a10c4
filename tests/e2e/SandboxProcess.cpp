#include "tests/e2e/SandboxProcess.h"

#include <QCoreApplication>
#include <QThread>

SandboxProcess::SandboxProcess(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments))
{
    connect(&process_, &QProcess::readyReadStandardError, this, &SandboxProcess::readLog);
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
    stdout_.clear();
    error_.clear();
    process_.start(program_, arguments_);
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(program_, process_.errorString());
        return false;
    }
    const qint64 until = testClockMs() + nTimeoutMs;
    while (testClockMs() < until) {
        process_.waitForReadyRead(100);
        stdout_ += process_.readAllStandardOutput();
        readLog();
        if (stdout_.contains("\nready ") || stdout_.startsWith("ready "))
            return true;
        if (process_.state() == QProcess::NotRunning)
            break;
    }
    readLog();
    QStringList tail;
    for (int i = qMax(0, log_.size() - 10); i < log_.size(); ++i)
        tail << log_.at(i).text;
    error_ = QStringLiteral("rd-sandbox not ready (exit code %1): %2 %3")
                 .arg(process_.exitCode())
                 .arg(QString::fromUtf8(stdout_), tail.join(QLatin1Char('\n')));
    stop();
    return false;
}

void SandboxProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    readLog();
}

void SandboxProcess::readLog()
{
    pending_ += process_.readAllStandardError();
    const qint64 now = testClockMs();
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        log_.push_back({now, QString::fromUtf8(pending_.left(end))});
        pending_.remove(0, end + 1);
    }
}

QVector<SandboxProcess::LogLine> SandboxProcess::matching(const QRegularExpression& pattern, qint64 sinceMs) const
{
    QVector<LogLine> found;
    for (const LogLine& line : log_) {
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
