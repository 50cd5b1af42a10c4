// Console start-up to first frame: runs the real remote-debugger executable again and again with
// RD_FIRST_FRAME_REPORT=quit, so that it prints the steady-clock time of the first frame its main
// window swaps and quits, and takes the time from just before the process is started to that
// frame (loading the program and its libraries included). The platform is whatever the
// environment chooses (QT_QPA_PLATFORM, QT_QUICK_BACKEND). Prints every run, the first run and
// the median of the others, and lines starting with "RESULT" for scripts/bench.sh.
//
// Run: build/<dir>/bench/bench_startup [--exe PATH] [--runs N] [--label NAME]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

long long steadyNanoseconds()
{
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Milliseconds from start to first frame, or a negative value when the run failed.
double timeOneRun(const QString& exe, int timeoutMs)
{
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RD_FIRST_FRAME_REPORT"), QStringLiteral("quit"));
    console.setProcessEnvironment(env);
    const long long started = steadyNanoseconds();
    console.start(exe, QStringList());
    if (!console.waitForFinished(timeoutMs)) {
        console.kill();
        console.waitForFinished(2000);
        std::fprintf(stderr, "bench_startup: %s gave no first frame within %d ms\n", qUtf8Printable(exe), timeoutMs);
        return -1;
    }
    const QList<QByteArray> lines = console.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("first-frame ")) {
            bool ok = false;
            const long long at = line.mid(12).trimmed().toLongLong(&ok);
            if (ok)
                return double(at - started) / 1e6;
        }
    }
    std::fprintf(stderr, "bench_startup: no first-frame line (exit status %d)\n%s\n", console.exitCode(),
                 console.readAllStandardError().constData());
    return -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Console start-up to its first frame."));
    parser.addHelpOption();
    const QCommandLineOption exeOption(QStringLiteral("exe"), QStringLiteral("The console executable."),
                                       QStringLiteral("path"), QStringLiteral(RD_CONSOLE_EXE));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Number of runs."),
                                        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption labelOption(QStringLiteral("label"), QStringLiteral("Name of the figures."),
                                         QStringLiteral("name"), QStringLiteral("default"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"), QStringLiteral("Longest wait per run."),
                                           QStringLiteral("ms"), QStringLiteral("30000"));
    parser.addOptions({exeOption, runsOption, labelOption, timeoutOption});
    parser.process(app);
    const QString exe = parser.value(exeOption);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QByteArray label = parser.value(labelOption).toUtf8();
    const int timeoutMs = std::max(1000, parser.value(timeoutOption).toInt());

    std::vector<double> times;
    std::printf("Start-up to first frame (%s, QT_QPA_PLATFORM=%s, QT_QUICK_BACKEND=%s), ms:", label.constData(),
                qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "(default)",
                qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ? qgetenv("QT_QUICK_BACKEND").constData() : "(default)");
    for (int i = 0; i < runs; ++i) {
        const double ms = timeOneRun(exe, timeoutMs);
        if (ms < 0) {
            std::printf("\n");
            return 1;
        }
        std::printf(" %.1f", ms);
        std::fflush(stdout);
        times.push_back(ms);
    }
    const std::vector<double> later(times.begin() + 1, times.end());
    const double laterMedian = later.empty() ? times.front() : median(later);
    std::printf("\nfirst run %.1f ms, median of the %zu later runs %.1f ms (min %.1f, max %.1f)\n", times.front(),
                later.size(), laterMedian, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    std::printf("RESULT startup_%s_first %.1f ms\n", label.constData(), times.front());
    std::printf("RESULT startup_%s_median %.1f ms\n", label.constData(), laterMedian);
    return 0;
}
