// rd-exec as a technician runs it, against a real rd-sandbox on free ports (tests/cli/cli-sandbox.json:
// direct boxes on 127.0.0.1 and 127.0.0.3, a relay box, a box named by MAC, a silent box on each
// route, a box that answers tests but no commands). Runs in a private session (home, settings,
// D-Bus, keyring) so the stored-password case never touches the user's own.
#include "platform/AppIdentity.h"
#include "platform/CredentialStore.h"
#include "sim/BoxCommands.h"
#include "tests/e2e/SandboxProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("demo123");
// Every protocol wait divided by this in the runs that do not need the real waits.
const QString kSpeedUp = QStringLiteral("10");
// The quiet time that ends a command's output in those runs. Sped up, the protocol's own wait
// would leave 200 ms, and one stall of the sandbox on a loaded machine would cut an output in
// two; rd-exec's default holds on a machine busy with a parallel build.
const QString kQuietMs = QStringLiteral("1500");
// 20 s of screens: the boxes of an interrupted fleet are still streaming when it is stopped.
const QString kTop = QStringLiteral("top -n 20 -d 1");
// The quiet time of that fleet: "top" is complete only after 4 s without a screen, which a box
// sending one a second never leaves, however late a loaded machine hands the screens over. (The
// protocol's own, sped up, would be 1.2 s: one stall and the box would be done.)
const QString kTopSettleMs = QStringLiteral("4000");

struct ExecResult {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// What a box of the sandbox answers to a command: its own command code, not rd-exec's.
QByteArray boxAnswer(const BoxIdentity& identity, const QString& command)
{
    BoxCommands box(identity, 4);
    QString text;
    for (const BoxCommands::Step& step : box.run(command).steps)
        text += step.text;
    return text.toUtf8();
}
} // namespace

class TestExecE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void outputMatchesTheBoxByteForByte_data();
    void outputMatchesTheBoxByteForByte();
    void debugLogPageAsShownOrRaw();
    void loginFailures_data();
    void loginFailures();
    void silentBoxAtConnect_data();
    void silentBoxAtConnect();
    void commandsWithoutOutput_data();
    void commandsWithoutOutput();
    void fleetOfFiveWithOneSilent();
    void ctrlCMidFleet();
    void consolePortTaken();
    void passwordNeverShows();
    void storedPasswordOfTheRememberedUser();
    void helpAllPrintsEveryOption();
    void stopSignalsExitWithTheirCode_data();
    void stopSignalsExitWithTheirCode();
    void targetsFromStandardInput();
    void oneLanguageFromTheLocale_data();
    void oneLanguageFromTheLocale();

private:
    [[nodiscard]] QStringList base() const;
    // `environment`: "NAME=value" entries over the test's own.
    ExecResult run(const QStringList& arguments, const QByteArray& input = kPassword.toUtf8() + '\n',
                   const QStringList& environment = {});
    [[nodiscard]] QString fleetFile(const QStringList& targets);
    // rd-exec on `targets`, two boxes at a time, each running "pwd" and 20 s of "top", logs to
    // `out`, JSON lines on standard output; `settleOption` names the quiet time's option (its old
    // name too).
    void startTopFleet(QProcess& process, const QStringList& targets, const QString& out, const char* settleOption);
    // Waits until box `number` has sent its third "top" screen (the sandbox's log).
    void waitForThirdTopScreen(const QString& number, qint64 since);

    std::unique_ptr<SandboxProcess> sandbox;
    QTemporaryDir work;
};

void TestExecE2e::initTestCase()
{
    QVERIFY(work.isValid());
    // rd-exec speaks the locale's language: English here, whatever the machine's, unless a
    // case asks for another.
    qputenv("LANGUAGE", "en_US:en");
    // --verbose: a line for each datagram a box sends, which the interrupt test waits for.
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE),
                                               QStringList{QStringLiteral("--config"), QStringLiteral(RD_CLI_SANDBOX_CONFIG),
                                                           QStringLiteral("--verbose")});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
}

void TestExecE2e::cleanupTestCase()
{
    sandbox.reset();
}

