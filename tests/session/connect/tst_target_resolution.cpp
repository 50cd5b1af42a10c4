#include "session/connect/RelayLookup.h"
#include "session/ListModelCmdResult.h"
#include "tests/support/FakeBox.h"
#include "tests/util/IsolatedEndpoints.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// From the target the user named to the first connection test: classification, the activation
// request, the relay lookup with its fallback, the delays, and what an unanswered attempt leaves
// for the next one. Fake peers listen on loopback, on ports bound as 0 for every case; a relay
// that several addresses share holds one port on each of them.
class TestTargetResolution : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void relayLookup_data();
    void relayLookup();
    void classification_data();
    void classification();
    void firstConnectionTest_data();
    void firstConnectionTest();
    void unansweredAttemptLeavesItsPeer_data();
    void unansweredAttemptLeavesItsPeer();
};

// A name that fails before any query is sent: its 64-character label has no ACE form.
static const QString kUnresolvable = QString(64, QLatin1Char('r')) + QStringLiteral(".test");
static const QString kFallback = QStringLiteral("127.0.0.3");
static const quint32 kBias = 0x01020304u;

void TestTargetResolution::initTestCase()
{
    endpoints().cloudServerHost = QStringLiteral("127.0.0.1");
    endpoints().headerBias = kBias;
}

void TestTargetResolution::init()
{
    QVERIFY(isolateEndpoints()); // nothing answers on a port no fake took over
    endpoints().relayHostName = QStringLiteral("localhost");
    endpoints().relayFallbackAddress = kFallback;
}

void TestTargetResolution::relayLookup_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withoutLookup"); // answered before the call returns
    QTest::newRow("localhost from the hosts file") << "localhost" << "127.0.0.1" << false;
    QTest::newRow("address literal, no reverse lookup") << "127.0.0.5" << "127.0.0.5" << true;
    QTest::newRow("IPv6 literal: not for the IPv4 socket") << "::1" << kFallback << true;
    QTest::newRow("lookup fails") << kUnresolvable << kFallback << false;
    QTest::newRow("no name") << "" << kFallback << true;
}

void TestTargetResolution::relayLookup()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    QFETCH(bool, withoutLookup);
    QStringList answers;
    QObject context;
    lookUpRelayAddress(host, kFallback, &context, [&answers](const QString& a) { answers << a; });
    // A name never blocks the caller: its answer comes through the event loop.
    QCOMPARE(answers.size(), withoutLookup ? 1 : 0);
    QTRY_COMPARE(answers, QStringList{address});
}

void TestTargetResolution::classification_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("pendingAddress");
    QTest::addColumn<QString>("pendingNumber");
    QTest::newRow("address") << "127.0.0.9" << "127.0.0.9" << "";
    QTest::newRow("address trimmed, parts up to 254") << " 127.0.0.254\t" << "127.0.0.254" << "";
    QTest::newRow("part of 255 is a device number") << "127.0.0.255" << "" << "127.0.0.255";
    QTest::newRow("three parts are a device number") << "127.0.1" << "" << "127.0.1";
    QTest::newRow("device number") << "836777215" << "" << "836777215";
    QTest::newRow("MAC in lower case") << " aa:bb:cc:00:00:01 " << "" << "900000001";
    QTest::newRow("all-zero MAC starts nothing") << "00:00:00:00:00:00" << "" << "";
    QTest::newRow("blank starts nothing") << " \t " << "" << "";
}

void TestTargetResolution::classification()
{
    QFETCH(QString, target);
    QFETCH(QString, pendingAddress);
    QFETCH(QString, pendingNumber);
    CListModelCmdResult model;
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);
    model.targetResolver().connectHost(target);
    const auto s = model.sessionState();
    QCOMPARE(s.pendingAddress, pendingAddress);
    QCOMPARE(s.pendingNumber, pendingNumber);
    QCOMPARE(tips.count(), 0);
}

