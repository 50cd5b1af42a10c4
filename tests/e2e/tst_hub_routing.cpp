// The console's datagram hub against a real rd-sandbox whose every answer carries one fixed
// header: what arrives reaches the connection it belongs to (by the sender's address, by the
// relay's address and port, by the command id), nothing reaches any other, and relay
// connection tests go out one at a time, a late answer dropped.
#include "session/wire/SessionProtocol.h"
#include "tests/e2e/SandboxConnections.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

using Boxes = SandboxConnections::Boxes;
using State = ConnectionController::State;
using Failure = ConnectionController::Failure;
constexpr int kWait = 30000;
// The console's waits divided by 10, where a case does not measure them.
const SessionTiming kFast{10};

// Every piece of output a connection's rows hold.
QString allOutput(const ConnectionController& connection)
{
    QString text;
    for (const CmdResultItem& row : connection.rows().all()) {
        if (!row.isCmd)
            text += row.content() + QLatin1Char('\n');
    }
    return text;
}

// An answer as a box would send it, under the sandbox's fixed header.
QByteArray answer(const QJsonObject& message)
{
    QByteArray datagram = packDatagram(QJsonDocument(message).toJson(QJsonDocument::Compact), 0, endpoints().headerBias);
    qToLittleEndian<quint32>(SandboxConnections::kFixedAnswerHeader, datagram.data());
    return datagram;
}

} // namespace

class TestHubRouting : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void datagramsReachTheirConnection_data();
    void datagramsReachTheirConnection();
    void relayTestsQueueAndALateAnswerIsDropped();
    void commandsSentInOneMillisecondStayApart_data();
    void commandsSentInOneMillisecondStayApart();

private:
    // The routing table's rows share one sandbox and its four connections (a new sandbox and four
    // sign-ins for each row took most of this test's time); a row that fails starts them afresh.
    [[nodiscard]] static bool sharesFixture()
    {
        return qstrcmp(QTest::currentTestFunction(), "datagramsReachTheirConnection") == 0;
    }

    std::unique_ptr<SandboxConnections> fixture;
    QMap<QString, ConnectionController*> routed;
};

void TestHubRouting::init()
{
    if (fixture && sharesFixture())
        return;
    routed.clear();
    fixture = std::make_unique<SandboxConnections>();
    QVERIFY2(fixture->start(), qPrintable(fixture->error()));
}

void TestHubRouting::cleanup()
{
    if (sharesFixture() && !QTest::currentTestFailed())
        return;
    routed.clear();
    fixture.reset();
}

void TestHubRouting::datagramsReachTheirConnection_data()
{
    // Four connections: "home" (the direct box on 127.0.0.1, the relay's own address), "directA"
    // (127.0.0.2), "relayA" and "relayB" (through the relay). Each has sent one command; then one
    // forged answer arrives.
    QTest::addColumn<QString>("sender");  // "relay": the relay's address and port; else that address, any port
    QTest::addColumn<QString>("carries"); // whose command id: a connection's, "none" (0), "unknown"; or "connectOk"
    QTest::addColumn<QString>("reaches"); // the connection that shows it; empty: dropped
    QTest::newRow("relay, relayA's id") << "relay" << "relayA" << "relayA";
    QTest::newRow("relay, relayB's id") << "relay" << "relayB" << "relayB";
    QTest::newRow("relay, a direct connection's id") << "relay" << "directA" << "";
    QTest::newRow("relay, an id nobody was given") << "relay" << "unknown" << "";
    QTest::newRow("relay, no id") << "relay" << "none" << "";
    QTest::newRow("relay, connectOk with no test out") << "relay" << "connectOk" << "";
    QTest::newRow("relay's address, other port: the direct box there") << "127.0.0.1" << "home" << "home";
    QTest::newRow("relay's address, other port, relayA's id") << "127.0.0.1" << "relayA" << "";
    QTest::newRow("direct box from another port") << "127.0.0.2" << "directA" << "directA";
    QTest::newRow("direct box, no id: its latest command") << "127.0.0.2" << "none" << "directA";
    QTest::newRow("direct box, another connection's id") << "127.0.0.2" << "home" << "";
    QTest::newRow("direct box, an id nobody was given") << "127.0.0.2" << "unknown" << "";
    QTest::newRow("unknown sender, directA's id") << "127.0.0.9" << "directA" << "";
    QTest::newRow("unknown sender, no id") << "127.0.0.9" << "none" << "";
}

