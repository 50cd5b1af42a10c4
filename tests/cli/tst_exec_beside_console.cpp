// rd-exec beside a running console of the same user: the console holds the UDP port the boxes
// answer to, so rd-exec's boxes go through it (its hub issues their command ids, runs their relay
// tests in its one queue, sends and routes their datagrams) while the console's own connection
// keeps working. Here the console is the console's own connection code in this process (a hub
// that lends its port, as the console's main makes every hub do, and a connection on it) and
// rd-exec the real program; rd-sandbox plays the cloud and the boxes (tests/cli/cli-sandbox.json).
#include "session/connect/ConnectionController.h"
#include "session/transport/DatagramHub.h"
#include "sim/SandboxEndpoints.h"
#include "tests/e2e/SandboxProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("demo123");
const QString kTop = QStringLiteral("top -n 20 -d 1");
} // namespace

class TestExecBesideConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void boxesGoThroughTheConsole();
    void consoleClosingMidRun();
    void consoleStartingWhileRdExecHoldsThePort();

private:
    // rd-exec on `targets` through port `port`, two boxes at a time, JSON lines on standard output.
    void startExec(QProcess& process, quint16 port, const QStringList& targets, const QStringList& commands, const QString& out);
    [[nodiscard]] QString fleetFile(const QStringList& targets);
    // The console's connection to box 127.0.0.3, connected.
    void connectConsole();

    std::unique_ptr<SandboxProcess> sandbox;
    QTemporaryDir work;
    std::shared_ptr<DatagramHub> consoleHub;
    std::unique_ptr<ConnectionController> console;
};

void TestExecBesideConsole::initTestCase()
{
    QVERIFY(work.isValid());
    qputenv("LANGUAGE", "en_US:en");
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE),
                                               QStringList{QStringLiteral("--config"), QStringLiteral(RD_CLI_SANDBOX_CONFIG),
                                                           QStringLiteral("--verbose")});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
    useSandboxEndpoints(QStringLiteral(RD_SANDBOX_PKI_DIR "/ca.pem"), sandbox->ports());
    DatagramHub::lendPortsToLocalRuns(); // as the console's main does
}

void TestExecBesideConsole::cleanupTestCase()
{
    sandbox.reset();
}

void TestExecBesideConsole::init()
{
    consoleHub = DatagramHub::acquire(0);
    QVERIFY2(consoleHub->bindError().isEmpty(), qPrintable(consoleHub->bindError()));
}

void TestExecBesideConsole::cleanup()
{
    console.reset();
    consoleHub.reset();
}

void TestExecBesideConsole::connectConsole()
{
    console = std::make_unique<ConnectionController>(consoleHub);
    console->setTiming(SessionTiming{10});
    console->connectTo(QStringLiteral("demo"), kPassword, QStringLiteral("127.0.0.3"));
    QTRY_VERIFY_WITH_TIMEOUT(console->isConnected() || console->lastFailure() != ConnectionController::Failure::None, 30000);
    QVERIFY(console->isConnected());
}