// A web service on 127.0.0.1, on any free port written into `portInRecord`, that records
// request lines; it answers or stays silent.
class FakeWebService : public QObject
{
public:
    FakeWebService(quint16& portInRecord, bool answer)
    {
        ok = server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        if (ok)
            portInRecord = server.serverPort();
        connect(&server, &QTcpServer::newConnection, this, [this, answer] {
            while (QTcpSocket* c = server.nextPendingConnection()) {
                ++connections;
                connect(c, &QTcpSocket::readyRead, this, [this, c, answer] {
                    buffer += c->readAll();
                    const int end = buffer.indexOf("\r\n");
                    if (end < 0 || !requestLine.isEmpty())
                        return;
                    requestLine = buffer.left(end);
                    // The client closes first, so this port is not left in TIME-WAIT.
                    if (answer)
                        c->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                });
                if (closeAtOnce)
                    c->abort();
            }
        });
    }
    bool ok = false;
    bool closeAtOnce = false;
    int connections = 0;
    QByteArray buffer;
    QByteArray requestLine;
    QTcpServer server;
};

void TestTargetResolution::firstConnectionTest_data()
{
    // Where the activation request goes and how it ends, then where the first connection test
    // goes, with which header, and how long after the resolver started at the earliest (the activation's
    // time-out if it had to wait for one, then the 450 or 850 ms delay; a coarse timer may be
    // up to 5 % early).
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("web");       // "box" or "cloud": the service that takes the request
    QTest::addColumn<QString>("webAnswer"); // "answers", "silent" or "drops"
    QTest::addColumn<QString>("relayHost");
    QTest::addColumn<QString>("peer");      // "box" (debug port on 127.0.0.1), "relay" or "fallback relay"
    QTest::addColumn<quint32>("header");
    QTest::addColumn<int>("earliestMs");
    QTest::addColumn<QString>("pendingAddress");
    QTest::newRow("address: box activated, direct test after 450 ms")
        << "127.0.0.1" << "box" << "answers" << "localhost" << "box" << kBias << 450 << "127.0.0.1";
    QTest::newRow("address: box web silent, test after its 2500 ms time-out")
        << "127.0.0.1" << "box" << "silent" << "localhost" << "box" << kBias << 2375 + 450 << "127.0.0.1";
    QTest::newRow("device number: through the relay after 850 ms")
        << "836777215" << "cloud" << "silent-refused" << "localhost" << "relay" << kBias + 836777215u << 850
        << "127.0.0.1";
    QTest::newRow("device number: cloud drops the request, the test goes all the same")
        << "42" << "cloud" << "drops" << "localhost" << "relay" << kBias + 42u << 850 << "127.0.0.1";
    QTest::newRow("device number: relay lookup fails, the fallback relay")
        << "836777215" << "cloud" << "silent-refused" << kUnresolvable << "fallback relay" << kBias + 836777215u
        << 850 << kFallback;
}

void TestTargetResolution::firstConnectionTest()
{
    QFETCH(QString, target);
    QFETCH(QString, web);
    QFETCH(QString, webAnswer);
    QFETCH(QString, relayHost);
    QFETCH(QString, peer);
    QFETCH(quint32, header);
    QFETCH(int, earliestMs);
    QFETCH(QString, pendingAddress);
    endpoints().relayHostName = relayHost;
    // "silent-refused": no service takes the port (isolateEndpoints' refusing port): the request
    // fails at once.
    std::unique_ptr<FakeWebService> service;
    if (webAnswer != QLatin1String("silent-refused")) {
        service = std::make_unique<FakeWebService>(web == QLatin1String("box") ? endpoints().boxWebPort
                                                                              : endpoints().cloudCommandPort,
                                                   webAnswer == QLatin1String("answers"));
        service->closeAtOnce = webAnswer == QLatin1String("drops");
        QVERIFY(service->ok);
    }
    FakeBox box(QStringList{peer == QLatin1String("fallback relay") ? kFallback : QStringLiteral("127.0.0.1")});
    QVERIFY(box.start(peer == QLatin1String("box") ? endpoints().boxDebugPort : endpoints().relayPort));
    CListModelCmdResult model;
    const qint64 startedAt = box.elapsedMs();
    model.targetResolver().connectHost(target);
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 1, 10000);
    const FakeBox::Received test = box.received().first();
    QVERIFY2(test.atMs - startedAt >= earliestMs, qPrintable(QString::number(test.atMs - startedAt)));
    QCOMPARE(test.header, header);
    QCOMPARE(model.sessionState().pendingAddress, pendingAddress);
    if (service) {
        QCOMPARE(service->connections, 1);
        if (web == QLatin1String("box"))
            QCOMPARE(service->requestLine, QByteArray("GET /vod/remote_dbg.html?method=active HTTP/1.1"));
    }
}

