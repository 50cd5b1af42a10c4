// rd-exec copying files to and from the boxes of a real rd-sandbox (tests/cli/cli-sandbox.json):
// random binary files pushed and pulled back byte for byte, on one box and on a fleet, the box's
// own md5sum of what arrived, JSON lines and exit status, and Ctrl+C in the middle of a copy.
// Every transfer is the boxes' shell running pipes of dd, base64 and md5sum on
// /data/local/tmp, the folder the sandbox's boxes let a user write.
#include "sim/VirtualFileSystem.h"
#include "tests/e2e/SandboxProcess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("demo123");
// The login and connection waits divided by 10; a transfer's own step limits are not scaled.
const QString kSpeedUp = QStringLiteral("10");
// Holds on a loaded machine (see tst_exec_e2e).
const QString kSettle = QStringLiteral("1500");
const QString kBoxFolder = QStringLiteral("/data/local/tmp");
// The three routes: a direct box, a relay box, a box named by its MAC address (through the relay).
const QStringList kFleet{QStringLiteral("127.0.0.1"), QStringLiteral("300000002"), QStringLiteral("02:4D:56:01:02:03")};

struct ExecResult {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Every byte value, then random bytes: a size that leaves the last chunk short.
QByteArray randomFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = i < 256 ? char(i) : char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray md5Of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot be read: ") + path.toUtf8() + '>';
}

// What a box of the sandbox holds in a text file from the start.
QByteArray boxFile(const QString& number, const QString& path)
{
    const VirtualFileSystem files(number, QStringLiteral("box"));
    return files.find(path) ? files.readAll(path) : QByteArray("<not on the box: ") + path.toUtf8() + '>';
}

QString describe(const ExecResult& r)
{
    return QStringLiteral("status %1\n-- stdout:\n%2\n-- stderr:\n%3")
        .arg(r.status)
        .arg(QString::fromUtf8(r.out), QString::fromUtf8(r.err));
}
} // namespace

class TestExecTransferE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pushThenPullOneBox_data();
    void pushThenPullOneBox();
    void fleetPushThenPull();
    void failedTransferKeepsTheCommandsBack();
    void ctrlCCancelsACopyLeavingNoFile_data();
    void ctrlCCancelsACopyLeavingNoFile();

private:
    [[nodiscard]] QStringList base() const;
    ExecResult run(const QStringList& arguments);
    // Starts rd-exec with the password on its standard input.
    bool start(QProcess& process, const QStringList& arguments);
    [[nodiscard]] QString fleetFile(const QStringList& targets);
    [[nodiscard]] QString writeLocal(const QString& name, const QByteArray& bytes);
    // The sandbox's log lines since `since` of commands box `number` ran: "exec <id> <command>".
    [[nodiscard]] QStringList commandsRun(const QString& number, qint64 since) const;

    std::unique_ptr<SandboxProcess> sandbox;
    QTemporaryDir work;
};

void TestExecTransferE2e::initTestCase()
{
    QVERIFY(work.isValid());
    qputenv("LANGUAGE", "en_US:en");
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE),
                                               QStringList{QStringLiteral("--config"), QStringLiteral(RD_CLI_SANDBOX_CONFIG)});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
}

void TestExecTransferE2e::cleanupTestCase()
{
    sandbox.reset();
}

QStringList TestExecTransferE2e::base() const
{
    return {QStringLiteral("--test-speed-up"), kSpeedUp, QStringLiteral("--settle"), kSettle, QStringLiteral("--user"),
            QStringLiteral("demo"), QStringLiteral("--console-port"), QStringLiteral("0"), QStringLiteral("--ports"),
            sandbox->ports().readyLine(), QStringLiteral("--password-stdin")};
}

bool TestExecTransferE2e::start(QProcess& process, const QStringList& arguments)
{
    process.start(QStringLiteral(RD_EXEC_EXE), base() + arguments);
    if (!process.waitForStarted(5000))
        return false;
    process.write(kPassword.toUtf8() + '\n');
    process.closeWriteChannel();
    return true;
}

