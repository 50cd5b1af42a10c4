// Command-to-row latency through rd-sandbox on loopback: the console's own device session
// (CListModelCmdResult) signs in and connects as the console does, on the direct route
// (127.0.0.1) and through the relay (300000002), then sends short commands one at a time and
// times each from sendCommand to the moment the model's row holds the answer (rowsInserted or
// dataChanged carrying it). Prints median, p90, p99 and max per route, and one line per figure
// starting with "RESULT" for scripts/bench.sh.
//
// Run: build/<dir>/bench/bench_latency [--count N] [--warmup N] [--routes direct,relay]
//                                      [--sandbox PATH [--pace-ms N] | --running] [--sandbox-log FILE]
// --pace-ms sets the gap the sandbox's boxes leave before and between their datagrams (2 ms by
// default); 0 leaves mostly the console's own time, the kernel's and the sandbox's processing.
// The sandbox it starts and the console's session take free ports (the sandbox's ready line
// tells which), so it runs beside a sandbox or console on the fixed ports; --running talks to
// the sandbox on the fixed ports instead.

#include "session/ListModelCmdResult.h"
#include "sim/SandboxEndpoints.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Route {
    const char* name;
    QString typed; // what the technician types
};

// Runs the event loop until `done` holds (checked whenever `poke` is called and every 50 ms)
// or `timeoutMs` passes. Returns whether `done` held.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double percentile(std::vector<double> sorted, double q)
{
    // Nearest rank: the smallest value with at least q of the samples at or below it.
    if (sorted.empty())
        return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(q * double(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Starts rd-sandbox on free ports; the ports it took, from its ready line, or nothing.
std::optional<SandboxPorts> startSandbox(QProcess& sandbox, const QString& exe, const QString& logFile,
                                         const QStringList& arguments)
{
    sandbox.setProgram(exe);
    sandbox.setArguments(QStringList{QStringLiteral("--any-ports")} + arguments);
    if (logFile.isEmpty())
        sandbox.setStandardErrorFile(QProcess::nullDevice());
    else
        sandbox.setStandardErrorFile(logFile);
    sandbox.start();
    if (!sandbox.waitForStarted(5000))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && (sandbox.canReadLine() || sandbox.state() == QProcess::Running)) {
        if (!sandbox.canReadLine()) {
            sandbox.waitForReadyRead(200);
            continue;
        }
        const QString line = QString::fromUtf8(sandbox.readLine());
        if (line.startsWith(QLatin1String("ready ")))
            return SandboxPorts::fromReadyLine(line);
    }
    return std::nullopt;
}

// Times `count` commands after `warmup` untimed ones; milliseconds per command, empty on failure.
std::vector<double> measureRoute(const Route& route, int count, int warmup)
{
    std::vector<double> samples;
    CListModelCmdResult model;
    QString tip;
    QObject::connect(&model, &CListModelCmdResult::messageTip, [&](const QString& text) { tip = text; });
    // Signs in naming the target, as the console does: the sandbox then allows the activation
    // the session asks for.
    model.connectTo(QStringLiteral("demo"), QStringLiteral("demo123"), route.typed);
    if (!waitFor([&] { return model.isConnected(); }, 10000)) {
        std::fprintf(stderr, "bench_latency: no connection on the %s route (%s)\n", route.name, qUtf8Printable(tip));
        return samples;
    }

    // The answer of the newest command is in model row 0 once it reads as the expected text.
    QString expected;
    QElapsedTimer clock;
    qint64 answeredAt = -1;
    const auto check = [&] {
        if (answeredAt >= 0 || model.rowCount() == 0)
            return;
        const QModelIndex newest = model.index(0, 0);
        if (model.data(newest, CListModelCmdResult::CmdOrResultRole).toString() == QLatin1String("result")
            && model.data(newest, CListModelCmdResult::ContentRole).toString().trimmed() == expected)
            answeredAt = clock.nsecsElapsed();
    };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, check);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, check);

    for (int i = 0; i < warmup + count; ++i) {
        expected = QStringLiteral("%1-%2").arg(QLatin1String(route.name)).arg(i);
        answeredAt = -1;
        clock.start();
        model.sendCommand(QStringLiteral("echo ") + expected);
        check();
        if (answeredAt < 0) {
            QEventLoop loop;
            const auto quitOnAnswer = [&] {
                if (answeredAt >= 0)
                    loop.quit();
            };
            const QMetaObject::Connection inserted = QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, quitOnAnswer);
            const QMetaObject::Connection changed = QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop, quitOnAnswer);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(inserted);
            QObject::disconnect(changed);
        }
        if (answeredAt < 0) {
            std::fprintf(stderr, "bench_latency: no answer to command %d on the %s route\n", i, route.name);
            samples.clear();
            return samples;
        }
        if (i >= warmup)
            samples.push_back(double(answeredAt) / 1e6);
    }
    model.disconnectHost();
    return samples;
}

} // namespace