QStringList TestExecE2e::base() const
{
    const SandboxPorts& p = sandbox->ports();
    return {QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--console-port"), QStringLiteral("0"),
            QStringLiteral("--ports"), p.readyLine()};
}

ExecResult TestExecE2e::run(const QStringList& arguments, const QByteArray& input, const QStringList& environment)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        variables.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(variables);
    process.start(QStringLiteral(RD_EXEC_EXE), arguments);
    ExecResult result;
    if (!process.waitForStarted(5000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestExecE2e::startTopFleet(QProcess& process, const QStringList& targets, const QString& out,
                                const char* settleOption)
{
    process.start(QStringLiteral(RD_EXEC_EXE),
                  QStringList{"--test-speed-up", kSpeedUp, settleOption, kTopSettleMs, "--parallel", "2"} + base()
                      + QStringList{"--password-stdin", "--targets", fleetFile(targets), "--out", out, "--json", "--",
                                    "pwd", kTop});
    QVERIFY(process.waitForStarted(5000));
    process.write(kPassword.toUtf8() + '\n');
    process.closeWriteChannel();
}

void TestExecE2e::waitForThirdTopScreen(const QString& number, qint64 since)
{
    const QRegularExpression topSent(QStringLiteral("box %1 exec (\\d+) top ").arg(number));
    SandboxProcess::LogLine topLine;
    QVERIFY(sandbox->waitFor(topSent, since, 60000, &topLine));
    const QString topId = topSent.match(topLine.text).captured(1);
    const QRegularExpression screenSent(QStringLiteral("box %1 sent .*\\(command %2\\)").arg(number, topId));
    QTRY_VERIFY_WITH_TIMEOUT(sandbox->matching(screenSent, since).size() >= 3, 30000);
}

QString TestExecE2e::fleetFile(const QStringList& targets)
{
    static int n = 0;
    const QString path = work.filePath(QStringLiteral("fleet-%1.txt").arg(++n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("# boxes of the test shop\n\n");
    for (const QString& target : targets)
        file.write(target.toUtf8() + "  # a box\n");
    return path;
}

void TestExecE2e::outputMatchesTheBoxByteForByte_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("realWaits");
    QTest::addColumn<QString>("number"); // the box (cli-sandbox.json)
    QTest::addColumn<QString>("name");
    // dmesg is about 180 KB in several datagrams: the pieces must join in order, nothing lost.
    QTest::newRow("direct, the protocol's real waits") << "127.0.0.1" << true << "300000001" << "direct-box";
    QTest::newRow("relay") << "300000002" << false << "300000002" << "relay-box";
    QTest::newRow("MAC address, through the relay") << "02:4D:56:01:02:03" << false << "600066051" << "mac-box";
}

void TestExecE2e::outputMatchesTheBoxByteForByte()
{
    QFETCH(QString, target);
    QFETCH(bool, realWaits);
    QFETCH(QString, number);
    QFETCH(QString, name);
    const BoxIdentity box{number, name, QString(), QString()};
    const QString config = QStringLiteral("cat /system/bin/marvoKtv/sdcard/marvoKtv/config.ini");
    QStringList arguments = base() + QStringList{"--password-stdin", "--target", target, "--echo", "--", config, "dmesg", "echo  a   b"};
    if (!realWaits)
        arguments = QStringList{"--test-speed-up", kSpeedUp, "--quiet", kQuietMs} + arguments;
    QElapsedTimer clock;
    clock.start();
    const ExecResult r = run(arguments);
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.err, QByteArray());
    const QByteArray expected = "# " + config.toUtf8() + '\n' + boxAnswer(box, config) + '\n' + "# dmesg\n" + boxAnswer(box, "dmesg")
            + '\n' + "# echo  a   b\na b\n";
    QCOMPARE(r.out.size(), expected.size());
    QCOMPARE(r.out, expected);
    if (realWaits) {
        // Three commands, each complete 2 s (the direct route's response interval) after its
        // last piece, after the 450 ms before the connection test.
        QVERIFY2(clock.elapsed() >= 3 * 2000 + 450, qPrintable(QString::number(clock.elapsed())));
    }
}

void TestExecE2e::debugLogPageAsShownOrRaw()
{
    const QStringList line = QStringList{"--test-speed-up", kSpeedUp, "--quiet", kQuietMs} + base()
                             + QStringList{"--password-stdin", "--target", "300000002"};
    const ExecResult shown = run(line + QStringList{"--", "query vod/debuglog.html"});
    QCOMPARE(shown.status, 0);
    // As the console shows it: "hh:mm:ss  text" per entry, the text unescaped as the box wrote it.
    const QStringList entries = QString::fromUtf8(shown.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(entries.size() >= 4);
    for (const QString& entry : entries)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  \\S")).match(entry).hasMatch(), qPrintable(entry));
    QVERIFY(shown.out.contains("  karaoke service started: a & b <tag> \"quoted\"\n"));

    const ExecResult raw = run(line + QStringList{"--raw", "--", "query vod/debuglog.html"});
    QCOMPARE(raw.status, 0);
    QVERIFY2(raw.out.startsWith("<html><head>\n") && raw.out.endsWith("</body></html>\n"), raw.out.constData());
}

void TestExecE2e::loginFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("cloudDown");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "300000002" << QByteArray("not-demo") << false << 5 << "rd-exec: 300000002: 用户名或密码错误";
    QTest::newRow("unknown box") << "300000099" << kPassword.toUtf8() << false << 5 << "rd-exec: 300000099: 设备不存在";
    QTest::newRow("cloud unreachable") << "300000002" << kPassword.toUtf8() << true << 4 << "rd-exec: 300000002: Could not connect to the cloud server!";
}

void TestExecE2e::loginFailures()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, password);
    QFETCH(bool, cloudDown);
    QFETCH(int, status);
    QFETCH(QString, message);
    QStringList arguments = base();
    QTcpSocket refusing; // bound, not listening: a login there is refused at once
    if (cloudDown) {
        QVERIFY(refusing.bind(QHostAddress(QHostAddress::LocalHost), 0));
        arguments << QStringLiteral("--ports") << QStringLiteral("login=%1").arg(refusing.localPort()); // the last one counts
    }
    arguments << QStringList{"--password-stdin", "--target", target, "--", "pwd"};
    const ExecResult r = run(arguments, password + '\n');
    QCOMPARE(r.status, status);
    QCOMPARE(QString::fromUtf8(r.err), message + QLatin1Char('\n'));
    QCOMPARE(r.out, QByteArray());
}

