// rd-exec on a fleet of 40 boxes of rd-sandbox at once, as a shop chain's check after an update
// looks: most boxes answer (direct and through the relay), some are silent, some are unknown to
// the cloud, some refuse to switch their debug agent on, some answer tests
// but no commands, and one hangs in the middle of an answer. Then the same fleet's outputs
// gathered.
#include "sim/BoxCommands.h"
#include "sim/PasswordHash.h"
#include "tests/e2e/SandboxProcess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString kPassword = QStringLiteral("demo123");
const QString kConfigDir = QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv");
const QString kSongList = QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data/songlist.txt");
// A short answer the same on every box, a long one in several datagrams, the same again.
const QStringList kCommands{"cd " + kConfigDir, "cat " + kSongList, "pwd"};

enum class Kind { Answers, Silent, Unknown, Refuses, Mute, Hangs };

struct FleetBox {
    QString target;
    QString number;
    Kind kind = Kind::Answers;
};

QString outcomeOf(Kind kind)
{
    switch (kind) {
    case Kind::Answers:
    case Kind::Mute:
        return QStringLiteral("ok");
    case Kind::Silent:
    case Kind::Refuses:
        return QStringLiteral("silent");
    case Kind::Unknown:
        return QStringLiteral("login-refused");
    case Kind::Hangs:
        break;
    }
    return QStringLiteral("unanswered");
}

// What the box answers to each command in turn (its working directory carries over).
QList<QByteArray> answersOf(const FleetBox& box)
{
    BoxCommands commands(BoxIdentity{box.number, QStringLiteral("shop-box"), QString(), QString()}, 4);
    QList<QByteArray> answers;
    for (const QString& command : kCommands) {
        QString text;
        for (const BoxCommands::Step& step : commands.run(command).steps)
            text += step.text;
        answers << text.toUtf8();
    }
    return answers;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An output as the log and the gathered text end it: with a line feed.
QByteArray withLineEnd(const QByteArray& output)
{
    return output.endsWith('\n') ? output : output + '\n';
}

// A log with every time stamp made "[T]".
QByteArray withoutTimes(const QByteArray& log)
{
    return QString::fromUtf8(log).replace(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]"),
                                                             QRegularExpression::MultilineOption),
                                          QStringLiteral("[T]")).toUtf8();
}
} // namespace

class TestExecFleetE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fortyMixedBoxesAtOnce();
    void gatherKeepsEmptyAndFailedApart();
    void slowCloudLoginsWaitTheirTurnWithoutTimingOut();

private:
    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    Run runFleet(const QVector<FleetBox>& boxes, const QString& out, const QStringList& extra);

    std::unique_ptr<SandboxProcess> sandbox;
    QTemporaryDir work;
    QVector<FleetBox> fleet; // in the order of the targets file
};

void TestExecFleetE2e::initTestCase()
{
    QVERIFY(work.isValid());
    qputenv("LANGUAGE", "en_US:en");
    // Forty boxes, the kinds interleaved as a real list mixes them.
    QVector<QVector<FleetBox>> kinds(6);
    QJsonArray configured;
    const auto add = [&](Kind kind, const QString& number, const QString& address, QJsonObject extra = {}) {
        kinds[int(kind)] << FleetBox{address.isEmpty() ? number : address, number, kind};
        if (kind == Kind::Unknown)
            return;
        extra.insert("name", "shop-box");
        extra.insert("number", number);
        if (!address.isEmpty())
            extra.insert("address", address);
        configured.append(extra);
    };
    for (int i = 1; i <= 14; ++i)
        add(Kind::Answers, QString::number(310000000 + i), QStringLiteral("127.0.2.%1").arg(i));
    for (int i = 1; i <= 16; ++i)
        add(Kind::Answers, QString::number(320000000 + i), QString());
    add(Kind::Silent, "310000050", "127.0.2.50", QJsonObject{{"silent", true}});
    add(Kind::Silent, "320000050", QString(), QJsonObject{{"silent", true}});
    add(Kind::Unknown, "399000001", QString());
    add(Kind::Unknown, "399000002", QString());
    add(Kind::Refuses, "310000060", "127.0.2.60", QJsonObject{{"refusesActivation", true}});
    add(Kind::Refuses, "320000060", QString(), QJsonObject{{"refusesActivation", true}});
    // The hung box sends the answer to "cd" and the first datagram of the song list, then nothing.
    add(Kind::Hangs, "310000080", "127.0.2.80", QJsonObject{{"hangAfterPieces", 2}});
    for (int i = 0; i < 3; ++i)
        add(Kind::Mute, QString::number(320000070 + i), QString(), QJsonObject{{"ignoreCommands", true}});
    for (int round = 0; fleet.size() < 40; ++round) {
        for (const QVector<FleetBox>& boxes : qAsConst(kinds)) {
            if (round < boxes.size())
                fleet << boxes.at(round);
        }
    }
    QCOMPARE(fleet.size(), 40);

    const QString config = work.filePath(QStringLiteral("fleet-sandbox.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"boxes", configured}}).toJson());
    file.close();
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE), QStringList{QStringLiteral("--config"), config});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
}

