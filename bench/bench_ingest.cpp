// Long output into one result row of the real main window, as fast as the console takes it:
// datagrams built beforehand (10 MB of text by default, in pieces of --piece-bytes) are replayed
// from a thread over loopback to the window's session, never more than --in-flight ahead of what
// the model has taken, so the kernel need not drop any (those it drops anyway are counted).
//
// Prints, each beside its goal:
// - the console's CPU per MB of text (the whole process, the replaying thread taken out) against
//   decompressFrame + QJsonDocument parsing of the same datagrams, measured in this process just
//   before (at most 3 times that);
// - the 99th percentile of the gaps between ticks of a 1 ms timer on the GUI thread during the
//   ingest (at most 50 ms), and the longest gap;
// - resident memory after minus before (the heap trimmed each time), against the UTF-8 bytes
//   received (at most 3 times);
// - wall time until the text is in the model and until a frame shows it, and datagrams lost.
//
// Run on a display: QT_QPA_PLATFORM=xcb tests/support/with-xvfb.sh build/<dir>/bench/bench_ingest
//                   [--piece-bytes N] [--total-mb N] [--in-flight N]
// The window's session and the box stand-in take free ports on 127.0.0.1.

#include "app/view/ResultView.h"
#include "bench/BenchFigures.h"
#include "codec/FrameCodec.h"
#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kLineBytes = 64;

// Piece n: numbered lines of 64 bytes (63 characters and the line break), as a log would come.
QString pieceText(int n, int pieceBytes)
{
    QString text;
    text.reserve(pieceBytes);
    for (int line = 0; line < pieceBytes / kLineBytes; ++line) {
        QString l = QStringLiteral("%1.%2 ").arg(n, 7, 10, QLatin1Char('0')).arg(line, 3, 10, QLatin1Char('0'));
        l += QString(kLineBytes - 1 - l.size(), QLatin1Char(line % 2 ? 'o' : 'x'));
        text += l + QLatin1Char('\n');
    }
    return text;
}