void TestExecE2e::silentBoxAtConnect_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("direct") << "127.0.0.5";
    QTest::newRow("relay") << "300000006";
}

void TestExecE2e::silentBoxAtConnect()
{
    QFETCH(QString, target);
    const ExecResult r = run(QStringList{"--test-speed-up", kSpeedUp} + base()
                             + QStringList{"--password-stdin", "--target", target, "--", "pwd"});
    QCOMPARE(r.status, 6);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("rd-exec: %1: The target host does not respond\n").arg(target));
}

void TestExecE2e::commandsWithoutOutput_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");
    // An answer with no text: the command is answered.
    QTest::newRow("empty answer") << "300000002" << QStringList{"echo", "echo x"} << 0 << QByteArray("x\n")
                                  << QString();
    // No piece at all, but the connection test is answered: it ran without output.
    QTest::newRow("no answer, box there") << "300000007" << QStringList{"pwd", "uname"} << 0 << QByteArray() << QString();
    // The box stops answering altogether: the test goes unanswered too.
    QTest::newRow("box stops answering") << "300000008" << QStringList{"silence 20", "pwd", "uname"} << 7
                                         << QByteArray("silent for 20 s\n")
                                         << QStringLiteral("rd-exec: 300000008: The target host does not respond (no answer to \"pwd\")\n");
}

void TestExecE2e::commandsWithoutOutput()
{
    QFETCH(QString, target);
    QFETCH(QStringList, commands);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    const ExecResult r = run(QStringList{"--test-speed-up", kSpeedUp, "--quiet", kQuietMs} + base()
                             + QStringList{"--password-stdin", "--target", target, "--"} + commands);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    QCOMPARE(QString::fromUtf8(r.err), err);
}

