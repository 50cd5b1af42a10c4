#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/util/IsolatedEndpoints.h"
#include "util/Endpoints.h"

#include <QtTest>

#include <algorithm>

// The datagram session against a fake box and a fake relay on 127.0.0.1, all on ports bound as 0,
// behind a loopback login that accepts every sign-in. Timer expiries are driven by calling the
// session's slots directly; only the activation delays and the reboot delay run in real time.
class TestDatagramSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void connectDirect();
    void connectRelay();
    void commands_data();
    void commands();
    void piecesMergeAndOlderPieceStopsTheWait();
    void relayRouteCommands();
    void keepAlive_data();
    void keepAlive();
    void silenceThresholds_data();
    void silenceThresholds();
    void unansweredCommandAfterDisconnectAndIntervalCarryOver();
    void exitAndQuitDisconnectWithoutSending_data();
    void exitAndQuitDisconnectWithoutSending();
    void connectionStatesOfAnAttempt();
    void noAnswerAndBack_data();
    void noAnswerAndBack();
    void cancelAndReconnect();
    void rebootWaitsForTheBox_data();
    void rebootWaitsForTheBox();
    void onlyTheTestedOrConnectedPeerIsHeard();
    void lateConnectOkAfterDisconnectIsIgnored();
    void damagedAndHugeDatagrams();
    void queuedDatagramsLeaveTurnsToTheEventLoop();

private:
    rdtest::AcceptingLogin login;
};

static const QString kBox = QStringLiteral("127.0.0.1");
static const QString kNumber = QStringLiteral("836777215");
static const QString kNoAnswer = QStringLiteral("目标主机无响应");

void TestDatagramSession::initTestCase()
{
    endpoints().cloudServerHost = QStringLiteral("127.0.0.1");
    endpoints().headerBias = 0x01020304u; // not the built-in value: the header must follow the record
    QVERIFY(login.start());
}

// Every peer unreachable and the console on any free port; each case starts the fakes it needs.
void TestDatagramSession::init()
{
    QVERIFY(isolateEndpoints());
    endpoints().relayHostName = QStringLiteral("localhost");
    endpoints().relayFallbackAddress = QStringLiteral("127.0.0.3");
    login.use();
}

// Signs in and connects, as a tab does.
static void startConnection(CListModelCmdResult& model, const QString& target)
{
    model.connectTo(QStringLiteral("tech"), QStringLiteral("pw"), target);
}

// Brings the model into the connected state on the direct route (number empty) or the relay route.
static void connectSession(CListModelCmdResult& model, FakeBox& peer, const QString& target)
{
    const int before = peer.connectTests();
    startConnection(model, target);
    QTRY_COMPARE_WITH_TIMEOUT(peer.connectTests(), before + 1, 8000);
    peer.answerConnectOk();
    QTRY_VERIFY(model.isConnected());
}

static qint32 lastCommandId(const FakeBox& peer)
{
    return qint32(peer.commands().last().json.value(QLatin1String("id")).toDouble());
}

void TestDatagramSession::connectDirect()
{
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    QStringList events;
    connect(&model, &CListModelCmdResult::messageTip, this, [&](const QString& t) { events << t; });
    connect(&model, &CListModelCmdResult::isConnectedChanged, this, [&] { events << "isConnectedChanged"; });
    connect(&model, &CListModelCmdResult::connectObjectChanged, this, [&] { events << "connectObjectChanged"; });

    startConnection(model, QStringLiteral("  127.0.0.1 "));
    QTRY_COMPARE(model.sessionState().pendingAddress, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 1, 8000);
    const FakeBox::Received test = box.received().first();
    QCOMPARE(test.header, 0x01020304u); // direct route: the bias alone
    QCOMPARE(test.from.port, model.udpLocalPort());
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\{"query":"exec","cmd":"connectTest","id":\d+\}$)"))
                 .match(QString::fromUtf8(test.text)).hasMatch(), test.text.constData());
    QVERIFY(model.sessionState().responseTimerActive);
    QCOMPARE(model.sessionState().responseTimerInterval, 2000);
    QVERIFY(!model.isConnected());

    box.answerConnectOk();
    QTRY_VERIFY(model.isConnected());
    QCOMPARE(events, (QStringList{"连接成功", "isConnectedChanged", "connectObjectChanged"}));
    QCOMPARE(model.connectObject(), kBox);
    const auto s = model.sessionState();
    QVERIFY(s.pendingAddress.isEmpty());
    QVERIFY(s.connectedNumber.isEmpty());
    QVERIFY(s.keepAliveTimerActive);
    QVERIFY(!s.responseTimerActive);

    // A further answer (to a keep-alive test) changes nothing.
    box.answerConnectOk();
    QTest::qWait(100);
    QCOMPARE(events.size(), 3);
}

