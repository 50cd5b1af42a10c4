#pragma once

#include "sim/SandboxPorts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

// One rd-sandbox process for the tests that drive the real console against it: started from
// the build tree on free ports (beside any sandbox or console on the fixed ports), ready once it
// prints its "ready" line, which tells the ports it took; its log lines (standard error) are
// kept with the time each arrived and the time the sandbox wrote it, both on the clock of the
// test (testClockMs), so a test can see what reached the cloud and boxes, and when.
class SandboxProcess : public QObject
{
    Q_OBJECT
public:
    struct LogLine {
        qint64 atMs = 0;     // when the test read it
        qint64 stampMs = -1; // when the sandbox wrote it (its "mono=" stamp); -1: the line has none
        QString text;
    };

    SandboxProcess(QString executable, QStringList options);
    ~SandboxProcess() override;

    // Starts the process on free ports and waits until it is ready. False (with the reason in
    // error()) when it stops or does not get ready within the time. Every start takes new ports.
    bool start(int nTimeoutMs = 15000);
    // SIGTERM, then waits for the exit.
    void stop();
    [[nodiscard]] bool isRunning() const { return process.state() != QProcess::NotRunning; }
    [[nodiscard]] QString error() const { return errorText; }
    // Where it listens, from its ready line (valid after a successful start).
    [[nodiscard]] const SandboxPorts& ports() const { return readyPorts; }

    [[nodiscard]] const QVector<LogLine>& log() const { return logLines; }
    // Log lines that match, arrived at or after sinceMs.
    [[nodiscard]] QVector<LogLine> matching(const QRegularExpression& pattern, qint64 sinceMs = 0) const;
    // Waits (running the event loop) for the first matching line at or after sinceMs.
    bool waitFor(const QRegularExpression& pattern, qint64 sinceMs, int nTimeoutMs, LogLine* found = nullptr);

    // The clock of the whole test process, in milliseconds.
    static qint64 testClockMs();
    // A time of the machine's monotonic clock (as the sandbox stamps its lines) on that clock.
    static qint64 testClockMsOf(qint64 monotonicMs);

private:
    void readLog();

    QString program;
    QStringList arguments;
    QProcess process;
    QByteArray pending;
    QByteArray stdoutText;
    QVector<LogLine> logLines;
    QString errorText;
    SandboxPorts readyPorts;
};