void TestExecE2e::fleetOfFiveWithOneSilent()
{
    const QStringList targets{"127.0.0.1", "300000002", "02:4D:56:01:02:03", "300000006", "127.0.0.3"};
    const QString out = work.filePath(QStringLiteral("fleet-logs"));
    const ExecResult r = run(QStringList{"--test-speed-up", kSpeedUp, "--quiet", kQuietMs} + base()
                             + QStringList{"--password-stdin", "--targets", fleetFile(targets), "--out", out, "--json", "--",
                                           "echo one", "cd <config>", "cd"});
    // The silent box fails the run, but the others all ran, all at once (the default --parallel).
    QCOMPARE(r.status, 6);

    // One JSON line a box as it finishes, each with its line in the file (after two lines of
    // comment and blank).
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), targets.size());
    QMap<QString, QJsonObject> byTarget;
    for (const QByteArray& line : lines) {
        const QJsonObject box = QJsonDocument::fromJson(line).object();
        byTarget.insert(box.value("target").toString(), box);
    }
    QCOMPARE(byTarget.keys().size(), targets.size());
    for (int i = 0; i < targets.size(); ++i) {
        const QJsonObject box = byTarget.value(targets.at(i));
        const bool silent = targets.at(i) == QLatin1String("300000006");
        QCOMPARE(box.value("line").toInt(), i + 3);
        QCOMPARE(box.value("outcome").toString(), silent ? QStringLiteral("silent") : QStringLiteral("ok"));
        QCOMPARE(box.value("exit_code").toInt(-1), silent ? 6 : 0);
        QCOMPARE(box.value("route").toString(), targets.at(i).startsWith("127.") ? QStringLiteral("direct") : QStringLiteral("relay"));
        QVERIFY(box.value("seconds").toDouble() > 0);
        const QString log = box.value("log").toString();
        QVERIFY2(QFileInfo(log).isFile() && QFileInfo(log).absolutePath() == QDir(out).absolutePath(), qPrintable(log));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (silent) {
            QCOMPARE(text, QByteArray()); // nothing was received, nothing invented
            continue;
        }
        // The console's transcript: command and result entries, local times, the shortcut as typed.
        const QRegularExpression transcript(QStringLiteral(
            "^\\[\\d\\d:\\d\\d:\\d\\d\\] # echo one\\n\\[\\d\\d:\\d\\d:\\d\\d\\]\\none\\n"
            "\\[\\d\\d:\\d\\d:\\d\\d\\] # cd <config>\\n\\[\\d\\d:\\d\\d:\\d\\d\\]\\n/system/bin/marvoKtv/sdcard/marvoKtv\\n"
            "\\[\\d\\d:\\d\\d:\\d\\d\\] # cd\\n\\[\\d\\d:\\d\\d:\\d\\d\\]\\n/system/bin/marvoKtv\\n$"));
        QVERIFY2(transcript.match(QString::fromUtf8(text)).hasMatch(), text.constData());
    }
    QCOMPARE(byTarget.value("02:4D:56:01:02:03").value("device_number").toString(), QStringLiteral("600066051"));
    QVERIFY(QFileInfo::exists(QDir(out).filePath("02-4D-56-01-02-03.log")));

    // Standard error: progress lines (not a terminal), the failure in the console's words, the summary.
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(QStringLiteral("rd-exec: [4/5] 300000006 ...\n")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("rd-exec: 300000006: The target host does not respond\n")), qPrintable(err));
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral("\\n300000006 +relay +silent +\\d+\\.\\d s\\n"))), qPrintable(err));
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral("\\n127\\.0\\.0\\.3 +direct +ok +\\d+\\.\\d s\\n"))), qPrintable(err));
    QVERIFY2(err.endsWith(QStringLiteral("5 boxes: 4 ok, 1 silent\n")), qPrintable(err));
}

