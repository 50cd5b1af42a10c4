// Several connections (one ConnectionController per box, as the console's tabs) on the one
// datagram hub against a real rd-sandbox whose every answer carries one fixed header: streams
// that stay apart line by line, one box falling silent or rebooting while another works, a
// connection closed while its box streams, and two logins on their way at once.
#include "tests/e2e/SandboxConnections.h"
#include "tests/e2e/StreamTally.h"
#include "util/Endpoints.h"

#include <QtTest>

#include <memory>

namespace {

using Boxes = SandboxConnections::Boxes;
using State = ConnectionController::State;
constexpr int kWait = 60000;
const SessionTiming kFast{10};
// Numbered 64-byte lines in 1 KiB pieces, 500 KB/s: two seconds of datagrams on every route.
constexpr qint64 kStreamBytes = 1024 * 1024;
const QString kStream = QStringLiteral("stream 1m 500k 1k");

QString nameOf(const QString& target)
{
    static const QMap<QString, QString> numbers{{Boxes::homeDirect, "300000030"}, {Boxes::directA, "300000031"},
                                                {Boxes::directB, "300000032"}};
    return QStringLiteral("ktvbox-") + numbers.value(target, target);
}

} // namespace

class TestConcurrentConnections : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fourStreamsStayApart();
    void onlyTheSilentRelayBoxReportsNoAnswer();
    void rebootWaitInOneConnectionWhileAnotherWorks();
    void closingAStreamingConnection_data();
    void closingAStreamingConnection();
    void overlappingLoginsConnectTheirOwnTargets_data();
    void overlappingLoginsConnectTheirOwnTargets();

private:
    std::unique_ptr<SandboxConnections> fixture;
};

void TestConcurrentConnections::init()
{
    fixture = std::make_unique<SandboxConnections>();
    QVERIFY2(fixture->start(), qPrintable(fixture->error()));
}

void TestConcurrentConnections::cleanup()
{
    fixture.reset();
}

// Two direct boxes and two relay boxes stream at once: every line arrives, in order, in the
// connection that asked for it, and none in another.
void TestConcurrentConnections::fourStreamsStayApart()
{
    const QStringList targets{Boxes::directA, Boxes::directB, Boxes::relayA, Boxes::relayB};
    std::vector<ConnectionController*> connections;
    std::vector<std::unique_ptr<StreamTally>> tallies;
    // The four connect at the console's own pace: four sanitized connection tests at once, with
    // waits cut to a tenth, went unanswered in time on a busy machine. The streams then run
    // with the keep-alive tests at the fast pace, in among the lines.
    for (const QString& target : targets) {
        connections.push_back(&fixture->open(target));
        tallies.push_back(std::make_unique<StreamTally>(*connections.back(), kStreamBytes));
    }
    QVERIFY2(fixture->waitConnected(connections), qPrintable(fixture->error()));
    for (ConnectionController* connection : connections)
        connection->setTiming(kFast);
    for (size_t i = 0; i < connections.size(); ++i)
        tallies[i]->streamStarted(connections[i]->sendCommand(kStream));
    for (const auto& tally : tallies)
        QTRY_VERIFY_WITH_TIMEOUT(tally->finished(), kWait);
    for (size_t i = 0; i < tallies.size(); ++i) {
        const StreamTally& tally = *tallies[i];
        QVERIFY2(tally.whole(), qPrintable(targets[int(i)] + QStringLiteral(": ") + tally.error()));
        QCOMPARE(tally.linesLost(), qint64(0));
        QCOMPARE(tally.linesInWrongConnection(), qint64(0));
        QCOMPARE(connections[i]->state(), State::Connected);
    }
}

