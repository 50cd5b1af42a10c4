// Several connections at once, each a CListModelCmdResult as a tab of the console holds it, on
// the process's one datagram hub, with a GUI thread (QGuiApplication; offscreen unless
// QT_QPA_PLATFORM says otherwise) against rd-sandbox on free ports:
//   (b) the resident memory an idle connected connection costs: one idle connected list model,
//       then nine, each figure after `--idle-seconds` of idling and malloc_trim; the cost of one
//       more is (nine - one) / 8;
//   (a) four connections (two direct boxes, two relay boxes) each asking its box for a paced
//       stream of numbered lines ("stream BYTES RATE PIECE") at the same time: lines lost and
//       lines in the wrong connection per connection (each piece checked against the numbered
//       lines, and against the ids the connection sent), the gaps between ticks of a 1 ms timer
//       on the GUI thread while the streams run (p99 and longest), the receive buffer the system
//       granted the hub and the datagrams it dropped on the hub's port.
// Prints one "RESULT" line per figure for scripts/bench.sh, with its goal where it has one; a
// line lost or in the wrong connection makes the exit status 1 (a fault, not a slow figure).
//
// Run: build/<dir>/bench/bench_connections [--bytes 5m] [--rate 500k] [--piece 1k] [--idle-seconds 5]
#include "bench/BenchFigures.h"
#include "session/ListModelCmdResult.h"
#include "session/transport/DatagramHub.h"
#include "sim/SandboxEndpoints.h"
#include "tests/e2e/SandboxProcess.h"
#include "tests/e2e/StreamTally.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Box {
    const char* name;
    QString target;
};
const Box kStreamBoxes[] = {{"direct_a", QStringLiteral("127.0.0.2")}, {"direct_b", QStringLiteral("127.0.0.3")},
                            {"relay_a", QStringLiteral("300000051")}, {"relay_b", QStringLiteral("300000052")}};
// Idle connections: five direct boxes and four behind the relay.
const QStringList kIdleTargets{"127.0.1.1", "300000061", "127.0.1.2", "300000062", "127.0.1.3",
                               "300000063", "127.0.1.4", "300000064", "127.0.1.5"};

QByteArray sandboxConfig()
{
    QByteArray boxes;
    auto add = [&](const QString& target, const QString& number) {
        if (!boxes.isEmpty())
            boxes += ",\n";
        const bool direct = target.contains(QLatin1Char('.'));
        boxes += QStringLiteral("        { \"number\": \"%1\"%2 }").arg(number, direct ? QStringLiteral(", \"address\": \"%1\"").arg(target) : QString()).toUtf8();
    };
    add(kStreamBoxes[0].target, QStringLiteral("300000041"));
    add(kStreamBoxes[1].target, QStringLiteral("300000042"));
    add(kStreamBoxes[2].target, kStreamBoxes[2].target);
    add(kStreamBoxes[3].target, kStreamBoxes[3].target);
    for (int i = 0; i < kIdleTargets.size(); ++i)
        add(kIdleTargets[i], kIdleTargets[i].contains(QLatin1Char('.')) ? QString::number(300000071 + i) : kIdleTargets[i]);
    return "{\n    \"boxes\": [\n" + boxes + "\n    ]\n}\n";
}

// A tab's list model that signs in and connects `target`.
std::unique_ptr<CListModelCmdResult> openTab(const QString& target)
{
    auto tab = std::make_unique<CListModelCmdResult>();
    tab->connectTo(QStringLiteral("demo"), QStringLiteral("demo123"), target);
    return tab;
}

bool allConnected(const std::vector<std::unique_ptr<CListModelCmdResult>>& tabs)
{
    for (const auto& tab : tabs) {
        if (tab->controller().state() != ConnectionController::State::Connected)
            return false;
    }
    return true;
}