// CPU seconds of the reference: decompressFrame and QJsonDocument parsing of every datagram (the
// text taken out of the object, as the console does), the fastest of three passes.
double referenceCpuSeconds(const std::vector<QByteArray>& datagrams)
{
    double best = 1e9;
    qint64 sink = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double start = bench::threadCpuSeconds();
        for (const QByteArray& datagram : datagrams) {
            const std::vector<std::uint8_t> decoded = decompressFrame(
                reinterpret_cast<const std::uint8_t*>(datagram.constData()), std::uint32_t(datagram.size()), kDatagramHeaderSize);
            const auto* chars = reinterpret_cast<const char*>(decoded.data());
            const auto* zero = static_cast<const char*>(std::memchr(chars, 0, decoded.size()));
            const int length = int(zero ? zero - chars : std::ptrdiff_t(decoded.size()));
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromRawData(chars, length)).object();
            sink += object.value(QLatin1String("result")).toString().size();
        }
        best = std::min(best, bench::threadCpuSeconds() - start);
    }
    if (sink == 0)
        std::fprintf(stderr, "bench_ingest: the reference decoded nothing\n");
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption pieceOption(QStringLiteral("piece-bytes"), QStringLiteral("Text per datagram."), QStringLiteral("bytes"),
                                         QStringLiteral("1024"));
    const QCommandLineOption totalOption(QStringLiteral("total-mb"), QStringLiteral("Text in all (MiB)."), QStringLiteral("MiB"),
                                         QStringLiteral("10"));
    const QCommandLineOption flightOption(QStringLiteral("in-flight"), QStringLiteral("Datagrams sent ahead of the model."),
                                          QStringLiteral("count"), QStringLiteral("128"));
    parser.addOptions({pieceOption, totalOption, flightOption});
    parser.process(app);
    const int pieceBytes = std::max(kLineBytes, parser.value(pieceOption).toInt() / kLineBytes * kLineBytes);
    const qint64 total = qint64(parser.value(totalOption).toDouble() * 1024 * 1024);
    const int pieces = int(total / pieceBytes);
    const int inFlight = std::max(1, parser.value(flightOption).toInt());
    const QByteArray loadAtStart = bench::loadAverage();

    UiFixture::initProcess(QStringLiteral("bench-ingest"));
    UiFixture ui;
    if (!ui.load()) {
        std::fprintf(stderr, "bench_ingest: the window did not load\n");
        return 1;
    }
    auto* model = ui.find<CListModelCmdResult>("modelCmdResult");
    auto* view = ui.find<ResultView>("listResult");
    FakeBox box;
    rdtest::AcceptingLogin login;
    if (!model || !view || !box.start(endpoints().boxDebugPort) || !login.start())
        return 1;
    model->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    if (!bench::waitFor([&] { return box.connectTests() >= 1; }, 8000))
        return 1;
    box.answerConnectOk();
    if (!bench::waitFor([&] { return model->isConnected(); }, 5000))
        return 1;
    model->sendCommand(QStringLiteral("cat /var/log/big"));
    if (!bench::waitFor([&] { return box.commands().size() == 1; }, 5000))
        return 1;
    const auto cmdId = qint32(box.commands().first().json.value(QLatin1String("id")).toDouble());

    std::vector<QByteArray> datagrams;
    datagrams.reserve(std::size_t(pieces));
    for (int n = 0; n < pieces; ++n)
        datagrams.push_back(packDatagram(QJsonDocument(QJsonObject{{QStringLiteral("query"), QStringLiteral("execResult")},
                                                                   {QStringLiteral("result"), pieceText(n, pieceBytes)},
                                                                   {QStringLiteral("cmd_id"), cmdId}})
                                             .toJson(QJsonDocument::Compact),
                                         0, endpoints().headerBias));
    qint64 datagramBytes = 0;
    for (const QByteArray& d : datagrams)
        datagramBytes += d.size();
    const double referenceCpu = referenceCpuSeconds(datagrams);
    // The window idle: the "connected" tip gone (its fading would draw frames of its own during
    // the ingest), the command row drawn.
    auto* tip = ui.find<QQuickItem>("mainToolTip");
    bench::waitFor([&] { return !tip || (tip->state() == QLatin1String("hide") && !tip->isVisible()); }, 10000);
    bench::waitFor([] { return false; }, 300);
    const qint64 residentBefore = bench::trimmedResidentBytes();

    // Pieces taken by the model (the result row is model row 0 once the first arrives).
    std::atomic<int> received{0};
    auto countPiece = [&] { ++received; };
    QObject::connect(model, &QAbstractItemModel::dataChanged, &app, countPiece);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &app, countPiece);
    int frames = 0;
    QObject::connect(ui.window(), &QQuickWindow::frameSwapped, &app, [&] { ++frames; });
    // Laid out with the last piece (the list grows with every layout), then drawn.
    int layouts = 0;
    bool laidOutAll = false;
    bool shownAll = false;
    QObject::connect(view, &ResultView::contentHeightChanged, &app, [&] {
        ++layouts;
        laidOutAll = laidOutAll || received >= pieces;
    });
    QObject::connect(ui.window(), &QQuickWindow::frameSwapped, &app, [&] { shownAll = shownAll || laidOutAll; });

    QElapsedTimer clock;
    std::vector<double> gapsMs;
    gapsMs.reserve(1 << 20);
    qint64 lastTick = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        gapsMs.push_back(double(now - lastTick) / 1e6);
        lastTick = now;
    });

    if (qEnvironmentVariableIsSet("RD_BENCH_IDLE_FRAMES")) {
        frames = 0;
        bench::waitFor([] { return false; }, 1000);
        std::printf("idle frames in 1 s: %d, tip visible %d\n", frames, tip ? int(tip->isVisible()) : -1);
    }
    std::atomic<int> sent{0};
    std::atomic<bool> senderDone{false};
    std::atomic<bool> senderFailed{false};
    double senderCpu = 0;
    const FakeBox::Peer console = box.lastSender(); // the window's session, as the box heard it
    QThread* sender = QThread::create([&] {
        const double cpuStart = bench::threadCpuSeconds();
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            senderFailed = true;
            senderDone = true;
            return;
        }
        // The window refills when half of it is free; the thread sleeps meanwhile, so that it
        // takes neither a core nor a wake-up call of the GUI thread. When the model takes nothing
        // for a while, what is in flight is lost and its room comes back.
        int presumedLost = 0;
        QElapsedTimer idle;
        idle.start();
        int seen = 0;
        for (int n = 0; n < pieces;) {
            const int taken = received;
            if (taken != seen) {
                seen = taken;
                idle.restart();
            } else if (idle.hasExpired(300)) {
                presumedLost = n - taken;
            }
            const int room = inFlight - (n - taken - presumedLost);
            if (room < std::max(1, inFlight / 2)) {
                QThread::usleep(100);
                continue;
            }
            for (const int end = std::min(pieces, n + room); n < end; ++n) {
                if (socket.writeDatagram(datagrams[std::size_t(n)], console.address, console.port) < 0)
                    senderFailed = true;
                ++sent;
            }
        }
        senderCpu = bench::threadCpuSeconds() - cpuStart;
        senderDone = true;
    });

    const QMap<QByteArray, double> threadsAtStart = bench::threadCpuSecondsByName();
    const auto steadyStart = std::chrono::steady_clock::now();
    const double cpuStart = bench::processCpuSeconds();
    frames = 0;
    layouts = 0;
    clock.start();
    watch.start();
    sender->start();
    // Everything in, or nothing more coming.
    QElapsedTimer quiet;
    quiet.start();
    int lastReceived = 0;
    const bool settled = bench::waitFor([&] {
        if (received != lastReceived) {
            lastReceived = received;
            quiet.restart();
        }
        return received >= pieces || (senderDone && quiet.hasExpired(2000));
    }, 3600000);
    const qint64 modelNs = clock.nsecsElapsed();
    // On screen: a frame drawn after the view laid out the last piece (or, when datagrams were
    // lost, after the last that came).
    const int framesAtModel = frames;
    const bool drawn = bench::waitFor([&] { return received >= pieces ? shownAll : frames >= framesAtModel + 2; }, 10000);
    if (!settled || !drawn)
        std::fprintf(stderr, "bench_ingest: %s\n", settled ? "no frame after the last piece" : "the ingest did not end");
    const qint64 screenNs = clock.nsecsElapsed();
    watch.stop();
    const double cpuEnd = bench::processCpuSeconds();
    const QMap<QByteArray, double> threadsAtEnd = bench::threadCpuSecondsByName();
    const auto steadyEnd = std::chrono::steady_clock::now();
    sender->wait();
    delete sender;

    const CmdResultItem* row = model->rowItem(0);
    const qint64 textBytes = row && !row->isCmd ? row->text.byteSize() : 0;
    const qint64 residentAfter = bench::trimmedResidentBytes();
    const double mb = double(textBytes) / 1e6;
    const double consoleCpu = cpuEnd - cpuStart - senderCpu;

    std::printf("Ingest into one row, real window (%s), %d datagrams of %d bytes of text (%.1f MB text, %.1f MB on the wire), "
                "at most %d in flight\n",
                qPrintable(QGuiApplication::platformName()), pieces, pieceBytes, double(pieces) * pieceBytes / 1e6,
                double(datagramBytes) / 1e6, inFlight);
    std::printf("  load average at start %s, at end %s; %d frames drawn during the ingest, %d layouts of the list\n",
                loadAtStart.constData(), bench::loadAverage().constData(), frames, layouts);
    // For a profile of the ingest alone: perf record -k CLOCK_MONOTONIC, perf report --time A,B.
    auto seconds = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    std::printf("  ingest from %.6f to %.6f s on the steady clock\n", seconds(steadyStart), seconds(steadyEnd));
    std::printf("  CPU by thread (ms): replayer %.0f,", senderCpu * 1e3);
    for (auto it = threadsAtEnd.cbegin(); it != threadsAtEnd.cend(); ++it)
        if (const double ms = (it.value() - threadsAtStart.value(it.key())) * 1e3; ms >= 5)
            std::printf(" %s %.0f", it.key().constData(), ms);
    std::printf("\n");
    const QByteArray tag = "ingest_" + QByteArray::number(pieceBytes / 1024) + "k_";
    bool met = true;
    const double referencePerMb = referenceCpu * 1e3 / (double(pieces) * pieceBytes / 1e6);
    bench::report(tag + "reference_cpu_per_mb", "decompressFrame + JSON parsing, CPU per MB", referencePerMb, "ms");
    const double consolePerMb = mb > 0 ? consoleCpu * 1e3 / mb : 0;
    bench::report(tag + "console_cpu_per_mb", "console CPU per MB", consolePerMb, "ms");
    met &= bench::report(tag + "console_cpu_ratio", "  console / reference",
                         referencePerMb > 0 ? consolePerMb / referencePerMb : 0, "x", 3);
    bench::report(tag + "wall_model", "wall time until all text is in the model", double(modelNs) / 1e6, "ms");
    bench::report(tag + "wall_screen", "wall time until a frame shows it", double(screenNs) / 1e6, "ms");
    bench::report(tag + "throughput", "  throughput", mb / (double(screenNs) / 1e9), "MB/s");
    met &= bench::report(tag + "timer_gap_p99", "1 ms timer on the GUI thread: gap p99", bench::percentile(gapsMs, 0.99), "ms", 50);
    bench::report(tag + "timer_gap_max", "  longest gap", bench::maximum(gapsMs), "ms");
    const double grown = double(residentAfter - residentBefore);
    met &= bench::report(tag + "memory_ratio", "resident memory grown / UTF-8 bytes received",
                         textBytes > 0 ? grown / double(textBytes) : 0, "x", 3);
    bench::report(tag + "memory_grown", "  resident memory grown", grown / 1e6, "MB");
    bench::report(tag + "received", "  UTF-8 bytes received", double(textBytes) / 1e6, "MB");
    met &= bench::report(tag + "lost", "datagrams lost", double(sent - received), "", 0);
    if (senderFailed)
        std::fprintf(stderr, "bench_ingest: the replayer could not send\n");
    std::printf("  %s\n", met ? "every goal met" : "goals missed: see \"over\" above");
    ui.unload();
    return senderFailed ? 1 : 0;
}