// One relay box keeps silent: its keep-alive tests, each held by the relay queue, go
// unanswered and it alone shows no answer; the other relay box, whose tests wait behind
// them, stays connected and answers meanwhile; the silent one is back when its box is.
void TestConcurrentConnections::onlyTheSilentRelayBoxReportsNoAnswer()
{
    ConnectionController& silent = fixture->open(Boxes::relayA, kFast);
    ConnectionController& working = fixture->open(Boxes::relayB, kFast);
    QVERIFY2(fixture->waitConnected({&silent, &working}), qPrintable(fixture->error()));
    // The queue holds each unanswered test 1.5 s, longer than the working box's silence
    // watch (5 x 200 ms): a watch that counted the wait in the queue would report silence.
    QCOMPARE(fixture->hub().relayTestHold(), DatagramHub::kRelayTestHoldMs);
    QVector<State> workingStates;
    connect(&working, &ConnectionController::stateChanged, this, [&] { workingStates << working.state(); });

    const qint32 silenceId = silent.sendCommand(QStringLiteral("silence 8"));
    QTRY_COMPARE_WITH_TIMEOUT(silent.rows().outputOf(silenceId), QStringLiteral("silent for 8 s"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), State::NoAnswer, kWait);
    const qint32 during = working.sendCommand(QStringLiteral("uname -n"));
    QTRY_COMPARE_WITH_TIMEOUT(working.rows().outputOf(during), nameOf(Boxes::relayB), kWait);
    QCOMPARE(silent.state(), State::NoAnswer);

    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), State::Connected, kWait); // its box answers again
    QVERIFY2(!workingStates.contains(State::NoAnswer), "the working box was reported silent");
    QCOMPARE(working.state(), State::Connected);
    const qint32 after = working.sendCommand(QStringLiteral("pwd"));
    QTRY_COMPARE_WITH_TIMEOUT(working.rows().outputOf(after), QStringLiteral("/system/bin/marvoKtv"), kWait);
}

// "reboot" in one connection: it waits for its box and reconnects by itself, keeping its rows,
// while the other connection's commands are answered all along.
void TestConcurrentConnections::rebootWaitInOneConnectionWhileAnotherWorks()
{
    endpoints().rebootWaitMs = 60000;
    ConnectionController& rebooting = fixture->open(Boxes::directA, SessionTiming{5});
    ConnectionController& working = fixture->open(Boxes::relayB, kFast);
    QVERIFY2(fixture->waitConnected({&rebooting, &working}), qPrintable(fixture->error()));

    int answeredWhileWaiting = 0;
    qint32 pending = 0;
    connect(&working, &ConnectionController::pieceReceived, this, [&](const QString&, qint32 id) {
        if (id != pending)
            return;
        if (!rebooting.isWaitingForBox())
            return;
        ++answeredWhileWaiting;
        pending = working.sendCommand(QStringLiteral("echo meanwhile"));
    });
    const qint32 rebootId = rebooting.sendCommand(QStringLiteral("reboot"));
    QCOMPARE(rebooting.state(), State::WaitingForBox);
    pending = working.sendCommand(QStringLiteral("echo meanwhile"));

    QTRY_COMPARE_WITH_TIMEOUT(rebooting.state(), State::Connected, kWait);
    QVERIFY2(answeredWhileWaiting >= 2, qPrintable(QString::number(answeredWhileWaiting)));
    QCOMPARE(working.state(), State::Connected);
    QVERIFY(rebooting.rows().hasOutput(rebootId)); // the list was kept
    const qint32 back = rebooting.sendCommand(QStringLiteral("uname -n"));
    QTRY_COMPARE_WITH_TIMEOUT(rebooting.rows().outputOf(back), nameOf(Boxes::directA), kWait);
}

void TestConcurrentConnections::closingAStreamingConnection_data()
{
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("streamingToo"); // keeps streaming beside it
    QTest::addColumn<QString>("idle");
    QTest::newRow("direct box") << Boxes::directA << Boxes::directB << Boxes::relayA;
    QTest::newRow("relay box") << Boxes::relayA << Boxes::relayB << Boxes::directA;
}