ExecResult TestExecTransferE2e::run(const QStringList& arguments)
{
    QProcess process;
    ExecResult result;
    if (!start(process, arguments))
        return result;
    // The event loop runs meanwhile: the sandbox's log is read as it comes (a full pipe would
    // stop the sandbox in the middle of the run).
    QEventLoop loop;
    connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(240000);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString TestExecTransferE2e::fleetFile(const QStringList& targets)
{
    static int n = 0;
    const QString path = work.filePath(QStringLiteral("fleet-%1.txt").arg(++n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    for (const QString& target : targets)
        file.write(target.toUtf8() + '\n');
    return path;
}

QString TestExecTransferE2e::writeLocal(const QString& name, const QByteArray& bytes)
{
    const QString path = work.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QStringList TestExecTransferE2e::commandsRun(const QString& number, qint64 since) const
{
    QStringList lines;
    const QRegularExpression exec(QStringLiteral("box %1 (exec \\d+ .*)$").arg(number));
    for (const SandboxProcess::LogLine& line : sandbox->matching(exec, since))
        lines << exec.match(line.text).captured(1);
    return lines;
}

void TestExecTransferE2e::pushThenPullOneBox_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("number");
    QTest::newRow("direct") << "127.0.0.1" << "300000001";
    QTest::newRow("relay") << "300000002" << "300000002";
}

void TestExecTransferE2e::pushThenPullOneBox()
{
    QFETCH(QString, target);
    QFETCH(QString, number);
    const QByteArray data = randomFile(100 * 1024 + 37);
    const QString name = QStringLiteral("one-%1.bin").arg(QString::fromLatin1(QTest::currentDataTag()));
    const QString local = writeLocal(name, data);
    QVERIFY(!local.isEmpty());
    const QString remote = kBoxFolder + QLatin1Char('/') + name;

    // Pushed into the folder under its own name, then the box's own sum of what it holds.
    const qint64 since = SandboxProcess::testClockMs();
    const ExecResult pushed = run({"--target", target, "--push", local, "--to", kBoxFolder + "/", "--", "md5sum " + remote});
    QVERIFY2(pushed.status == 0, qPrintable(describe(pushed)));
    // Standard output holds the command's output alone: none of the transfer's own commands.
    QCOMPARE(pushed.out, md5Of(data) + "  " + remote.toUtf8() + '\n');
    QVERIFY2(pushed.err.startsWith("rd-exec: pushed " + local.toUtf8() + " -> " + remote.toUtf8() + ": 100.0 KiB (102437 bytes) in ")
                 && pushed.err.endsWith(", MD5 " + md5Of(data) + '\n'),
             qPrintable(describe(pushed)));
    // The command went to the box after the transfer's last step.
    QVERIFY(sandbox->waitFor(QRegularExpression(QStringLiteral("box %1 exec \\d+ md5sum ").arg(number)), since, 10000));
    const QStringList ran = commandsRun(number, since);
    const int command = ran.indexOf(QRegularExpression(QStringLiteral("exec \\d+ md5sum .*")));
    QStringList heads;
    for (const QString& line : ran)
        heads << line.left(60);
    QVERIFY2(command > 0 && ran.mid(0, command).filter(QStringLiteral(" rdt")).size() == command && ran.mid(command + 1).isEmpty(),
             qPrintable(heads.join(QLatin1Char('\n'))));

    // Pulled back into a folder to be made (a --to ending in "/"), and onto a named file.
    const QString folder = work.filePath(QStringLiteral("pulled-%1/").arg(QString::fromLatin1(QTest::currentDataTag())));
    const ExecResult intoFolder = run({"--target", target, "--pull", remote, "--to", folder});
    QVERIFY2(intoFolder.status == 0, qPrintable(describe(intoFolder)));
    QCOMPARE(intoFolder.out, QByteArray());
    QCOMPARE(contentOf(folder + name), data);
    const QString named = work.filePath(QStringLiteral("copy-%1.bin").arg(QString::fromLatin1(QTest::currentDataTag())));
    const ExecResult ontoFile = run({"--target", target, "--pull", remote, "--to", named});
    QVERIFY2(ontoFile.status == 0, qPrintable(describe(ontoFile)));
    QCOMPARE(contentOf(named), data);
    QVERIFY2(ontoFile.err.contains(", MD5 " + md5Of(data) + '\n'), qPrintable(describe(ontoFile)));
}

void TestExecTransferE2e::fleetPushThenPull()
{
    const QByteArray data = randomFile(64 * 1024 + 5);
    const QString local = writeLocal(QStringLiteral("fleet.bin"), data);
    QVERIFY(!local.isEmpty());
    const QString remote = kBoxFolder + QStringLiteral("/fleet-copy.bin");
    const QString list = fleetFile(kFleet);

    // The same file to every box, named by --to; the gathered outputs hold the command's alone.
    const ExecResult pushed = run({"--targets", list, "--out", work.filePath(QStringLiteral("fleet-push-logs")), "--gather",
                                   "--push", local, "--to", remote, "--", "md5sum " + remote});
    QVERIFY2(pushed.status == 0, qPrintable(describe(pushed)));
    QCOMPARE(QString::fromUtf8(pushed.out),
             QStringLiteral("== md5sum %1 (1/1)\n-- 3 boxes: %2\n%3  %1\n").arg(remote, kFleet.join(QStringLiteral(", ")),
                                                                             QString::fromLatin1(md5Of(data))));
    QVERIFY2(pushed.err.endsWith("3 boxes: 3 ok\n"), qPrintable(describe(pushed)));
    QVERIFY2(QString::fromUtf8(pushed.err).contains(QRegularExpression(QStringLiteral("\\n02:4D:56:01:02:03 +relay +ok +1 ok +\\d+\\.\\d s\\n"))),
             qPrintable(describe(pushed)));

    // Pulled back: each box's copy in a folder of its own, the MAC address's ":" made "-".
    const QString to = work.filePath(QStringLiteral("fleet-pulled"));
    const ExecResult pulled = run({"--targets", list, "--out", work.filePath(QStringLiteral("fleet-pull-logs")), "--json",
                                   "--pull", remote, "--to", to});
    QVERIFY2(pulled.status == 0, qPrintable(describe(pulled)));
    const QList<QByteArray> lines = pulled.out.trimmed().split('\n');
    QCOMPARE(lines.size(), kFleet.size());
    const QMap<QString, QString> folders{{"127.0.0.1", "127.0.0.1"}, {"300000002", "300000002"},
                                         {"02:4D:56:01:02:03", "02-4D-56-01-02-03"}};
    QStringList seen;
    for (const QByteArray& line : lines) {
        const QJsonObject box = QJsonDocument::fromJson(line).object();
        const QString target = box.value("target").toString();
        seen << target;
        const QString path = QDir(to).filePath(folders.value(target) + QStringLiteral("/fleet-copy.bin"));
        QCOMPARE(contentOf(path), data);
        const QJsonArray transfers = box.value("transfers").toArray();
        QCOMPARE(transfers.size(), 1);
        const QJsonObject t = transfers.at(0).toObject();
        QCOMPARE(t.value("direction").toString(), QStringLiteral("pull"));
        QCOMPARE(t.value("remote").toString(), remote);
        QCOMPARE(t.value("local").toString(), QDir::toNativeSeparators(path));
        QCOMPARE(t.value("state").toString(), QStringLiteral("ok"));
        QCOMPARE(t.value("size").toInt(), data.size());
        QCOMPARE(t.value("md5").toString().toLatin1(), md5Of(data));
        QVERIFY(t.value("error").isNull() && t.value("grew_to").isNull());
    }
    seen.sort();
    QStringList expected = kFleet;
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(QDir(to).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"02-4D-56-01-02-03", "127.0.0.1", "300000002"}));
}

void TestExecTransferE2e::failedTransferKeepsTheCommandsBack()
{
    // A file the boxes do not have, then one they have: the second is still copied, the command
    // after them is not sent, and each box ends "transfer-failed".
    const QString missing = kBoxFolder + QStringLiteral("/no-such-file.bin");
    const QString notes = kBoxFolder + QStringLiteral("/notes.txt");
    const QString to = work.filePath(QStringLiteral("partly"));
    const QMap<QString, QString> numbers{{"127.0.0.1", "300000001"}, {"127.0.0.3", "300000003"}};
    const ExecResult r = run({"--targets", fleetFile(numbers.keys()), "--out", work.filePath(QStringLiteral("partly-logs")),
                              "--json", "--pull", missing, "--pull", notes, "--to", to, "--", "echo never sent"});
    QVERIFY2(r.status == 10, qPrintable(describe(r)));
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray& line : lines) {
        const QJsonObject box = QJsonDocument::fromJson(line).object();
        const QString target = box.value("target").toString();
        QCOMPARE(box.value("outcome").toString(), QStringLiteral("transfer-failed"));
        QCOMPARE(box.value("exit_code").toInt(), 10);
        const QJsonArray transfers = box.value("transfers").toArray();
        QCOMPARE(transfers.size(), 2);
        const QJsonObject failed = transfers.at(0).toObject();
        QCOMPARE(failed.value("state").toString(), QStringLiteral("failed"));
        QVERIFY2(failed.value("error").toString().contains(missing), qPrintable(failed.value("error").toString()));
        QVERIFY(failed.value("md5").isNull());
        // Nothing of the missing file on this side, not even an empty one.
        QVERIFY(!QFileInfo::exists(QDir(to).filePath(target + QStringLiteral("/no-such-file.bin"))));
        const QJsonObject copied = transfers.at(1).toObject();
        QCOMPARE(copied.value("state").toString(), QStringLiteral("ok"));
        const QByteArray expected = boxFile(numbers.value(target), notes);
        QCOMPARE(contentOf(QDir(to).filePath(target + QStringLiteral("/notes.txt"))), expected);
        // The command never went: the log holds every command sent, and the transfers' rows.
        QCOMPARE(box.value("outputs").toArray().at(0).toObject().value("state").toString(), QStringLiteral("not-sent"));
        const QByteArray log = contentOf(box.value("log").toString());
        QVERIFY2(!log.contains("never sent") && !log.contains("=rd=") && log.contains(notes.toUtf8()), log.constData());
        // Each failure said once, naming the box and the file.
        QCOMPARE(r.err.count(QStringLiteral("rd-exec: %1: pull %2 -> ").arg(target, missing).toUtf8()), 1);
    }
    QVERIFY2(r.err.endsWith("2 boxes: 2 transfer-failed\n"), qPrintable(describe(r)));
}

