// File transfers through rd-sandbox's relay with the protocol's real waits: 1 MiB of random
// bytes pushed to a box and pulled back, on a clean network, with 1 % of the datagrams lost in
// each direction, and with 5 % reordered and 5 % doubled; and the rate of a box without base64
// (od to read, printf escapes to write). Each time runs from the connected box to the verified
// end; a copy that is not identical byte for byte makes the exit status 1.
//
// Run: build/<dir>/bench/bench_transfer [--bytes 1m] [--runs 3]
#include "bench/BenchFigures.h"
#include "session/transport/DatagramHub.h"
#include "tests/e2e/SandboxConnections.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writes one file of known bytes per run, pushes it to a box, pulls it back under another name and
// compares checksums, for four boxes of a sandbox started from a configuration written on the
// spot. Each scenario opens its own connection, and its runs follow one another on it, push before
// pull, because the pull fetches what the push left. Times and resends are read from the
// connection's current transfer after each copy and become medians and a total once the runs are
// over. A copy that differs is remembered while the rest goes on; a set-up problem ends the
// program at once with status 2.
struct Scenario {
    const char* key;
    const char* label;
    QString target;
    double goalSeconds; // < 0: reported only
};

// Lower-case hex, the form in which the transfer results give their own MD5, so the two compare as
// plain strings.
QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Runs the event loop until the connection's transfer ends; its result.
FileTransfer::Result finish(ConnectionController& c, FileTransfer* transfer)
{
    // Without a transfer the result is a default one.
    if (!transfer)
        return {};
    QSignalSpy finished(&c, &ConnectionController::transferFinished);
    // A transfer can be over before this is reached, and its signal with it; waiting then would
    // last the full ten minutes. If the wait itself runs out, the result is returned as it stands
    // at that moment.
    if (transfer->isRunning())
        finished.wait(600000);
    return transfer->result();
}