void TestTargetResolution::unansweredAttemptLeavesItsPeer_data()
{
    // An unanswered attempt leaves its pending value, and the next attempt overwrites only the
    // value of its own form. The relay port and the debug port are held on 127.0.0.1, the
    // fallback relay's 127.0.0.3 and 127.0.0.4; the second test must reach exactly one of them.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secondTestAt"); // "relay@<address>" or "box@<address>"
    QTest::addColumn<quint32>("header");
    QTest::addColumn<QString>("pendingAddress");
    QTest::newRow("the same number again keeps the relay found first (no new lookup)")
        << "5" << "5" << "relay@127.0.0.1" << kBias + 5u << "127.0.0.1";
    QTest::newRow("an address after a number: the old number rides along to the relay port")
        << "5" << "127.0.0.4" << "relay@127.0.0.4" << kBias + 5u << "127.0.0.4";
    QTest::newRow("a number after an address: that address, no lookup")
        << "127.0.0.4" << "77" << "relay@127.0.0.4" << kBias + 77u << "127.0.0.4";
}

void TestTargetResolution::unansweredAttemptLeavesItsPeer()
{
#ifdef Q_OS_WIN
    QSKIP("under wine, a socket bound to another loopback address than 127.0.0.1 shares no port and sends as 127.0.0.1; the Linux build runs this case");
#endif
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, secondTestAt);
    QFETCH(quint32, header);
    QFETCH(QString, pendingAddress);
    const QStringList addresses{QStringLiteral("127.0.0.1"), kFallback, QStringLiteral("127.0.0.4")};
    FakeBox relays(addresses);
    FakeBox boxes(addresses);
    QVERIFY(relays.start(endpoints().relayPort) && boxes.start(endpoints().boxDebugPort));
    const auto testsEverywhere = [&] { return relays.connectTests() + boxes.connectTests(); };
    CListModelCmdResult model;
    model.targetResolver().connectHost(first);
    QTRY_COMPARE_WITH_TIMEOUT(testsEverywhere(), 1, 8000);

    // Silence. A lookup from now on would fail and pick the fallback relay.
    endpoints().relayHostName = kUnresolvable;
    const qint64 secondAt = relays.elapsedMs();
    model.targetResolver().connectHost(second);
    QTRY_COMPARE_WITH_TIMEOUT(testsEverywhere(), 2, 8000);
    const QStringList where = secondTestAt.split(QLatin1Char('@'));
    FakeBox& peer = where.first() == QLatin1String("relay") ? relays : boxes;
    const QList<FakeBox::Received> atPeer = peer.receivedAt(where.last());
    QVERIFY2(!atPeer.isEmpty() && atPeer.last().isConnectTest(), "the second test went elsewhere");
    QCOMPARE(atPeer.last().header, header);
    QVERIFY2(atPeer.last().atMs - secondAt >= 850, qPrintable(QString::number(atPeer.last().atMs - secondAt)));
    QCOMPARE(model.sessionState().pendingAddress, pendingAddress);
    QCOMPARE(relays.connectTests(kFallback), 0);
}

QTEST_MAIN(TestTargetResolution)
#include "tst_target_resolution.moc"