void TestExecTransferE2e::ctrlCCancelsACopyLeavingNoFile_data()
{
    QTest::addColumn<bool>("pull");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("number");
    // A box each: the box of the other case may still be running what came before its stop.
    QTest::newRow("pull") << true << "127.0.0.1" << "300000001";
    QTest::newRow("push") << false << "127.0.0.3" << "300000003";
}

void TestExecTransferE2e::ctrlCCancelsACopyLeavingNoFile()
{
    QFETCH(bool, pull);
    QFETCH(QString, target);
    QFETCH(QString, number);
    // The destination already holds a small file; a large one, far from copied when the run is
    // stopped, was on its way to replace it.
    const QByteArray before = randomFile(3000);
    const QByteArray data = randomFile(2 * 1024 * 1024);
    const QString name = QStringLiteral("stopped-%1.bin").arg(QString::fromLatin1(QTest::currentDataTag()));
    const QString remote = kBoxFolder + QLatin1Char('/') + name;
    const QString to = work.filePath(QStringLiteral("stopped"));
    const QString local = pull ? QDir(to).filePath(target + QLatin1Char('/') + name) : work.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(local).path()));
    QVERIFY(!writeLocal(QStringLiteral("before-") + name, pull ? data : before).isEmpty());
    const ExecResult setUp = run({"--target", target, "--push", work.filePath(QStringLiteral("before-") + name), "--to", remote});
    QVERIFY2(setUp.status == 0, qPrintable(describe(setUp)));
    {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pull ? before : data);
    }

    const qint64 since = SandboxProcess::testClockMs();
    QProcess process;
    QVERIFY(start(process, QStringList{"--targets", fleetFile({target}), "--out", work.filePath(QStringLiteral("stopped-logs")), "--json"}
                               + (pull ? QStringList{"--pull", remote, "--to", to} : QStringList{"--push", local, "--to", remote})
                               + QStringList{"--", "echo never sent"}));
    // Stopped once chunks go: after the tools' probe and the first step, the box has run chunks.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning
                                 || commandsRun(number, since).filter(QStringLiteral(" rdt")).size() >= 6,
                             60000);
    if (process.state() != QProcess::Running) {
        QFAIL(qPrintable(QStringLiteral("rd-exec ended before the copy was under way (status %1):\n%2")
                             .arg(process.exitCode())
                             .arg(QString::fromUtf8(process.readAllStandardError()))));
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 130,
             qPrintable(QStringLiteral("exit %1:\n").arg(process.exitCode()) + QString::fromUtf8(err)));
    const QJsonObject box = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
    QCOMPARE(box.value("outcome").toString(), QStringLiteral("interrupted"));
    QCOMPARE(box.value("transfers").toArray().at(0).toObject().value("state").toString(), QStringLiteral("cancelled"));
    QCOMPARE(box.value("outputs").toArray().at(0).toObject().value("state").toString(), QStringLiteral("not-sent"));
    QVERIFY2(err.endsWith("1 box: 1 interrupted; stopped by Ctrl+C at " + target.toUtf8() + '\n'), err.constData());
    if (pull) {
        // The file there before is untouched, and nothing partial sits beside it under any name.
        QCOMPARE(contentOf(local), before);
        QCOMPARE(QDir(QFileInfo(local).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{name});
        return;
    }
    // On the box too: the file there before, and no part file beside it.
    const ExecResult checked = run({"--target", target, "--", "md5sum " + remote, "ls -a " + kBoxFolder});
    QVERIFY2(checked.status == 0 && checked.out.startsWith(md5Of(before) + "  " + remote.toUtf8() + '\n')
                 && checked.out.count(name.toUtf8()) == 2 && !checked.out.contains(".part"),
             qPrintable(describe(checked)));
}

QTEST_GUILESS_MAIN(TestExecTransferE2e)
#include "tst_exec_transfer_e2e.moc"