void TestExecFleetE2e::cleanupTestCase()
{
    sandbox.reset();
}

TestExecFleetE2e::Run TestExecFleetE2e::runFleet(const QVector<FleetBox>& boxes, const QString& out, const QStringList& extra)
{
    static int n = 0;
    const QString list = work.filePath(QStringLiteral("fleet-%1.txt").arg(++n));
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("# the shop chain\n");
    for (const FleetBox& box : boxes)
        file.write(box.target.toUtf8() + '\n');
    file.close();

    QProcess process;
    // The protocol's waits halved, no more: forty boxes at once keep the sandbox busy, and a
    // direct box's first test is declared unanswered after one response interval (1 s here),
    // which a loaded machine (a sanitizer build beside other tests) must not reach by stalling.
    // The quiet time that ends an output holds on such a machine too (see tst_exec_e2e).
    process.start(QStringLiteral(RD_EXEC_EXE),
                  QStringList{"--test-speed-up", "2", "--settle", "1500", "--user", "demo", "--console-port", "0",
                              "--ports", sandbox->ports().readyLine(), "--password-stdin", "--targets", list, "--out", out}
                      + extra + QStringList{"--"} + kCommands);
    Run r;
    if (!process.waitForStarted(5000))
        return r;
    process.write(kPassword.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished(2000);
        return r;
    }
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

void TestExecFleetE2e::fortyMixedBoxesAtOnce()
{
    const QString out = work.filePath(QStringLiteral("forty"));
    const Run r = runFleet(fleet, out, {"--json"});
    // Boxes failed in three ways: the status says so, the summary says which.
    const bool asExpected = r.status == 8 && r.err.endsWith("40 boxes: 2 login-refused, 33 ok, 4 silent, 1 unanswered\n");
    if (!asExpected) {
        // Standard error line by line: a failure message alone would be cut short.
        for (const QByteArray& line : r.err.split('\n'))
            qWarning("%s", line.constData());
    }
    QVERIFY(asExpected);

    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), fleet.size());
    QMap<QString, QJsonObject> byTarget;
    for (const QByteArray& line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        byTarget.insert(o.value("target").toString(), o);
    }
    QCOMPARE(byTarget.size(), fleet.size());
    for (int i = 0; i < fleet.size(); ++i) {
        const FleetBox& box = fleet.at(i);
        const QJsonObject o = byTarget.value(box.target);
        const QString where = box.target + QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        QVERIFY2(o.value("line").toInt() == i + 2, qPrintable(where));
        QVERIFY2(o.value("outcome").toString() == outcomeOf(box.kind), qPrintable(where));
        QFile file(o.value("log").toString());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(where));
        const QByteArray log = withoutTimes(file.readAll());
        const QJsonArray outputs = o.value("outputs").toArray();
        QCOMPARE(outputs.size(), kCommands.size());
        const QList<QByteArray> answers = answersOf(box);

        // Every log byte for byte: what the box said, nothing lost, doubled or invented.
        QByteArray expected;
        switch (box.kind) {
        case Kind::Answers:
            for (int c = 0; c < kCommands.size(); ++c) {
                expected += "[T] # " + kCommands.at(c).toUtf8() + "\n[T]\n" + answers.at(c);
                if (!answers.at(c).endsWith('\n'))
                    expected += '\n';
                QCOMPARE(outputs.at(c).toObject().value("sha256").toString().toLatin1(), sha256(answers.at(c)));
            }
            QVERIFY2(log == expected, qPrintable(where));
            break;
        case Kind::Mute:
            // Each command ran without output (the box answered the connection test).
            for (int c = 0; c < kCommands.size(); ++c) {
                expected += "[T] # " + kCommands.at(c).toUtf8() + "\n";
                QCOMPARE(outputs.at(c).toObject().value("state").toString(), QStringLiteral("answered"));
                QCOMPARE(outputs.at(c).toObject().value("bytes").toInt(-1), 0);
            }
            QVERIFY2(log == expected, qPrintable(where));
            break;
        case Kind::Hangs: {
            // "cd" in full, the first datagram of the song list, then "pwd" sent and never answered.
            const QByteArray head = "[T] # " + kCommands.at(0).toUtf8() + "\n[T]\n" + answers.at(0) + "\n[T] # "
                                    + kCommands.at(1).toUtf8() + "\n[T]\n";
            const QByteArray tail = "[T] # pwd\n";
            QVERIFY2(log.startsWith(head) && log.endsWith(tail), log.constData());
            const QByteArray part = log.mid(head.size(), log.size() - head.size() - tail.size());
            QVERIFY2(!part.isEmpty() && part.size() < answers.at(1).size() && answers.at(1).startsWith(part.chopped(part.endsWith('\n') ? 1 : 0)),
                     qPrintable(where));
            QCOMPARE(outputs.at(1).toObject().value("state").toString(), QStringLiteral("answered"));
            QCOMPARE(outputs.at(2).toObject().value("state").toString(), QStringLiteral("cut-short"));
            break;
        }
        case Kind::Silent:
        case Kind::Unknown:
        case Kind::Refuses:
            QVERIFY2(log.isEmpty(), qPrintable(where));
            for (const QJsonValue& output : outputs)
                QCOMPARE(output.toObject().value("state").toString(), QStringLiteral("not-sent"));
            break;
        }
    }
    // Each failure on standard error in the words the console uses.
    QVERIFY2(r.err.contains("rd-exec: 399000001: 设备不存在\n"), r.err.constData());
    QVERIFY2(r.err.contains("rd-exec: 320000050: The target host does not respond\n"), r.err.constData());
    QVERIFY2(r.err.contains("rd-exec: 127.0.2.60: "), r.err.constData());
    QVERIFY2(r.err.contains("rd-exec: 127.0.2.80: The target host does not respond (no answer to \"pwd\")\n"), r.err.constData());
}