void TestDatagramSession::connectRelay()
{
    CListModelCmdResult model;
    FakeBox relay;
    QVERIFY(relay.start(endpoints().relayPort));
    connectSession(model, relay, kNumber);
    QCOMPARE(relay.received().first().header, 0x01020304u + 836777215u);
    QCOMPARE(model.connectObject(), kNumber);
    const auto s = model.sessionState();
    QCOMPARE(s.connectedAddress, kBox);
    QCOMPARE(s.connectedNumber, kNumber);
    QVERIFY(s.pendingNumber.isEmpty());
    QVERIFY(s.pendingAddress.isEmpty());
}

void TestDatagramSession::commands_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: nothing goes out and no row is added
    QTest::addColumn<QString>("listed");
    QTest::addColumn<int>("interval");
    QTest::newRow("blank line") << "  \t " << "" << "" << 0;
    QTest::newRow("trimmed") << "  ls -l \t" << "ls -l" << "ls -l" << 2000;
    QTest::newRow("shortcut expanded, row unexpanded") << "cd <config>/x"
                                                       << "cd /system/bin/marvoKtv/sdcard/marvoKtv" << "cd <config>/x" << 2000;
    QTest::newRow("top with arguments") << "top -n 1" << "top -n 1" << "top -n 1" << 12000;
    QTest::newRow("bare top after trimming") << " top " << "top" << "top" << 2000;
    QTest::newRow("pm install") << "pm install /data/a.apk" << "pm install /data/a.apk" << "pm install /data/a.apk" << 12000;
    QTest::newRow("EXIT is an ordinary command") << "EXIT" << "EXIT" << "EXIT" << 2000;
}

void TestDatagramSession::commands()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, listed);
    QFETCH(int, interval);
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.previousCmd(); // moves nothing on an empty list, but a sent command resets the cursor anyway

    model.sendCommand(typed);
    if (sent.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(box.commands().size(), 0);
        QCOMPARE(model.rowCount(), 0);
        return;
    }
    QTRY_COMPARE(box.commands().size(), 1);
    const FakeBox::Received command = box.commands().first();
    const qint32 id = lastCommandId(box);
    QCOMPARE(command.text, execCommandMessage(sent, id));
    QCOMPARE(command.header, 0x01020304u);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), CListModelCmdResult::CmdOrResultRole).toString(), QStringLiteral("cmd"));
    QCOMPARE(model.data(model.index(0), CListModelCmdResult::ContentRole).toString(), listed);
    const auto s = model.sessionState();
    QVERIFY(s.responseTimerActive);
    QCOMPARE(s.responseTimerInterval, interval);
    QCOMPARE(s.historyCursor, -1);
    QCOMPARE(s.timeoutCount, 0);
}

void TestDatagramSession::piecesMergeAndOlderPieceStopsTheWait()
{
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.sendCommand(QStringLiteral("ls"));
    QTRY_COMPARE(box.commands().size(), 1);
    const qint32 first = lastCommandId(box);
    QTest::qWait(3); // a later millisecond: a later id
    model.sendCommand(QStringLiteral("ps"));
    QTRY_COMPARE(box.commands().size(), 2);
    const qint32 second = lastCommandId(box);
    QVERIFY(second > first);
    QVERIFY(model.sessionState().responseTimerActive);

    // Output of the older command stops the wait although "ps" is still unanswered.
    box.answerPiece(QStringLiteral("x"), first);
    QTRY_COMPARE(model.rowCount(), 3);
    QVERIFY(!model.sessionState().responseTimerActive);
    box.answerPiece(QStringLiteral("a"), second);
    box.answerPiece(QStringLiteral("b"), second);
    box.answerPiece(QStringLiteral("y"), first);
    auto content = [&](int row) { return model.data(model.index(row), CListModelCmdResult::ContentRole).toString(); };
    // "x" opened its own row before "ps" had output; "y" finds it behind the newer row.
    QTRY_COMPARE(content(1), QStringLiteral("xy"));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(content(0), QStringLiteral("ab"));
    QCOMPARE(content(2), QStringLiteral("ps"));
    QCOMPARE(content(3), QStringLiteral("ls"));
    QCOMPARE(model.sessionState().idleTicks, 0);
}