QString TestExecBesideConsole::fleetFile(const QStringList& targets)
{
    static int n = 0;
    const QString path = work.filePath(QStringLiteral("fleet-%1.txt").arg(++n));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(targets.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

void TestExecBesideConsole::startExec(QProcess& process, quint16 port, const QStringList& targets, const QStringList& commands,
                                      const QString& out)
{
    // "top" streams a screen a second: it is complete only after 4 s without one, which no stall
    // of a loaded machine reaches (the protocol's own quiet time, sped up, would be 1.2 s).
    const QString settleMs = commands.contains(kTop) ? QStringLiteral("4000") : QStringLiteral("1500");
    process.start(QStringLiteral(RD_EXEC_EXE),
                  QStringList{"--test-speed-up", "10", "--settle", settleMs, "--parallel", "2", "--user", "demo", "--console-port",
                              QString::number(port), "--ports", sandbox->ports().readyLine(), "--password-stdin", "--targets",
                              fleetFile(targets), "--out", out, "--json", "--"}
                      + commands);
    QVERIFY(process.waitForStarted(5000));
    process.write(kPassword.toUtf8() + '\n');
    process.closeWriteChannel();
}

void TestExecBesideConsole::boxesGoThroughTheConsole()
{
    connectConsole();
    if (QTest::currentTestFailed())
        return;
    const quint16 port = consoleHub->localPort();
    const QStringList targets{"127.0.0.1", "300000002", "02:4D:56:01:02:03"};
    const qint64 since = SandboxProcess::testClockMs();
    QProcess exec;
    startExec(exec, port, targets, {"echo beside the console", "pwd"}, work.filePath(QStringLiteral("beside")));
    if (QTest::currentTestFailed())
        return;
    // The console knows a run borrows its port (its status line says so), and its own box
    // still answers meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(consoleHub->lentRuns(), 1, 10000);
    const qint32 consoleId = console->sendCommand(QStringLiteral("echo the console too"));
    QTRY_COMPARE_WITH_TIMEOUT(console->rows().outputOf(consoleId), QStringLiteral("the console too"), 10000);

    // The console's event loop runs meanwhile: it is what carries the run's datagrams.
    QTRY_VERIFY_WITH_TIMEOUT(exec.state() == QProcess::NotRunning, 120000);
    const QByteArray err = exec.readAllStandardError();
    QVERIFY2(exec.exitStatus() == QProcess::NormalExit && exec.exitCode() == 0, err.constData());
    QVERIFY2(err.startsWith(QStringLiteral("rd-exec: the console holds UDP port %1: the boxes go through it\n").arg(port).toUtf8()),
             err.constData());
    const QList<QByteArray> lines = exec.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), targets.size());
    for (const QByteArray& line : lines) {
        const QJsonObject box = QJsonDocument::fromJson(line).object();
        QCOMPARE(box.value("outcome").toString(), QStringLiteral("ok"));
        QFile log(box.value("log").toString());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(log.readAll().contains("\nbeside the console\n"), qPrintable(log.fileName()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(consoleHub->lentRuns(), 0, 10000);

    // The datagrams to rd-exec's direct box left from the console's port: the box answered there
    // (a relay box answers the relay, which passes it on to the same port).
    const QVector<SandboxProcess::LogLine> sent =
        sandbox->matching(QRegularExpression(QStringLiteral("box 300000001 sent \\d+ bytes to ")), since);
    QVERIFY(sent.size() >= 3); // the connection test and two outputs
    for (const SandboxProcess::LogLine& line : sent)
        QVERIFY2(line.text.contains(QStringLiteral(" %1 (").arg(port)), qPrintable(line.text));
    // Their command ids are the console's hub's: none of them is the console's own.
    const QVector<SandboxProcess::LogLine> execs =
        sandbox->matching(QRegularExpression(QStringLiteral("box (300000001|300000002|600066051) exec (\\d+) ")), since);
    QCOMPARE(execs.size(), 6);
    for (const SandboxProcess::LogLine& line : execs) {
        const qint32 id = QRegularExpression(QStringLiteral("exec (\\d+) ")).match(line.text).captured(1).toInt();
        QVERIFY2(id != consoleId && id > 0, qPrintable(line.text));
    }
}

void TestExecBesideConsole::consoleClosingMidRun()
{
    connectConsole();
    if (QTest::currentTestFailed())
        return;
    const quint16 port = consoleHub->localPort();
    const QStringList targets{"127.0.0.1", "300000002", "127.0.0.3"};
    const QString out = work.filePath(QStringLiteral("console-closed"));
    const qint64 since = SandboxProcess::testClockMs();
    QProcess exec;
    startExec(exec, port, targets, {"pwd", kTop}, out);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(sandbox->waitFor(QRegularExpression(QStringLiteral("box 300000002 exec \\d+ top ")), since, 60000),
             exec.readAllStandardError().constData());
    QVERIFY(sandbox->waitFor(QRegularExpression(QStringLiteral("box 300000001 exec \\d+ top ")), since, 60000));

    // The console closes: its connections and its hub go, and with them the lent port.
    cleanup();
    QVERIFY(exec.waitForFinished(20000));
    const QByteArray err = exec.readAllStandardError();
    QVERIFY2(exec.exitStatus() == QProcess::NormalExit && exec.exitCode() == 9,
             qPrintable(QStringLiteral("exit %1:\n").arg(exec.exitCode()) + QString::fromUtf8(err)));
    // The boxes in flight end "console-closed", their logs written with what came; the box not
    // started did not run.
    const QList<QByteArray> lines = exec.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QJsonDocument::fromJson(lines.at(i)).object().value("outcome").toString(), QStringLiteral("console-closed"));
    QCOMPARE(QJsonDocument::fromJson(lines.at(2)).object().value("outcome").toString(), QStringLiteral("not-run"));
    QFile log(QDir(out).filePath(QStringLiteral("300000002.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().contains("# " + kTop.toUtf8() + '\n'), qPrintable(log.fileName()));
    QVERIFY2(err.contains("rd-exec: 300000002: the console whose port it went through closed\n"), err.constData());
    QVERIFY2(err.endsWith("3 boxes: 2 console-closed, 1 not-run; stopped by the console closing at 127.0.0.1, 300000002\n"),
             err.constData());
}

void TestExecBesideConsole::consoleStartingWhileRdExecHoldsThePort()
{
    // rd-exec holds a free port (no console there), and streams "top" on two boxes.
    const quint16 port = consoleHub->localPort();
    consoleHub.reset(); // the port is free again; rd-exec takes it
    const qint64 since = SandboxProcess::testClockMs();
    QProcess exec;
    startExec(exec, port, {"127.0.0.1", "300000002"}, {kTop}, work.filePath(QStringLiteral("holding")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(sandbox->waitFor(QRegularExpression(QStringLiteral("box 300000002 exec \\d+ top ")), since, 60000),
             exec.readAllStandardError().constData());

    // A console starting now cannot have the port: its connection says so and sends nothing.
    consoleHub = DatagramHub::acquire(port);
    QVERIFY(!consoleHub->bindError().isEmpty());
    console = std::make_unique<ConnectionController>(consoleHub);
    console->connectTo(QStringLiteral("demo"), kPassword, QStringLiteral("127.0.0.3"));
    QTRY_COMPARE_WITH_TIMEOUT(console->lastFailure(), ConnectionController::Failure::PortTaken, 10000);
    QVERIFY(console->failureDetail().contains(QString::number(port)));

    // A second rd-exec cannot either: rd-exec lends its port to nobody.
    QProcess second;
    startExec(second, port, {"127.0.0.3"}, {"pwd"}, work.filePath(QStringLiteral("second")));
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 3);
    QCOMPARE(QString::fromUtf8(second.readAllStandardError()),
             QStringLiteral("rd-exec: UDP port %1 is taken: another console may be running\n").arg(port));

    // The first run goes on undisturbed.
    ::kill(static_cast<pid_t>(exec.processId()), SIGINT);
    QVERIFY(exec.waitForFinished(20000));
    QCOMPARE(exec.exitCode(), 130);
}

QTEST_GUILESS_MAIN(TestExecBesideConsole)
#include "tst_exec_beside_console.moc"