// Takes a plain number or one with k or m in either case: "64k" is 64 * 1024 = 65536. Text that is
// no number gives 0.
qint64 parseBytes(const QString& text)
{
    // An empty text has no last character to look at; the null character matches neither suffix,
    // so the unit stays 1.
    const QChar suffix = text.isEmpty() ? QChar() : text.back().toLower();
    const qint64 unit = suffix == QLatin1Char('k') ? 1024 : suffix == QLatin1Char('m') ? 1024 * 1024 : 1;
    return text.left(unit > 1 ? text.size() - 1 : text.size()).toLongLong() * unit;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(QStringList{"bytes"}, "bytes per transfer (k, m suffixes)", "n", "1m"));
    parser.addOption(QCommandLineOption(QStringList{"runs"}, "runs of each scenario", "n", "3"));
    parser.process(app);
    const qint64 bytes = parseBytes(parser.value("bytes"));
    const int runs = qMax(1, parser.value("runs").toInt());

    // Holds the configuration, the sources and the copies pulled back, and is removed with its
    // contents when main returns.
    QTemporaryDir work;
    QFile config(work.filePath("boxes.json"));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(R"({ "lossSeed": 5, "boxes": [
        { "name": "relay-clean", "number": "300000071", "active": true },
        { "name": "relay-lossy", "number": "300000072", "active": true, "lossPercent": 1 },
        { "name": "relay-shuffled", "number": "300000073", "active": true, "reorderPercent": 5, "duplicatePercent": 5 },
        { "name": "relay-od", "number": "300000074", "active": true, "missingTools": ["base64"] } ] })");
    // Closing writes out what is still buffered, so the file is complete before the sandbox gets
    // its name.
    config.close();

    // The targets are the box numbers of the configuration above, so the two lists must change
    // together. Only the clean relay has a goal.
    const Scenario scenarios[] = {
        {"clean", "relay", QStringLiteral("300000071"), 5.0},
        {"loss1", "relay, 1 % lost each way", QStringLiteral("300000072"), -1},
        {"shuffled", "relay, 5 % reordered, 5 % doubled", QStringLiteral("300000073"), -1},
        {"od", "relay, no base64 (od, printf)", QStringLiteral("300000074"), -1},
    };

    SandboxConnections sandbox({}, config.fileName());
    if (!sandbox.start()) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(sandbox.error()));
        return 2;
    }
    std::printf("bench_transfer: %lld bytes per transfer, %d runs, load %s\n", bytes, runs,
                bench::loadAverage().constData());
    bool identical = true;
    for (const Scenario& s : scenarios) {
        // Connecting lies outside the figures: the times come from the transfers alone.
        ConnectionController& c = sandbox.open(s.target);
        if (!sandbox.waitConnected({&c})) {
            std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(sandbox.error()));
            return 2;
        }
        std::vector<double> pushSeconds, pullSeconds;
        int resends = 0;
        for (int run = 0; run < runs; ++run) {
            // The seed depends on the run only, so run 1 copies the same bytes in every scenario
            // and the scenarios differ by their network or tools, not by their data.
            QRandomGenerator generator(quint32(run) + 1);
            QByteArray original(int(bytes), Qt::Uninitialized);
            for (char& b : original)
                b = char(generator.bounded(256));
            // The source is rewritten with the same bytes in each scenario, while the copy has the
            // scenario's key in its name, so a copy from an earlier scenario can't pass for this
            // one's.
            const QString source = work.filePath(QStringLiteral("source-%1").arg(run));
            const QString back = work.filePath(QStringLiteral("back-%1-%2").arg(QLatin1String(s.key)).arg(run));
            QFile file(source);
            if (!file.open(QIODevice::WriteOnly) || file.write(original) != original.size())
                return 2;
            file.close();
            const QString remote = QStringLiteral("/data/local/tmp/bench-%1").arg(run);

            const FileTransfer::Result pushed = finish(c, c.push(source, remote));
            // Read before the pull starts, since the same call then gives the pull's figures.
            pushSeconds.push_back(double(c.transfer()->msElapsed()) / 1000.0);
            resends += c.transfer()->resends();
            const FileTransfer::Result pulled = finish(c, c.pull(remote, back));
            pullSeconds.push_back(double(c.transfer()->msElapsed()) / 1000.0);
            resends += c.transfer()->resends();
            QFile copy(back);
            // Four checks in one: the push reports the MD5 of the original, the copy opens, its
            // own bytes have that MD5, and the pull reports the same. Hashing the copy again keeps
            // the verdict from resting on the transfer's word alone.
            const bool same = pushed.md5 == md5Of(original) && copy.open(QIODevice::ReadOnly)
                && md5Of(copy.readAll()) == md5Of(original) && pulled.md5 == pushed.md5;
            std::printf("  %-10s run %d: push %.2f s, pull %.2f s, %s%s%s\n", s.key, run + 1, pushSeconds.back(),
                        pullSeconds.back(), same ? "MD5 identical" : "NOT IDENTICAL ",
                        qPrintable(pushed.error), qPrintable(pulled.error));
            identical = identical && same;
        }
        const double mib = double(bytes) / (1024.0 * 1024.0);
        bench::report(QByteArray("transfer_push_") + s.key, qPrintable(QStringLiteral("push, %1 (median)").arg(QLatin1String(s.label))),
                      bench::percentile(pushSeconds, 0.5), "s", s.goalSeconds);
        bench::report(QByteArray("transfer_pull_") + s.key, qPrintable(QStringLiteral("pull, %1 (median)").arg(QLatin1String(s.label))),
                      bench::percentile(pullSeconds, 0.5), "s", s.goalSeconds);
        // Pushes and pulls are pooled before the median is taken, so this is not the mean of the
        // two medians above: 1 MiB with a pooled median of 4 s gives 0.25 MiB/s.
        bench::report(QByteArray("transfer_rate_") + s.key, qPrintable(QStringLiteral("rate, %1 (median of both)").arg(QLatin1String(s.label))),
                      mib / bench::percentile([&] { auto all = pushSeconds; all.insert(all.end(), pullSeconds.begin(), pullSeconds.end()); return all; }(), 0.5),
                      "MiB/s");
        // A sum over both directions and all runs, unlike the medians above, so it grows with
        // --runs.
        bench::report(QByteArray("transfer_resent_") + s.key, qPrintable(QStringLiteral("steps sent again, %1 (all runs)").arg(QLatin1String(s.label))),
                      resends, "steps");
        sandbox.close(c);
    }
    return identical ? 0 : 1;
}