void TestDatagramSession::relayRouteCommands()
{
    CListModelCmdResult model;
    FakeBox relay;
    QVERIFY(relay.start(endpoints().relayPort));
    connectSession(model, relay, kNumber);
    if (QTest::currentTestFailed())
        return;
    model.sendCommand(QStringLiteral("ls"));
    QTRY_COMPARE(relay.commands().size(), 1);
    QCOMPARE(relay.commands().first().header, 0x01020304u + 836777215u);
    QCOMPARE(model.sessionState().responseTimerInterval, 5000);
    model.sendCommand(QStringLiteral("top -d 2"));
    QTRY_COMPARE(relay.commands().size(), 2);
    QCOMPARE(model.sessionState().responseTimerInterval, 12000);
}

void TestDatagramSession::keepAlive_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("quietTicks"); // ticks without a test; the next one sends
    QTest::addColumn<quint32>("header");
    QTest::newRow("relay: every 4 s") << kNumber << true << 3 << 0x01020304u + 836777215u;
    QTest::newRow("direct: every 21 s") << kBox << false << 20 << 0x01020304u;
}

void TestDatagramSession::keepAlive()
{
    QFETCH(QString, target);
    QFETCH(bool, relay);
    QFETCH(int, quietTicks);
    QFETCH(quint32, header);
    CListModelCmdResult model;
    FakeBox peer;
    QVERIFY(peer.start(relay ? endpoints().relayPort : endpoints().boxDebugPort));
    connectSession(model, peer, target);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);

    // The ticks are driven right after a restart of the 1000 ms timer, so none comes in between.
    model.sendCommand(QStringLiteral("ls"));
    for (int i = 0; i < quietTicks; ++i)
        model.deviceSession().onKeepActive();
    QCOMPARE(model.sessionState().idleTicks, quietTicks);
    model.deviceSession().onKeepActive();
    QCOMPARE(model.sessionState().idleTicks, 0);
    QTRY_COMPARE(peer.connectTests(), 2);
    QCOMPARE(peer.received().last().header, header);

    // A command restarts the count; so does a result.
    model.deviceSession().onKeepActive();
    model.deviceSession().onKeepActive();
    model.sendCommand(QStringLiteral("ls"));
    QCOMPARE(model.sessionState().idleTicks, 0);
    model.deviceSession().onKeepActive();
    peer.answerPiece(QStringLiteral("out"), lastCommandId(peer));
    QTRY_COMPARE(model.sessionState().idleTicks, 0);

    // The keep-alive answer only stops the response wait.
    peer.answerConnectOk();
    QTest::qWait(50);
    QCOMPARE(tips.count(), 0);
    QVERIFY(model.isConnected());
}

void TestDatagramSession::silenceThresholds_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("threshold");
    QTest::newRow("attempt, direct") << "attempt direct" << 1;
    QTest::newRow("attempt, relay") << "attempt relay" << 3;
    QTest::newRow("command, direct") << "command direct" << 3;
    QTest::newRow("command, relay") << "command relay" << 5;
    QTest::newRow("nothing pending") << "idle" << 1; // threshold 0: the first expiry reports
}