void TestExecE2e::ctrlCMidFleet()
{
    const QStringList targets{"127.0.0.1", "300000002", "127.0.0.3", "02:4D:56:01:02:03", "300000001"};
    const QString out = work.filePath(QStringLiteral("interrupted-logs"));
    const qint64 since = SandboxProcess::testClockMs();
    QProcess process;
    startTopFleet(process, targets, out, "--quiet");
    if (QTest::currentTestFailed())
        return;
    // The first two boxes stream "top" for 20 s; stop them once the second has sent its third
    // screen: the first left two seconds before, which rd-exec has taken in unless it got no
    // time at all for those seconds.
    waitForThirdTopScreen(QStringLiteral("300000002"), since);
    if (QTest::currentTestFailed())
        return;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 130,
             qPrintable(QStringLiteral("exit %1:\n").arg(process.exitCode()) + QString::fromUtf8(err)));

    // Both boxes in flight were written with what they had sent; the boxes after them never ran.
    for (const char* name : {"127.0.0.1.log", "300000002.log"}) {
        QFile file(QDir(out).filePath(QString::fromLatin1(name)));
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("# " + kTop.toUtf8() + '\n') && text.contains("PID PR CPU%"), text.constData());
    }
    QVERIFY2(err.contains("rd-exec: [1/5] 127.0.0.1 ...\nrd-exec: [2/5] 300000002 ...\n"), err.constData());
    QVERIFY2(!err.contains("[3/5]"), err.constData());
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("127.0.0.3.log"))));
    // The boxes in flight as they ended, then the ones never started, in the order of the list.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 5);
    QStringList inFlight;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject box = QJsonDocument::fromJson(lines.at(i)).object();
        QCOMPARE(box.value("outcome").toString(), QStringLiteral("interrupted"));
        inFlight << box.value("target").toString();
    }
    inFlight.sort();
    QCOMPARE(inFlight, (QStringList{"127.0.0.1", "300000002"}));
    for (int i = 2; i < 5; ++i) {
        const QJsonObject box = QJsonDocument::fromJson(lines.at(i)).object();
        QCOMPARE(box.value("target").toString(), targets.at(i));
        QCOMPARE(box.value("outcome").toString(), QStringLiteral("not-run"));
        QCOMPARE(box.value("line").toInt(), i + 3);
    }
    QVERIFY2(err.endsWith("5 boxes: 2 interrupted, 3 not-run; stopped by Ctrl+C at 127.0.0.1, 300000002\n"), err.constData());
}

void TestExecE2e::consolePortTaken()
{
    // What a running console holds: the UDP port rd-exec is told to use.
    QUdpSocket console;
    QVERIFY(console.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    QStringList arguments = base();
    arguments[arguments.indexOf(QStringLiteral("--console-port")) + 1] = QString::number(console.localPort());
    const ExecResult r = run(arguments + QStringList{"--password-stdin", "--target", "300000002", "--", "pwd"});
    QCOMPARE(r.status, 3);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("rd-exec: UDP port %1 is taken: another console may be running\n").arg(console.localPort()));
}

void TestExecE2e::passwordNeverShows()
{
    const QString passwordFile = work.filePath(QStringLiteral("password"));
    {
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPassword.toUtf8() + "\n");
    }
    const QString out = work.filePath(QStringLiteral("password-logs"));
    const qint64 since = SandboxProcess::testClockMs();
    QProcess process;
    process.start(QStringLiteral(RD_EXEC_EXE),
                  QStringList{"--verbose", "--test-speed-up", kSpeedUp} + base()
                      + QStringList{"--password-file", passwordFile, "--targets", fleetFile({"300000002", "300000099"}),
                                    "--out", out, "--", "ps", "cat /proc/version"});
    QVERIFY(process.waitForStarted(5000));
    // While it runs, the process list shows its arguments and environment: never the password.
    bool sawArguments = false;
    while (!process.waitForFinished(50)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(process.processId()));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray arguments = cmdline.readAll();
            sawArguments = sawArguments || arguments.contains("--password-file");
            QVERIFY(!arguments.contains(kPassword.toUtf8()));
        }
        if (environment.open(QIODevice::ReadOnly))
            QVERIFY(!environment.readAll().contains(kPassword.toUtf8()));
    }
    QVERIFY(sawArguments);
    QCOMPARE(process.exitCode(), 5); // the second box is unknown to the cloud
    const QByteArray everything = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(!everything.contains(kPassword.toUtf8()), everything.constData());
    for (const QFileInfo& log : QDir(out).entryInfoList(QDir::Files)) {
        QFile file(log.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(kPassword.toUtf8()), qPrintable(log.filePath()));
    }
    for (const SandboxProcess::LogLine& line : sandbox->log())
        QVERIFY2(line.atMs < since || !line.text.contains(kPassword), qPrintable(line.text));

    // An option value is refused before anything is sent, without repeating it.
    const ExecResult r = run(base() + QStringList{"--password", "s3cret-value", "--target", "300000002", "--", "pwd"});
    QCOMPARE(r.status, 2);
    QVERIFY(!r.err.contains("s3cret-value"));
}

