#pragma once

// What the benchmarks share: the load average printed with each run, CPU clocks of the process
// and of one thread, resident memory with the heap's free pages given back, nearest-rank
// percentiles, and one line per figure with its goal beside it ("RESULT" lines for
// scripts/bench.sh).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QMap>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace bench {

// CPU seconds (user + system) of the whole process so far.
// The load average over 1, 5 and 15 minutes ("unknown" where /proc/loadavg is missing).
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("unknown");
}

inline double processCpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7; };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
#endif
}

// CPU seconds of the calling thread so far.
inline double threadCpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7; };
    return seconds(kernel) + seconds(user);
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
#endif
}

// Resident memory of this process in bytes after the heap gave its free pages back to the
// system (glibc's malloc_trim), so that what is left is what is held; -1 where /proc is missing.
inline qint64 trimmedResidentBytes()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// CPU seconds of each thread of this process so far, by thread name (threads of one name
// summed, e.g. Mesa's "llvmpipe-N" workers); empty where /proc is missing.
inline QMap<QByteArray, double> threadCpuSecondsByName()
{
    QMap<QByteArray, double> out;
#ifdef Q_OS_LINUX
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QByteArray name = line.mid(open + 1, close - open - 1);
        while (!name.isEmpty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-'))
            name.chop(1);
        // Fields after the name: state is the 3rd field of the line, utime the 14th, stime the 15th.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            out[name] += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
#endif
    return out;
}

// Runs the event loop until `done` holds (checked every `pollMs`) or `timeoutMs` passes; returns
// whether `done` held. Unlike QTest::qWaitFor, which sleeps 10 ms between two passes over the
// events, the loop never stops taking events, so the window is measured as it runs for a user.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int pollMs = 5)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pollMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Nearest rank: the smallest sample with at least q of the samples at or below it.
inline double percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * double(samples.size())));
    return samples[std::min(samples.size(), std::max<std::size_t>(rank, 1)) - 1];
}

inline double maximum(const std::vector<double>& samples)
{
    return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

// Prints a figure, its goal (at most `limit`; none when limit < 0) and PASS or over, then the
// RESULT line scripts/bench.sh collects. Returns whether the goal is met.
inline bool report(const QByteArray& key, const char* label, double value, const char* unit, double limit = -1)
{
    const bool met = limit < 0 || value <= limit;
    if (limit < 0)
        std::printf("  %-52s %12.2f %-6s\n", label, value, unit);
    else
        std::printf("  %-52s %12.2f %-6s goal <= %-9.6g %s\n", label, value, unit, limit, met ? "PASS" : "over");
    if (limit < 0)
        std::printf("RESULT %s %.3f %s\n", key.constData(), value, unit);
    else
        std::printf("RESULT %s %.3f %s goal<=%g %s\n", key.constData(), value, unit, limit, met ? "PASS" : "over");
    std::fflush(stdout);
    return met;
}

} // namespace bench