void TestHubRouting::datagramsReachTheirConnection()
{
    QFETCH(QString, sender);
    QFETCH(QString, carries);
    QFETCH(QString, reaches);
    const QMap<QString, QString> targets{{"home", Boxes::homeDirect}, {"directA", Boxes::directA},
                                         {"relayA", Boxes::relayA}, {"relayB", Boxes::relayB}};
    const QMap<QString, QString> numbers{{"home", "300000030"}, {"directA", "300000031"},
                                         {"relayA", Boxes::relayA}, {"relayB", Boxes::relayB}};
    if (routed.isEmpty()) {
        std::vector<ConnectionController*> all;
        for (auto it = targets.begin(); it != targets.end(); ++it)
            all.push_back(routed[it.key()] = &fixture->open(it.value(), kFast));
        QVERIFY2(fixture->waitConnected(all), qPrintable(fixture->error()));
        // From here on the console's own pace: a keep-alive test leaves only after 4 s without a
        // command, and every row sends one first, so none is out while the forged answer arrives.
        for (ConnectionController* connection : qAsConst(routed))
            connection->setTiming(SessionTiming{});
    }
    const QMap<QString, ConnectionController*>& connections = routed;
    for (ConnectionController* connection : connections)
        QCOMPARE(connection->state(), State::Connected);

    // The real answers, all under the one fixed header, reach their own connection.
    QMap<QString, qint32> ids;
    for (auto it = connections.begin(); it != connections.end(); ++it)
        ids[it.key()] = it.value()->sendCommand(QStringLiteral("uname -n"));
    for (auto it = connections.begin(); it != connections.end(); ++it)
        QTRY_COMPARE_WITH_TIMEOUT(it.value()->rows().outputOf(ids[it.key()]), "ktvbox-" + numbers[it.key()], kWait);

    const QString text = QStringLiteral("forged: %1").arg(QTest::currentDataTag());
    QJsonObject message{{"query", "execResult"}, {"result", text}};
    qint32 id = 0;
    if (carries == QLatin1String("connectOk"))
        message.insert(QStringLiteral("result"), QStringLiteral("[connectOk.]"));
    else if (carries == QLatin1String("unknown"))
        id = *std::max_element(ids.begin(), ids.end()) + 1000;
    else if (carries != QLatin1String("none"))
        id = ids[carries];
    if (id != 0)
        message.insert(QStringLiteral("cmd_id"), id);

    const quint64 unroutedBefore = fixture->hub().unroutedDatagrams();
    if (sender == QLatin1String("relay")) {
        // The relay's port is the sandbox's: its datagram is handed to the hub as the socket would.
        fixture->hub().receiveDatagram(answer(message), QHostAddress(endpoints().relayFallbackAddress), endpoints().relayPort);
    } else {
        const QByteArray datagram = answer(message);
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(sender), 0));
        QCOMPARE(socket.writeDatagram(datagram, QHostAddress::LocalHost, fixture->hub().localPort()), qint64(datagram.size()));
    }
    if (reaches.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture->hub().unroutedDatagrams(), unroutedBefore + 1, kWait);
    } else {
        const qint32 row = carries == QLatin1String("none") ? ids[reaches] : id;
        QTRY_COMPARE_WITH_TIMEOUT(connections[reaches]->rows().outputOf(row), "ktvbox-" + numbers[reaches] + text, kWait);
        QCOMPARE(fixture->hub().unroutedDatagrams(), unroutedBefore);
    }
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it.key() != reaches)
            QVERIFY2(!allOutput(*it.value()).contains(text), qPrintable(it.key()));
        QCOMPARE(it.value()->state(), State::Connected);
    }
}