void TestDatagramSession::silenceThresholds()
{
    QFETCH(QString, situation);
    QFETCH(int, threshold);
    CListModelCmdResult model;
    const bool relay = situation.endsWith(QLatin1String("relay"));
    FakeBox peer;
    QVERIFY(peer.start(relay ? endpoints().relayPort : endpoints().boxDebugPort));
    const QString target = relay ? kNumber : kBox;
    if (situation.startsWith(QLatin1String("attempt"))) {
        startConnection(model, target);
        QTRY_COMPARE_WITH_TIMEOUT(peer.connectTests(), 1, 8000);
    } else if (situation.startsWith(QLatin1String("command"))) {
        connectSession(model, peer, target);
        model.sendCommand(QStringLiteral("ls"));
    }
    const auto before = model.sessionState();
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    for (int i = 1; i < threshold; ++i) {
        model.deviceSession().onUdpTimeout();
        QCOMPARE(tips.count(), 0);
    }
    model.deviceSession().onUdpTimeout();
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().first().toString(), kNoAnswer);
    const auto after = model.sessionState();
    QVERIFY(!after.responseTimerActive);
    // Nothing is resent and the state stays as it was.
    QCOMPARE(after.pendingAddress, before.pendingAddress);
    QCOMPARE(after.pendingNumber, before.pendingNumber);
    QCOMPARE(after.connectedAddress, before.connectedAddress);
}

void TestDatagramSession::unansweredCommandAfterDisconnectAndIntervalCarryOver()
{
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.sendCommand(QStringLiteral("top -n 1"));
    model.disconnectHost();
    QVERIFY(model.sessionState().responseTimerActive);
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    model.deviceSession().onUdpTimeout();
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().first().toString(), kNoAnswer);
    QVERIFY(!model.sessionState().responseTimerActive);

    // The next connection test waits with the interval of the last command.
    startConnection(model, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 2, 8000);
    QCOMPARE(model.sessionState().responseTimerInterval, 12000);
}

void TestDatagramSession::exitAndQuitDisconnectWithoutSending_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::newRow("exit, direct") << "exit" << kBox;
    QTest::newRow("quit with blanks, relay") << "  quit " << kNumber;
}

void TestDatagramSession::exitAndQuitDisconnectWithoutSending()
{
    QFETCH(QString, typed);
    QFETCH(QString, target);
    CListModelCmdResult model;
    FakeBox peer;
    QVERIFY(peer.start(target == kBox ? endpoints().boxDebugPort : endpoints().relayPort));
    connectSession(model, peer, target);
    if (QTest::currentTestFailed())
        return;
    model.previousCmd();
    QSignalSpy connectedChanged(&model, &CListModelCmdResult::isConnectedChanged);
    QSignalSpy objectChanged(&model, &CListModelCmdResult::connectObjectChanged);
    model.sendCommand(typed);
    QVERIFY(!model.isConnected());
    QCOMPARE(connectedChanged.count(), 1);
    QCOMPARE(objectChanged.count(), 0);
    QCOMPARE(model.rowCount(), 0);
    const auto s = model.sessionState();
    QVERIFY(s.connectedNumber.isEmpty() && s.pendingAddress.isEmpty() && s.pendingNumber.isEmpty());
    QVERIFY(!s.keepAliveTimerActive);
    QCOMPARE(s.historyCursor, -1);
    QTest::qWait(100);
    QCOMPARE(peer.commands().size(), 0);
}

// The connection state and step the form shows, through one attempt.
void TestDatagramSession::connectionStatesOfAnAttempt()
{
    CListModelCmdResult model;
    model.targetResolver().setTiming(SessionTiming{10});
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    QStringList seen;
    const auto now = [&model] {
        return model.property("connectionState").toString() + QLatin1Char('/') + model.property("connectStep").toString();
    };
    connect(&model, &CListModelCmdResult::connectionStateChanged, this, [&] {
        if (seen.isEmpty() || seen.last() != now())
            seen << now();
    });
    QCOMPARE(now(), QStringLiteral("idle/"));
    startConnection(model, kBox);
    QTRY_COMPARE(box.connectTests(), 1);
    box.answerConnectOk();
    QTRY_COMPARE(now(), QStringLiteral("connected/"));
    QCOMPARE(seen, (QStringList{QStringLiteral("connecting/signingIn"), QStringLiteral("connecting/activating"),
                                QStringLiteral("connecting/testingDirect"), QStringLiteral("connected/")}));
    QVERIFY(model.secondsSinceAnswer() >= 0);

    // A target that names no box ends the attempt once the login is through (a refused login
    // and the other endings: tst_connection_controller).
    model.disconnectHost();
    seen.clear();
    startConnection(model, QStringLiteral("00:00:00:00:00:00"));
    QTRY_COMPARE(now(), QStringLiteral("idle/"));
    QCOMPARE(seen, (QStringList{QStringLiteral("connecting/signingIn"), QStringLiteral("idle/")}));
    QCOMPARE(model.failureReason(), QStringLiteral("invalidTarget"));
}