int main(int argc, char* argv[])
{
    // The session needs no window: run without a display unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Command-to-row latency through rd-sandbox on loopback."));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Timed commands per route."),
                                         QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"), QStringLiteral("Untimed commands first."),
                                          QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption routesOption(QStringLiteral("routes"), QStringLiteral("direct, relay or both."),
                                          QStringLiteral("list"), QStringLiteral("direct,relay"));
    const QCommandLineOption sandboxOption(QStringLiteral("sandbox"), QStringLiteral("rd-sandbox to start."),
                                           QStringLiteral("path"), QStringLiteral(RD_SANDBOX_EXE));
    const QCommandLineOption runningOption(QStringLiteral("running"),
                                           QStringLiteral("Use the rd-sandbox already running on the fixed ports."));
    const QCommandLineOption paceOption(QStringLiteral("pace-ms"),
                                        QStringLiteral("Gap between a box's datagrams in the started sandbox."),
                                        QStringLiteral("ms"));
    const QCommandLineOption logOption(QStringLiteral("sandbox-log"), QStringLiteral("Where the sandbox's log goes."),
                                       QStringLiteral("file"));
    parser.addOptions({countOption, warmupOption, routesOption, sandboxOption, runningOption, paceOption, logOption});
    parser.process(app);
    const int count = std::max(1, parser.value(countOption).toInt());
    const int warmup = std::max(0, parser.value(warmupOption).toInt());
    const QStringList wanted = parser.value(routesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);

    QProcess sandbox;
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/bench_latency-XXXXXX.json"));
    QStringList sandboxArguments;
    if (parser.isSet(paceOption)) {
        if (!config.open()
            || config.write(QStringLiteral("{\"paceMs\": %1}\n").arg(parser.value(paceOption).toInt()).toUtf8()) < 0
            || !config.flush()) {
            std::fprintf(stderr, "bench_latency: cannot write the sandbox configuration\n");
            return 1;
        }
        sandboxArguments << QStringLiteral("--config") << config.fileName();
    }
    SandboxPorts ports; // the fixed ones of a sandbox already running
    if (!parser.isSet(runningOption)) {
        const std::optional<SandboxPorts> started =
            startSandbox(sandbox, parser.value(sandboxOption), parser.value(logOption), sandboxArguments);
        if (!started) {
            std::fprintf(stderr, "bench_latency: rd-sandbox did not get ready (see --sandbox-log)\n");
            return 1;
        }
        ports = *started;
    }
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), ports);
    const auto stopSandbox = [&] {
        if (sandbox.state() != QProcess::NotRunning) {
            sandbox.terminate();
            sandbox.waitForFinished(5000);
        }
    };

    const Route routes[] = {
        {"direct", QStringLiteral("127.0.0.1")},
        {"relay", QStringLiteral("300000002")},
    };
    // Figures are named after the routes, with a suffix for a sandbox of another pace.
    const QByteArray suffix = parser.isSet(paceOption) ? "_pace" + parser.value(paceOption).toUtf8() : QByteArray();
    std::printf("Command-to-row latency, `echo` one at a time, %d timed after %d untimed (ms)%s\n", count, warmup,
                parser.isSet(paceOption) ? qPrintable(QStringLiteral(", sandbox pace %1 ms").arg(parser.value(paceOption))) : "");
    std::printf("%-8s %8s %8s %8s %8s %8s %6s\n", "route", "min", "median", "p90", "p99", "max", "n");
    int status = 0;
    for (const Route& route : routes) {
        if (!wanted.contains(QLatin1String(route.name)))
            continue;
        std::vector<double> samples = measureRoute(route, count, warmup);
        if (samples.empty()) {
            status = 1;
            continue;
        }
        std::sort(samples.begin(), samples.end());
        const double median = percentile(samples, 0.5);
        const double p90 = percentile(samples, 0.9);
        const double p99 = percentile(samples, 0.99);
        std::printf("%-8s %8.3f %8.3f %8.3f %8.3f %8.3f %6zu\n", route.name, samples.front(), median, p90, p99,
                    samples.back(), samples.size());
        for (const auto& [figure, value] : {std::pair<const char*, double>{"median", median}, {"p90", p90}, {"p99", p99},
                                            {"max", samples.back()}})
            std::printf("RESULT latency_%s%s_%s %.3f ms\n", route.name, suffix.constData(), figure, value);
        std::fflush(stdout);
    }
    stopSandbox();
    return status;
}