void TestExecFleetE2e::gatherKeepsEmptyAndFailedApart()
{
    // Part of the fleet: five boxes that answer, the hung one before a mute one, a silent and an
    // unknown one.
    QVector<FleetBox> boxes;
    const auto take = [&](Kind kind, int count) {
        for (const FleetBox& box : qAsConst(fleet)) {
            if (box.kind == kind && count-- > 0)
                boxes << box;
        }
    };
    take(Kind::Answers, 5);
    take(Kind::Hangs, 1);
    take(Kind::Silent, 1);
    take(Kind::Mute, 1);
    take(Kind::Unknown, 1);
    const Run r = runFleet(boxes, work.filePath(QStringLiteral("gathered")), {"--gather"});
    QVERIFY2(r.status == 8, r.err.constData());

    const auto names = [&](Kind kind) {
        QStringList targets;
        for (const FleetBox& box : qAsConst(boxes)) {
            if (box.kind == kind)
                targets << box.target;
        }
        return targets;
    };
    const QStringList answering = names(Kind::Answers);
    const QString hung = names(Kind::Hangs).first();
    const QString mute = names(Kind::Mute).first();
    const QString notSent = QStringLiteral("-- not sent: %1 (silent), %2 (login-refused)\n").arg(names(Kind::Silent).first(), names(Kind::Unknown).first());
    const QList<QByteArray> answers = answersOf(boxes.first());
    // The part of the song list the hung box sent, as its log holds it.
    QFile hungLog(work.filePath(QStringLiteral("gathered/%1.log").arg(hung)));
    QVERIFY(hungLog.open(QIODevice::ReadOnly));
    const QByteArray hungText = withoutTimes(hungLog.readAll());
    const int from = hungText.indexOf("# cat ");
    const QByteArray part = hungText.mid(hungText.indexOf("[T]\n", from) + 4).chopped(QByteArray("[T] # pwd\n").size());

    const QByteArray expected =
        "== " + kCommands.at(0).toUtf8() + " (1/3)\n"
        + QStringLiteral("-- 6 boxes: %1, %2\n").arg(answering.join(", "), hung).toUtf8() + withLineEnd(answers.at(0))
        + QStringLiteral("-- 1 box, empty output: %1\n").arg(mute).toUtf8() + notSent.toUtf8()
        + "\n== " + kCommands.at(1).toUtf8() + " (2/3)\n"
        + QStringLiteral("-- 5 boxes: %1\n").arg(answering.join(", ")).toUtf8() + withLineEnd(answers.at(1))
        + QStringLiteral("-- 1 box: %1\n").arg(hung).toUtf8() + part
        + QStringLiteral("-- 1 box, empty output: %1\n").arg(mute).toUtf8() + notSent.toUtf8()
        + "\n== pwd (3/3)\n"
        + QStringLiteral("-- 5 boxes: %1\n").arg(answering.join(", ")).toUtf8() + withLineEnd(answers.at(2))
        + QStringLiteral("-- 1 box, empty output: %1\n").arg(mute).toUtf8()
        + QStringLiteral("-- cut short: %1 (unanswered)\n").arg(hung).toUtf8() + notSent.toUtf8();
    QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(expected));
}