void TestDatagramSession::noAnswerAndBack_data()
{
    QTest::addColumn<bool>("byCommand"); // else by keep-alive tests
    QTest::newRow("keep-alive unanswered") << false;
    QTest::newRow("command unanswered") << true;
}

void TestDatagramSession::noAnswerAndBack()
{
    QFETCH(bool, byCommand);
    CListModelCmdResult model;
    model.deviceSession().setTiming(SessionTiming{10});
    model.targetResolver().setTiming(SessionTiming{10});
    FakeBox relay;
    QVERIFY(relay.start(endpoints().relayPort));
    connectSession(model, relay, kNumber);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("connected"));
    QCOMPARE(model.property("connectedNumber").toString(), kNumber);
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    if (byCommand)
        model.sendCommand(QStringLiteral("ls")); // 5 waits of 500 ms here
    // Relay route: a keep-alive test every 400 ms here, silent after 5 waits of 200 ms.
    QTRY_COMPARE_WITH_TIMEOUT(model.property("connectionState").toString(), QStringLiteral("noAnswer"), 5000);
    QVERIFY(model.isConnected());
    QCOMPARE(tips.count(), byCommand ? 1 : 0);
    if (byCommand)
        relay.answerPiece(QStringLiteral("late"), lastCommandId(relay));
    else
        relay.answerConnectOk();
    QTRY_COMPARE(model.property("connectionState").toString(), QStringLiteral("connected"));
}

void TestDatagramSession::cancelAndReconnect()
{
    CListModelCmdResult model;
    model.deviceSession().setTiming(SessionTiming{10});
    model.targetResolver().setTiming(SessionTiming{10});
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));

    // Cancelled while signing in: its login answers and starts nothing; no test, no message,
    // nothing pending.
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    const int loginsBefore = login.requestCount();
    startConnection(model, kBox);
    model.cancelAttempt();
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("idle"));
    QTRY_COMPARE(login.requestCount(), loginsBefore + 1);
    QTest::qWait(300);
    QCOMPARE(box.connectTests(), 0);
    QCOMPARE(tips.count(), 0);
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("idle"));
    QVERIFY(model.sessionState().pendingAddress.isEmpty());
    // Cancelled once the login is through, before its test left (450 ms after the activation,
    // at the real pace here).
    model.targetResolver().setTiming(SessionTiming{1});
    startConnection(model, kBox);
    QTRY_COMPARE(model.sessionState().pendingAddress, kBox);
    model.cancelAttempt();
    QTest::qWait(600);
    QCOMPARE(box.connectTests(), 0);
    QVERIFY(model.sessionState().pendingAddress.isEmpty());
    model.targetResolver().setTiming(SessionTiming{10});

    // A reconnect keeps the connection and the list until the box answers again.
    connectSession(model, box, kBox);
    model.sendCommand(QStringLiteral("pwd"));
    QCOMPARE(model.rowCount(), 1);
    const int before = box.connectTests();
    model.reconnect();
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("connecting"));
    QVERIFY(model.isConnected());
    QTRY_COMPARE(box.connectTests(), before + 1);
    box.answerConnectOk();
    QTRY_COMPARE(model.property("connectionState").toString(), QStringLiteral("connected"));
    QCOMPARE(model.rowCount(), 1);
    // A reconnect that finds no box goes back to the connection as it was.
    model.reconnect();
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("connecting"));
    QTRY_COMPARE(model.property("connectionState").toString(), QStringLiteral("connected"));
    QVERIFY(model.sessionState().keepAliveTimerActive);
}