// Runs the event loop for `ms` (the connections keep their keep-alive traffic meanwhile).
void idle(int ms)
{
    bench::waitFor([] { return false; }, ms, 50);
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("rd.http.debug=false\nrd.cloud.debug=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Four streams at once in four connections, and the memory of an idle one."));
    parser.addHelpOption();
    const QCommandLineOption bytesOption(QStringLiteral("bytes"), QStringLiteral("Bytes per stream."), QStringLiteral("n"),
                                         QStringLiteral("5m"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Bytes per second of each stream."),
                                        QStringLiteral("n"), QStringLiteral("500k"));
    const QCommandLineOption pieceOption(QStringLiteral("piece"), QStringLiteral("Bytes of text per datagram (a multiple of 64)."),
                                         QStringLiteral("n"), QStringLiteral("1k"));
    const QCommandLineOption idleOption(QStringLiteral("idle-seconds"), QStringLiteral("Idle time before each memory figure."),
                                        QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption sandboxOption(QStringLiteral("sandbox"), QStringLiteral("rd-sandbox to start."),
                                           QStringLiteral("path"), QStringLiteral(RD_SANDBOX_EXE));
    parser.addOptions({bytesOption, rateOption, pieceOption, idleOption, sandboxOption});
    parser.process(app);
    const qint64 bytes = streamed::byteCount(parser.value(bytesOption));
    const qint64 rate = streamed::byteCount(parser.value(rateOption));
    const qint64 piece = streamed::byteCount(parser.value(pieceOption), streamed::kLineBytes, streamed::kMaxPieceBytes);
    const int idleMs = qMax(0, parser.value(idleOption).toInt()) * 1000;
    if (bytes <= 0 || rate <= 0 || piece <= 0 || piece % streamed::kLineBytes != 0) {
        std::fprintf(stderr, "bench_connections: --bytes, --rate and --piece take a number with an optional k or m; "
                             "--piece a multiple of 64\n");
        return 2;
    }

    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("connections-sandbox.json")));
    if (!config.open(QIODevice::WriteOnly) || config.write(sandboxConfig()) < 0) {
        std::fprintf(stderr, "bench_connections: cannot write the sandbox configuration\n");
        return 1;
    }
    config.close();
    SandboxProcess sandbox(parser.value(sandboxOption), QStringList{QStringLiteral("--config"), config.fileName()});
    if (!sandbox.start()) {
        std::fprintf(stderr, "bench_connections: %s\n", qPrintable(sandbox.error()));
        return 1;
    }
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), sandbox.ports());
    std::printf("Connections on one hub, GUI thread on %s; load average at the start: %s\n",
                qPrintable(QGuiApplication::platformName()), bench::loadAverage().constData());
    int status = 0;

    // (b) Memory of idle connected connections: 1, then 9.
    {
        std::vector<std::unique_ptr<CListModelCmdResult>> tabs;
        tabs.push_back(openTab(kIdleTargets.first()));
        if (!bench::waitFor([&] { return allConnected(tabs); }, 60000)) {
            std::fprintf(stderr, "bench_connections: %s did not connect\n", qPrintable(kIdleTargets.first()));
            return 1;
        }
        idle(idleMs);
        const qint64 one = bench::trimmedResidentBytes();
        for (int i = 1; i < kIdleTargets.size(); ++i)
            tabs.push_back(openTab(kIdleTargets[i]));
        if (!bench::waitFor([&] { return allConnected(tabs); }, 60000)) {
            std::fprintf(stderr, "bench_connections: the idle connections did not all connect\n");
            return 1;
        }
        idle(idleMs);
        const qint64 nine = bench::trimmedResidentBytes();
        std::printf("Idle connected connections, resident memory after %d s idle each:\n", idleMs / 1000);
        bench::report("connections_idle_1_rss", "1 connection", double(one) / 1048576.0, "MiB");
        bench::report("connections_idle_9_rss", "9 connections", double(nine) / 1048576.0, "MiB");
        bench::report("connections_idle_extra", "one more idle connection: (9 - 1) / 8", double(nine - one) / 8 / 1048576.0,
                      "MiB", 5);
    }

    // (a) Four streams at once.
    std::vector<std::unique_ptr<CListModelCmdResult>> tabs;
    for (const Box& box : kStreamBoxes)
        tabs.push_back(openTab(box.target));
    if (!bench::waitFor([&] { return allConnected(tabs); }, 60000)) {
        std::fprintf(stderr, "bench_connections: the streaming connections did not all connect\n");
        return 1;
    }
    DatagramHub& hub = tabs.front()->controller().hub();
    const quint64 droppedBefore = hub.checkDroppedDatagrams();
    std::vector<std::unique_ptr<StreamTally>> tallies;
    for (const auto& tab : tabs)
        tallies.push_back(std::make_unique<StreamTally>(tab->controller(), bytes));

    std::vector<double> gapsMs;
    QElapsedTimer tickClock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        gapsMs.push_back(double(tickClock.nsecsElapsed()) / 1e6);
        tickClock.restart();
    });
    const QString command = QStringLiteral("stream %1 %2 %3").arg(bytes).arg(rate).arg(piece);
    QElapsedTimer wall;
    wall.start();
    for (size_t i = 0; i < tabs.size(); ++i)
        tallies[i]->streamStarted(tabs[i]->controller().sendCommand(command));
    tickClock.start();
    ticker.start(1);
    // The streams take bytes / rate; a stream that stalls is given up after a quiet minute.
    QElapsedTimer quiet;
    quiet.start();
    qint64 lastBytes = 0;
    bench::waitFor(
        [&] {
            qint64 now = 0;
            bool done = true;
            for (const auto& tally : tallies) {
                now += tally->bytes();
                done = done && tally->finished();
            }
            if (now != lastBytes) {
                lastBytes = now;
                quiet.restart();
            }
            return done || quiet.hasExpired(60000);
        },
        24 * 3600 * 1000);
    ticker.stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const quint64 dropped = hub.checkDroppedDatagrams() - droppedBefore;

    std::printf("Four streams at once, \"%s\" each (%.1f MiB at %.0f KiB/s in %lld-byte pieces), %.2f s:\n", qPrintable(command),
                double(bytes) / 1048576.0, double(rate) / 1024.0, piece, seconds);
    std::printf("  %-10s %10s %10s %12s %12s  %s\n", "connection", "lines", "lost", "wrong conn.", "bytes in order", "first fault");
    for (size_t i = 0; i < tallies.size(); ++i) {
        const StreamTally& t = *tallies[i];
        std::printf("  %-10s %10lld %10lld %12lld %12lld  %s\n", kStreamBoxes[i].name, t.linesExpected(), t.linesLost(),
                    t.linesInWrongConnection(), t.bytes(), t.error().isEmpty() ? "-" : qPrintable(t.error()));
    }
    for (size_t i = 0; i < tallies.size(); ++i) {
        const QByteArray name = kStreamBoxes[i].name;
        if (!bench::report("connections_lines_lost_" + name, qPrintable("lines lost, " + name), double(tallies[i]->linesLost()),
                           "lines", 0))
            status = 1;
        if (!bench::report("connections_wrong_connection_" + name, qPrintable("lines in the wrong connection, " + name),
                           double(tallies[i]->linesInWrongConnection()), "lines", 0))
            status = 1;
    }
    bench::report("connections_timer_gap_p99", "GUI thread 1 ms timer gap, p99", bench::percentile(gapsMs, 0.99), "ms", 50);
    bench::report("connections_timer_gap_max", "GUI thread 1 ms timer gap, longest", bench::maximum(gapsMs), "ms");
    bench::report("connections_receive_buffer", "receive buffer granted", double(hub.receiveBufferBytes()), "bytes");
    bench::report("connections_dropped", "datagrams dropped by the system", double(dropped), "datagrams");
    std::printf("Load average at the end: %s\n", bench::loadAverage().constData());
    tabs.clear();
    sandbox.stop();
    return status;
}