void TestExecFleetE2e::slowCloudLoginsWaitTheirTurnWithoutTimingOut()
{
    // A cloud that takes 1.5 s a login, and 24 boxes at once: one host takes six requests at a
    // time, so the last logins would leave 6 s after the first, past the login's 5 s time-out,
    // were they queued in the network layer, whose time-out runs while they wait.
    QJsonArray boxes;
    QVector<FleetBox> slowFleet;
    for (int i = 1; i <= 24; ++i) {
        const QString number = QString::number(330000000 + i);
        boxes.append(QJsonObject{{"name", "shop-box"}, {"number", number}});
        slowFleet << FleetBox{number, number, Kind::Answers};
    }
    const QString config = work.filePath(QStringLiteral("slow-cloud.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The account's hash takes few rounds: the time a login takes is the cloud's delay, not
    // the sandbox's work on a loaded machine.
    const QJsonArray accounts{QJsonObject{{"user", "demo"}, {"passwordHash", hashPassword(kPassword.toUtf8(), 1000)}}};
    file.write(QJsonDocument(QJsonObject{{"accounts", accounts}, {"boxes", boxes}, {"loginDelayMs", 1500}}).toJson());
    file.close();
    std::unique_ptr<SandboxProcess> fast = std::move(sandbox);
    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE), QStringList{QStringLiteral("--config"), config});
    QVERIFY2(sandbox->start(), qPrintable(sandbox->error()));
    const Run r = runFleet(slowFleet, work.filePath(QStringLiteral("slow-cloud")), {"--parallel", "24", "--json"});
    sandbox = std::move(fast);
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out.trimmed().split('\n').size(), 24);
    QVERIFY2(r.err.endsWith("24 boxes: 24 ok\n"), r.err.constData());
}

QTEST_GUILESS_MAIN(TestExecFleetE2e)
#include "tst_exec_fleet_e2e.moc"