// The connection goes away as a closed tab's does while its box is still streaming: its late
// pieces are dropped, the stream beside it arrives whole, and the idle connection answers.
void TestConcurrentConnections::closingAStreamingConnection()
{
    QFETCH(QString, closed);
    QFETCH(QString, streamingToo);
    QFETCH(QString, idle);
    ConnectionController& victim = fixture->open(closed, kFast);
    ConnectionController& neighbour = fixture->open(streamingToo, kFast);
    ConnectionController& bystander = fixture->open(idle, kFast);
    QVERIFY2(fixture->waitConnected({&victim, &neighbour, &bystander}), qPrintable(fixture->error()));
    auto victimTally = std::make_unique<StreamTally>(victim, kStreamBytes);
    StreamTally neighbourTally(neighbour, kStreamBytes);
    victimTally->streamStarted(victim.sendCommand(kStream));
    neighbourTally.streamStarted(neighbour.sendCommand(kStream));

    QTRY_VERIFY_WITH_TIMEOUT(victimTally->bytes() >= 64 * 1024, kWait);
    QVERIFY(!victimTally->finished());
    victimTally.reset();
    const quint64 unroutedAtClose = fixture->hub().unroutedDatagrams();
    fixture->close(victim);
    QTRY_VERIFY_WITH_TIMEOUT(fixture->hub().unroutedDatagrams() >= unroutedAtClose + 16, kWait);

    QTRY_VERIFY_WITH_TIMEOUT(neighbourTally.finished(), kWait);
    QVERIFY2(neighbourTally.whole(), qPrintable(neighbourTally.error()));
    QCOMPARE(neighbourTally.linesInWrongConnection(), qint64(0));
    const qint32 id = bystander.sendCommand(QStringLiteral("uname -n"));
    QTRY_COMPARE_WITH_TIMEOUT(bystander.rows().outputOf(id), nameOf(idle), kWait);
    QCOMPARE(neighbour.state(), State::Connected);
    QCOMPARE(bystander.state(), State::Connected);
}

void TestConcurrentConnections::overlappingLoginsConnectTheirOwnTargets_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("direct and relay") << Boxes::directA << Boxes::relayA;
    QTest::newRow("relay and direct") << Boxes::relayB << Boxes::directB;
    QTest::newRow("two relay boxes") << Boxes::relayA << Boxes::relayB;
    QTest::newRow("two direct boxes") << Boxes::directA << Boxes::homeDirect;
}

// Two tabs sign in at once, the cloud answering each login late so that both are on their way
// together: each connects the box it named, and each box answers in its own tab.
void TestConcurrentConnections::overlappingLoginsConnectTheirOwnTargets()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    fixture = std::make_unique<SandboxConnections>(QStringList{QStringLiteral("--login-delay-ms"), QStringLiteral("300")});
    QVERIFY2(fixture->start(), qPrintable(fixture->error()));
    ConnectionController& one = fixture->create(kFast);
    ConnectionController& two = fixture->create(kFast);
    QSignalSpy oneAccepted(&one, &ConnectionController::loginAccepted);
    QSignalSpy twoAccepted(&two, &ConnectionController::loginAccepted);
    one.connectTo(SandboxConnections::kUser, SandboxConnections::kPassword, first);
    two.connectTo(SandboxConnections::kUser, SandboxConnections::kPassword, second);
    QCOMPARE(one.step(), ConnectionController::Step::SigningIn);
    QCOMPARE(two.step(), ConnectionController::Step::SigningIn);
    QVERIFY2(fixture->waitConnected({&one, &two}), qPrintable(fixture->error()));
    QCOMPARE(oneAccepted.size(), 1);
    QCOMPARE(twoAccepted.size(), 1);
    QCOMPARE(one.connectObject(), first);
    QCOMPARE(two.connectObject(), second);

    const qint32 idOne = one.sendCommand(QStringLiteral("uname -n"));
    const qint32 idTwo = two.sendCommand(QStringLiteral("uname -n"));
    QTRY_COMPARE_WITH_TIMEOUT(one.rows().outputOf(idOne), nameOf(first), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(two.rows().outputOf(idTwo), nameOf(second), kWait);
}

QTEST_GUILESS_MAIN(TestConcurrentConnections)
#include "tst_concurrent_connections.moc"