void TestExecE2e::storedPasswordOfTheRememberedUser()
{
    // private-session.sh always makes a store of its own, or fails.
    QVERIFY2(!qEnvironmentVariableIsEmpty("RD_E2E_PRIVATE_STORE"), "run it through tests/e2e/private-session.sh");
    applyApplicationIdentity();
    QSettings settings;
    settings.setValue(QStringLiteral("Destination/user"), QStringLiteral("demo"));
    settings.sync();
    CCredentialStore store(credentialServiceName());
    QVERIFY(store.load());
    store.setPassword(kPassword);
    QVERIFY(store.flush());

    const QStringList line = QStringList{"--test-speed-up", kSpeedUp, "--quiet", kQuietMs} + base()
                             + QStringList{"--target", "300000002", "--", "echo stored"};
    ExecResult r = run(line, QByteArray());
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("stored\n"));

    // Another user name: the console's password is not handed out for it.
    QStringList other = line;
    other[other.indexOf(QStringLiteral("demo"))] = QStringLiteral("someone-else");
    r = run(other, QByteArray());
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("--password-file"), r.err.constData());
}

void TestExecE2e::helpAllPrintsEveryOption()
{
    const qint64 since = SandboxProcess::testClockMs();
    // Alone, and on a line that would otherwise run: the help, nothing sent.
    for (const QStringList& arguments : {QStringList{"--help-all"},
                                         base() + QStringList{"--password-stdin", "--target", "300000002", "--help-all", "--", "pwd"}}) {
        const ExecResult r = run(arguments);
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(r.err, QByteArray());
        for (const char* option : {"--user <name>", "--settle <ms>", "--quiet <ms>", "--help-all"})
            QVERIFY2(r.out.contains(option), r.out.constData());
    }
    QVERIFY(sandbox->matching(QRegularExpression(QStringLiteral("login")), since).isEmpty());
}

void TestExecE2e::stopSignalsExitWithTheirCode_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("counts"); // the summary's, in the order of their words
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM" << "terminated" << "1 not-run, 2 terminated";
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129 << "SIGHUP" << "hung-up" << "2 hung-up, 1 not-run";
}

void TestExecE2e::stopSignalsExitWithTheirCode()
{
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    QFETCH(QString, name);
    QFETCH(QString, outcome);
    QFETCH(QString, counts);
    const QStringList targets{"127.0.0.1", "300000002", "127.0.0.3"};
    const QString out = work.filePath(QStringLiteral("stopped-%1").arg(name));
    const qint64 since = SandboxProcess::testClockMs();
    QProcess process;
    startTopFleet(process, targets, out, "--settle");
    if (QTest::currentTestFailed())
        return;
    // Stopped while the first two boxes stream "top".
    QVERIFY2(sandbox->waitFor(QRegularExpression(QStringLiteral("box 300000002 exec \\d+ top ")), since, 60000),
             process.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(10000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == status,
             qPrintable(QStringLiteral("exit %1:\n").arg(process.exitCode()) + QString::fromUtf8(err)));

    // The same orderly stop as Ctrl+C: the boxes in flight written, the rest not run, the summary.
    QFile file(QDir(out).filePath(QStringLiteral("300000002.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("# " + kTop.toUtf8() + '\n'), qPrintable(file.fileName()));
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("127.0.0.3.log"))));
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject stopped = QJsonDocument::fromJson(lines.at(i)).object();
        QCOMPARE(stopped.value("outcome").toString(), outcome);
        QCOMPARE(stopped.value("exit_code").toInt(), status);
    }
    QCOMPARE(QJsonDocument::fromJson(lines.at(2)).object().value("outcome").toString(), QStringLiteral("not-run"));
    const QString summary = QStringLiteral("3 boxes: %1; stopped by %2 at 127.0.0.1, 300000002\n").arg(counts, name);
    QVERIFY2(err.endsWith(summary.toUtf8()), err.constData());
}