// A box that answers its connection test after the hold: the relay queue lets the next test
// go (it gets its own answer), the late "[connectOk.]" connects nobody, and the tests after it
// (one box that answers, one that never does) go out one at a time and get only their own.
void TestHubRouting::relayTestsQueueAndALateAnswerIsDropped()
{
    DatagramHub& hub = fixture->hub();
    hub.setRelayTestHold(1000); // the late box answers 1600 ms after its test
    ConnectionController& late = fixture->open(Boxes::relayLate);
    QSignalSpy lateConnected(&late, &ConnectionController::isConnectedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(late.session().timerState().responseTimerActive, kWait); // its test left
    const quint64 unroutedBefore = hub.unroutedDatagrams();

    // Ready within the hold, so its test waits in the queue; no keep-alive test of its own is
    // out when the late answer comes (the first one leaves 2 s after it connected).
    ConnectionController& next = fixture->open(Boxes::relayA, SessionTiming{2});
    QVERIFY2(fixture->waitConnected({&next}), qPrintable(fixture->error()));

    // The late answer arrives with no test out: dropped, and the late attempt still waits.
    QTRY_COMPARE_WITH_TIMEOUT(hub.unroutedDatagrams(), unroutedBefore + 1, kWait);
    QCOMPARE(late.state(), State::Connecting);
    QCOMPARE(next.state(), State::Connected);

    ConnectionController& quiet = fixture->open(Boxes::relayQuiet, kFast);
    ConnectionController& relayB = fixture->open(Boxes::relayB, kFast);
    QVERIFY2(fixture->waitConnected({&relayB}), qPrintable(fixture->error()));
    QTRY_COMPARE_WITH_TIMEOUT(quiet.lastFailure(), Failure::BoxSilent, kWait);
    QVERIFY(!quiet.isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(late.lastFailure(), Failure::BoxSilent, kWait);
    QVERIFY(lateConnected.isEmpty());

    // The queue is free again: both relay connections still answer.
    const qint32 idA = next.sendCommand(QStringLiteral("uname -n"));
    const qint32 idB = relayB.sendCommand(QStringLiteral("uname -n"));
    QTRY_COMPARE_WITH_TIMEOUT(next.rows().outputOf(idA), "ktvbox-" + Boxes::relayA, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(relayB.rows().outputOf(idB), "ktvbox-" + Boxes::relayB, kWait);
    QCOMPARE(next.state(), State::Connected);
    QCOMPARE(relayB.state(), State::Connected);
}

void TestHubRouting::commandsSentInOneMillisecondStayApart_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second"); // empty: the same connection sends both
    QTest::newRow("one direct connection") << Boxes::directA << "";
    QTest::newRow("one relay connection") << Boxes::relayA << "";
    QTest::newRow("a direct and a relay connection") << Boxes::directA << Boxes::relayA;
    QTest::newRow("two relay connections") << Boxes::relayA << Boxes::relayB;
    QTest::newRow("two direct connections") << Boxes::directA << Boxes::directB;
}

void TestHubRouting::commandsSentInOneMillisecondStayApart()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    ConnectionController& one = fixture->open(first, kFast);
    ConnectionController& two = second.isEmpty() ? one : fixture->open(second, kFast);
    QVERIFY2(fixture->waitConnected({&one, &two}), qPrintable(fixture->error()));

    // Sent until both left within one millisecond of the clock the ids once came from (a
    // sanitizer build may never manage it; tst_connection_controller also checks ids issued in
    // a tight loop): distinct, increasing ids and separate outputs hold either way.
    qint32 idOne = 0, idTwo = 0;
    QString tag;
    bool sameMillisecond = false;
    for (int attempt = 0; attempt < 20 && !sameMillisecond; ++attempt) {
        tag = QString::number(attempt);
        const std::int64_t before = elapsedMs();
        idOne = one.sendCommand(QStringLiteral("echo one-") + tag);
        idTwo = two.sendCommand(QStringLiteral("echo two-") + tag);
        sameMillisecond = elapsedMs() == before;
    }
    if (!sameMillisecond)
        qInfo("no two sends within one millisecond here; ids and outputs checked all the same");
    QVERIFY(idOne > 0);
    QVERIFY2(idTwo > idOne, qPrintable(QStringLiteral("%1 then %2").arg(idOne).arg(idTwo)));
    QTRY_COMPARE_WITH_TIMEOUT(one.rows().outputOf(idOne), "one-" + tag, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(two.rows().outputOf(idTwo), "two-" + tag, kWait);
    if (&one != &two) {
        QVERIFY(!allOutput(one).contains(QLatin1String("two-")));
        QVERIFY(!allOutput(two).contains(QLatin1String("one-")));
    }
}

QTEST_GUILESS_MAIN(TestHubRouting)
#include "tst_hub_routing.moc"