void TestDatagramSession::rebootWaitsForTheBox_data()
{
    QTest::addColumn<bool>("boxComesBack");
    QTest::newRow("box back: connected again, list kept") << true;
    QTest::newRow("box gone: disconnected at the bound") << false;
}

void TestDatagramSession::rebootWaitsForTheBox()
{
    // The waits run ten times faster, but each try still gives the box 2 s to answer its test;
    // the wait for the box is 6 s here (3 minutes by default), room for more than one try.
    QFETCH(bool, boxComesBack);
    endpoints().rebootWaitMs = 6000;
    CListModelCmdResult model;
    model.deviceSession().setTiming(SessionTiming{10});
    model.targetResolver().setTiming(SessionTiming{10});
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    // Each try signs in again with the connection's own credentials.
    const int loginsBefore = login.requestCount();
    const auto tries = [&] { return login.requestCount() - loginsBefore; };
    bool everDisconnected = false;
    connect(&model, &CListModelCmdResult::isConnectedChanged, this,
            [&] { everDisconnected = everDisconnected || !model.isConnected(); });

    QElapsedTimer clock;
    clock.start();
    model.sendCommand(QStringLiteral("reboot"));
    QTRY_COMPARE(box.commands().size(), 1);
    QCOMPARE(box.commands().first().json.value(QLatin1String("cmd")).toString(), QStringLiteral("reboot"));
    QCOMPARE(model.property("connectionState").toString(), QStringLiteral("waitingForBox"));
    QVERIFY(model.isConnected());
    QVERIFY(model.secondsLeftToWait() > 0);
    model.sendCommand(QStringLiteral("ls")); // the command line is closed meanwhile
    QCOMPARE(model.rowCount(), 1);

    const int testsBefore = box.connectTests();
    if (boxComesBack) {
        QTRY_COMPARE(box.connectTests(), testsBefore + 1);
        box.answerConnectOk();
        // Back within the wait: the wait's bound would have disconnected (never happened, below).
        QTRY_COMPARE(model.property("connectionState").toString(), QStringLiteral("connected"));
        QVERIFY(!everDisconnected);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(tries(), 1);
        model.sendCommand(QStringLiteral("ls"));
        QTRY_COMPARE(box.commands().size(), 2);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!model.isConnected(), 10000);
        QVERIFY2(clock.elapsed() >= 5700, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(tries() >= 2, qPrintable(QString::number(tries())));
        QCOMPARE(model.property("connectionState").toString(), QStringLiteral("idle"));
    }
    endpoints().rebootWaitMs = 180000;
}

void TestDatagramSession::onlyTheTestedOrConnectedPeerIsHeard()
{
#ifdef Q_OS_WIN
    QSKIP("under wine, a socket bound to another loopback address than 127.0.0.1 shares no port and sends as 127.0.0.1; the Linux build runs this case");
#endif
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    FakeBox stranger(QStringList{QStringLiteral("127.0.0.2")});
    QVERIFY(stranger.start());
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);

    // During the attempt: a stranger's "[connectOk.]" does not connect.
    startConnection(model, kBox);
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 1, 8000);
    stranger.answerTo(box.lastSender());
    stranger.answerConnectOk();
    QTest::qWait(100);
    QVERIFY(!model.isConnected());
    QCOMPARE(tips.count(), 0);
    QVERIFY(model.sessionState().responseTimerActive);
    box.answerConnectOk();
    QTRY_VERIFY(model.isConnected());

    // While connected: a valid piece for the right command id from 127.0.0.2 is dropped.
    model.sendCommand(QStringLiteral("id"));
    QTRY_COMPARE(box.commands().size(), 1);
    const qint32 id = lastCommandId(box);
    stranger.answerPiece(QStringLiteral("evil"), id);
    QTest::qWait(100);
    QCOMPARE(model.rowCount(), 1);
    box.answerPiece(QStringLiteral("uid=0"), id);
    QTRY_COMPARE(model.rowCount(), 2);
    QTest::qWait(50);
    QCOMPARE(model.data(model.index(0), CListModelCmdResult::ContentRole).toString(), QStringLiteral("uid=0"));
}

