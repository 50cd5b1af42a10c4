// Intake of a long paced stream: rd-sandbox (started on free ports, boxes switched on) streams
// numbered lines ("stream BYTES RATE PIECE") into the console's session core, on the direct
// route and through the relay; every line is checked as it arrives. Prints, per run, the bytes in
// order, the time, the rate, the receive buffer the system granted, the datagrams it dropped on
// the session's port, and the load average; then one "RESULT" line per route for scripts/bench.sh.
//
// Run: build/<dir>/bench/bench_intake [--bytes 10m] [--rate 3m] [--piece 1k] [--runs 3]
//                                     [--routes direct,relay] [--stall-ms 0 [--stall-every-ms 1000]]
// --stall-ms blocks the session's event loop that long, 100 ms after each command and then every
// --stall-every-ms, as a busy window would.
#include "bench/BenchFigures.h"
#include "sim/SandboxEndpoints.h"
#include "sim/StreamedOutput.h"
#include "tests/e2e/SandboxProcess.h"
#include "tests/stress/StreamIntake.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The session's own lines stay (a drop shows there); the activation's refusals do not matter.
    QLoggingCategory::setFilterRules(QStringLiteral("rd.http.debug=false\nrd.cloud.debug=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A paced stream from rd-sandbox into the session core, checked line by line."));
    parser.addHelpOption();
    const QCommandLineOption bytesOption(QStringLiteral("bytes"), QStringLiteral("Bytes per stream."), QStringLiteral("n"),
                                         QStringLiteral("10m"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Bytes per second."), QStringLiteral("n"),
                                        QStringLiteral("3m"));
    const QCommandLineOption pieceOption(QStringLiteral("piece"), QStringLiteral("Bytes of text per datagram."),
                                         QStringLiteral("n"), QStringLiteral("1k"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Streams per route."), QStringLiteral("n"),
                                        QStringLiteral("3"));
    const QCommandLineOption routesOption(QStringLiteral("routes"), QStringLiteral("direct, relay or both."),
                                          QStringLiteral("list"), QStringLiteral("direct,relay"));
    const QCommandLineOption stallOption(QStringLiteral("stall-ms"), QStringLiteral("Busy moments of the session."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption stallEveryOption(QStringLiteral("stall-every-ms"), QStringLiteral("Time between busy moments."),
                                              QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption sandboxOption(QStringLiteral("sandbox"), QStringLiteral("rd-sandbox to start."),
                                           QStringLiteral("path"), QStringLiteral(RD_SANDBOX_EXE));
    parser.addOptions({bytesOption, rateOption, pieceOption, runsOption, routesOption, stallOption, stallEveryOption,
                       sandboxOption});
    parser.process(app);
    const StreamRequest request{streamed::byteCount(parser.value(bytesOption)), streamed::byteCount(parser.value(rateOption)),
                                static_cast<int>(streamed::byteCount(parser.value(pieceOption)))};
    if (request.bytes <= 0 || request.bytesPerSecond <= 0 || request.pieceBytes <= 0) {
        std::fprintf(stderr, "bench_intake: --bytes, --rate and --piece take a number with an optional k or m\n");
        return 2;
    }
    const int runs = qMax(1, parser.value(runsOption).toInt());
    StreamIntake intake;
    intake.stallMs = qMax(0, parser.value(stallOption).toInt());
    intake.stallEveryMs = qMax(1, parser.value(stallEveryOption).toInt());

    SandboxProcess sandbox(parser.value(sandboxOption), QStringList{QStringLiteral("--active")});
    if (!sandbox.start()) {
        std::fprintf(stderr, "bench_intake: %s\n", qPrintable(sandbox.error()));
        return 1;
    }
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), sandbox.ports());

    std::printf("Intake of \"stream %lld %lld %d\" (%.1f MiB at %.2f MiB/s in %d-byte pieces), %d runs per route%s\n",
                request.bytes, request.bytesPerSecond, request.pieceBytes, double(request.bytes) / 1048576.0,
                double(request.bytesPerSecond) / 1048576.0, request.pieceBytes, runs,
                intake.stallMs > 0 ? qPrintable(QStringLiteral(", session busy %1 ms every %2 ms")
                                                    .arg(intake.stallMs)
                                                    .arg(intake.stallEveryMs))
                                   : "");
    std::printf("%-7s %4s %12s %9s %10s %8s %10s %8s  %s\n", "route", "run", "bytes", "pieces", "seconds", "MiB/s",
                "rcvbuf", "dropped", "load (1/5/15 min)");
    const struct {
        const char* name;
        QString target;
    } routes[] = {{"direct", QStringLiteral("127.0.0.1")}, {"relay", QStringLiteral("300000002")}};
    const QStringList wanted = parser.value(routesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int status = 0;
    for (const auto& route : routes) {
        if (!wanted.contains(QLatin1String(route.name)))
            continue;
        quint64 dropped = 0;
        int lossy = 0;
        for (int run = 1; run <= runs; ++run) {
            const StreamIntake::Result result = intake.run(route.target, request);
            std::printf("%-7s %4d %12lld %9lld %10.2f %8.2f %10d %8llu  %s\n", route.name, run, result.bytes, result.pieces,
                        result.seconds, double(result.bytes) / 1048576.0 / qMax(result.seconds, 1e-9),
                        result.receiveBufferBytes, static_cast<unsigned long long>(result.dropped), bench::loadAverage().constData());
            if (!result.failure.isEmpty()) {
                std::printf("        run %d lost output: %s\n", run, qPrintable(result.failure));
                ++lossy;
                status = 1;
            }
            dropped += result.dropped;
            std::fflush(stdout);
        }
        std::printf("RESULT intake_%s_lossy_runs %d/%d runs\n", route.name, lossy, runs);
        std::printf("RESULT intake_%s_dropped %llu datagrams\n", route.name, static_cast<unsigned long long>(dropped));
    }
    sandbox.stop();
    return status;
}