void TestExecE2e::targetsFromStandardInput()
{
    const QString passwordFile = work.filePath(QStringLiteral("password-for-stdin-list"));
    {
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPassword.toUtf8() + "\n");
    }
    const QString out = work.filePath(QStringLiteral("stdin-logs"));
    const QStringList line = QStringList{"--test-speed-up", kSpeedUp, "--settle", kQuietMs} + base()
                             + QStringList{"--targets", "-", "--out", out, "--json"};
    const ExecResult r = run(line + QStringList{"--password-file", passwordFile, "--", "echo from stdin"},
                             "# piped in\n127.0.0.1\n300000002\n");
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // In the order the boxes finished, each with its line of the list.
    QMap<QString, int> lineOf;
    for (const QByteArray& json : lines) {
        const QJsonObject box = QJsonDocument::fromJson(json).object();
        lineOf.insert(box.value("target").toString(), box.value("line").toInt());
    }
    QCOMPARE(lineOf, (QMap<QString, int>{{"127.0.0.1", 2}, {"300000002", 3}}));
    for (const char* log : {"127.0.0.1.log", "300000002.log"}) {
        QFile file(QDir(out).filePath(QString::fromLatin1(log)));
        QVERIFY2(file.open(QIODevice::ReadOnly), log);
        QVERIFY(file.readAll().contains("\nfrom stdin\n"));
    }

    // The list and the password cannot both come from standard input.
    const ExecResult both = run(line + QStringList{"--password-stdin", "--", "pwd"}, "127.0.0.1\n");
    QCOMPARE(both.status, 2);
    QVERIFY2(both.err.startsWith("rd-exec: --targets - and --password-stdin"), both.err.constData());
}

void TestExecE2e::oneLanguageFromTheLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("portTaken"); // %1: the port
    const QString english = QStringLiteral("rd-exec: UDP port %1 is taken: another console may be running\n");
    const QString chinese = QStringLiteral("rd-exec: UDP端口 %1 已被占用，可能另一个控制台正在运行\n");
    QTest::newRow("Chinese") << QStringList{"LANGUAGE=zh_CN:zh"}
                             << QStringLiteral("rd-exec: 需要 --user\n试试 'rd-exec --help'。\n") << chinese;
    QTest::newRow("Chinese from LANG alone") << QStringList{"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"}
                                             << QStringLiteral("rd-exec: 需要 --user\n试试 'rd-exec --help'。\n") << chinese;
    QTest::newRow("English") << QStringList{"LANGUAGE=en_GB:en"}
                             << QStringLiteral("rd-exec: --user is required\nTry 'rd-exec --help'.\n") << english;
    // Neither language asked for: English, rd-exec's own default.
    QTest::newRow("German") << QStringList{"LANGUAGE=de_DE:de"}
                            << QStringLiteral("rd-exec: --user is required\nTry 'rd-exec --help'.\n") << english;
}

void TestExecE2e::oneLanguageFromTheLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, usage);
    QFETCH(QString, portTaken);
    // rd-exec's own refusal.
    ExecResult r = run(QStringList{"--target", "300000002", "--", "pwd"}, QByteArray(), environment);
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), usage);
    // The console's words, in the same language.
    QUdpSocket console;
    QVERIFY(console.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    QStringList arguments = base();
    arguments[arguments.indexOf(QStringLiteral("--console-port")) + 1] = QString::number(console.localPort());
    r = run(arguments + QStringList{"--password-stdin", "--target", "300000002", "--", "pwd"}, kPassword.toUtf8() + '\n',
            environment);
    QCOMPARE(r.status, 3);
    QCOMPARE(QString::fromUtf8(r.err), portTaken.arg(console.localPort()));
}

QTEST_GUILESS_MAIN(TestExecE2e)
#include "tst_exec_e2e.moc"