void TestDatagramSession::lateConnectOkAfterDisconnectIsIgnored()
{
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.disconnectHost();
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    QSignalSpy connectedChanged(&model, &CListModelCmdResult::isConnectedChanged);
    box.answerConnectOk();
    QTest::qWait(150);
    QCOMPARE(tips.count(), 0);
    QCOMPARE(connectedChanged.count(), 0);
    QVERIFY(!model.isConnected());
    QVERIFY(!model.sessionState().keepAliveTimerActive);
}

void TestDatagramSession::damagedAndHugeDatagrams()
{
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.sendCommand(QStringLiteral("cat big"));
    QTRY_COMPARE(box.commands().size(), 1);
    const qint32 id = lastCommandId(box);

    const QByteArray valid = packDatagram(R"({"query":"execResult","result":"z","cmd_id":1})", 0, 0);
    QVERIFY(!valid.isEmpty());
    for (int n = 0; n < valid.size(); ++n)
        box.answerRaw(valid.left(n)); // every truncation, the empty datagram included
    box.answerRaw(QByteArray(300, '\xff'));
    box.answerRaw(packDatagram("[1,2,3]", 0, 0));
    box.answerRaw(packDatagram("\"execResult\"", 0, 0));
    box.answerRaw(packDatagram(R"({"query":"exec","result":"z"})", 0, 0));
    box.answerRaw(packDatagram(R"({"query":"execResult","result":["x"],"cmd_id":{"a":1}})", 0, 0));

    // One datagram whose text unpacks to a megabyte.
    const QString huge(1 << 20, QLatin1Char('x'));
    const QByteArray hugeDatagram = packDatagram(
        QJsonDocument(QJsonObject{{"query", "execResult"}, {"result", huge}, {"cmd_id", id}}).toJson(QJsonDocument::Compact), 0, 0);
    QVERIFY2(hugeDatagram.size() < 65507, "a repetitive megabyte packs into one datagram");
    box.answerRaw(hugeDatagram);
    box.answerPiece(QStringLiteral("END"), id);

    auto content = [&](int row) { return model.data(model.index(row), CListModelCmdResult::ContentRole).toString(); };
    QTRY_VERIFY(content(0).endsWith(QLatin1String("END")));
    QCOMPARE(content(0), huge + QStringLiteral("END"));
    // The result with a non-text "result" and a non-number "cmd_id" is an empty piece of id 0,
    // which on the direct route belongs to the latest command: no row of its own.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(content(1), QStringLiteral("cat big"));
    QVERIFY(model.isConnected());
}

// A peer that sends faster than the console decodes must not freeze the window: one socket
// notification takes a bounded share of the queued datagrams and the loop turns in between.
void TestDatagramSession::queuedDatagramsLeaveTurnsToTheEventLoop()
{
#ifdef Q_OS_WIN
    QSKIP("under wine the socket notifier of Qt's Windows event dispatcher hands over every queued datagram in one turn; the Linux build runs this case");
#endif
    CListModelCmdResult model;
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    connectSession(model, box, kBox);
    if (QTest::currentTestFailed())
        return;
    model.sendCommand(QStringLiteral("cat log"));
    QTRY_COMPARE(box.commands().size(), 1);
    const qint32 id = lastCommandId(box);

    // 100 one-character pieces wait in the console's socket before its event loop runs again.
    constexpr int kPieces = 100;
    const QByteArray piece = packDatagram(
        R"({"query":"execResult","result":"x","cmd_id":)" + QByteArray::number(id) + '}', 0, endpoints().headerBias);
    for (int i = 0; i < kPieces; ++i)
        box.answerRaw(piece);

    auto received = [&] {
        return model.rowCount() < 2 ? 0 : model.data(model.index(0), CListModelCmdResult::ContentRole).toString().size();
    };
    QList<int> seenAtEachTurn;
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] { seenAtEachTurn << received(); });
    turn.start();
    QTRY_COMPARE(received(), kPieces);
    turn.stop();
    QVERIFY2(std::any_of(seenAtEachTurn.cbegin(), seenAtEachTurn.cend(), [](int n) { return n > 0 && n < kPieces; }),
             "every queued datagram was taken in one turn of the event loop");
}

QTEST_MAIN(TestDatagramSession)
#include "tst_datagram_session.moc"
