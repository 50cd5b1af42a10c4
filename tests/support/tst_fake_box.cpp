// The fake box every UDP test relies on: one port on several addresses without ever releasing
// it, answers to the sender's address and port (from its own port or another), the echoed or a
// fixed header, the text read as the console reads it, and bursts from a thread.
#include "session/wire/SessionProtocol.h"
#include "tests/support/FakeBox.h"
#include "tests/support/SamePortSockets.h"
#include "util/Endpoints.h"

#include <QtTest>

class TestFakeBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onePortOnSeveralAddresses();
    void answersTheSender_data();
    void answersTheSender();
    void textEndsWhereTheConsoleEndsIt();
    void burstFromAThreadInOrder();
};

namespace {

const QString kHome = QStringLiteral("127.0.0.1");

FakeBox::Peer peerOf(const FakeBox& box, const QString& address = kHome)
{
    return {QHostAddress(address), box.port()};
}

} // namespace

void TestFakeBox::initTestCase()
{
    endpoints().headerBias = 0x01020304u;
}

void TestFakeBox::onePortOnSeveralAddresses()
{
#ifdef Q_OS_WIN
    QSKIP("under wine, a socket bound to another loopback address than 127.0.0.1 shares no port and sends as 127.0.0.1; the Linux build runs this case");
#endif
    // The number the first attempt tries is taken on the last address: a fresh port 0 bind.
    QUdpSocket blocker;
    QVERIFY(blocker.bind(QHostAddress(QStringLiteral("127.0.0.4")), 0));
    const QStringList addresses{kHome, QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")};
    const auto sockets = bindSamePortOnEach(addresses, blocker.localPort());
    QCOMPARE(int(sockets.size()), addresses.size());
    QVERIFY(sockets[0]->localPort() != blocker.localPort());
    for (int i = 0; i < addresses.size(); ++i) {
        QCOMPARE(sockets[size_t(i)]->localAddress(), QHostAddress(addresses[i]));
        QCOMPARE(sockets[size_t(i)]->localPort(), sockets[0]->localPort());
    }

    // A box on those addresses tells where each datagram arrived.
    FakeBox box(addresses);
    FakeBox console;
    QVERIFY(box.start() && console.start());
    console.sendTo(peerOf(box, addresses[2]), connectTestMessage(1), 0);
    console.sendTo(peerOf(box, addresses[1]), execCommandMessage(QStringLiteral("ls"), 2), 0);
    QTRY_COMPARE(box.received().size(), 2);
    QCOMPARE(box.connectTests(addresses[2]), 1);
    QCOMPARE(box.connectTests(addresses[1]), 0);
    QCOMPARE(box.commands(addresses[1]).size(), 1);
    QCOMPARE(box.connectTests(), 1);
    QCOMPARE(box.received().first().from.port, console.port());
}

void TestFakeBox::answersTheSender_data()
{
    QTest::addColumn<bool>("fromOtherPort");
    QTest::addColumn<bool>("fixedHeader");
    QTest::newRow("listening port, header echoed") << false << false;
    QTest::newRow("another port, fixed header") << true << true;
}

void TestFakeBox::answersTheSender()
{
    QFETCH(bool, fromOtherPort);
    QFETCH(bool, fixedHeader);
    FakeBox::Options options;
    options.answering = FakeBox::Answering::Automatic;
    options.answerFromOtherPort = fromOtherPort;
    if (fixedHeader)
        options.fixedHeader = 0xA1B2C3D4u;
    FakeBox box(options);
    FakeBox console; // its port is any free one: the answer must find it by the request alone
    QVERIFY(box.start() && console.start());
    box.setResult(QStringLiteral("uname"), QStringLiteral("Linux"));

    console.sendTo(peerOf(box), connectTestMessage(7), 300000002);
    console.sendTo(peerOf(box), execCommandMessage(QStringLiteral("uname"), 41), 300000002);
    console.sendTo(peerOf(box), execCommandMessage(QStringLiteral("pwd"), 42), 300000002);
    QTRY_COMPARE(console.received().size(), 3);
    QCOMPARE(box.commandTexts(), (QStringList{QStringLiteral("uname"), QStringLiteral("pwd")}));

    const quint32 header = fixedHeader ? 0xA1B2C3D4u : 0x01020304u + 300000002u;
    for (const FakeBox::Received& answer : console.received()) {
        QCOMPARE(answer.from.address, QHostAddress(kHome));
        QCOMPARE(answer.from.port != box.port(), fromOtherPort);
        QCOMPARE(answer.header, header);
    }
    const IncomingMessage ok = parseDatagram(console.received()[0].bytes);
    const IncomingMessage uname = parseDatagram(console.received()[1].bytes);
    const IncomingMessage pwd = parseDatagram(console.received()[2].bytes);
    QCOMPARE(ok.kind, IncomingMessage::ConnectOk);
    QCOMPARE(uname.kind, IncomingMessage::ResultPiece);
    QCOMPARE(uname.result, QStringLiteral("Linux"));
    QCOMPARE(uname.cmdId, 41);
    QCOMPARE(pwd.result, QStringLiteral("ok: pwd"));
    QCOMPARE(pwd.cmdId, 42);
}

void TestFakeBox::textEndsWhereTheConsoleEndsIt()
{
    FakeBox box;
    FakeBox console;
    QVERIFY(box.start() && console.start());
    box.answerTo(peerOf(console));
    const QByteArray json = R"({"cmd_id":5,"query":"execResult","result":"x"})";
    // Zero bytes inside the frame's text, as the decoder may leave them after it.
    box.answerRaw(packDatagram(json + QByteArray("\0\0{\"y\":1}", 8), 0, 0));
    box.answerRaw(packDatagram(json, 0, 0).left(20)); // cut short: the text its bytes hold
    QByteArray corrupt = packDatagram(json, 0, 0);
    corrupt[6] = '\x7f'; // a stream whose first byte is not 0
    box.answerRaw(corrupt);
    QTRY_COMPARE(console.received().size(), 3);

    const FakeBox::Received whole = console.received()[0];
    QCOMPARE(whole.text, json);
    QCOMPARE(whole.json.value(QLatin1String("result")).toString(), QStringLiteral("x"));
    const IncomingMessage seen = parseDatagram(whole.bytes);
    QCOMPARE(seen.kind, IncomingMessage::ResultPiece);
    QCOMPARE(seen.cmdId, 5);
    QVERIFY(console.received()[1].decoded);
    QVERIFY(json.startsWith(console.received()[1].text));
    QVERIFY(!console.received()[2].decoded);
    QVERIFY(console.received()[2].text.isEmpty());
}

void TestFakeBox::burstFromAThreadInOrder()
{
#ifdef Q_OS_WIN
    QSKIP("under wine, a socket bound to another loopback address than 127.0.0.1 shares no port and sends as 127.0.0.1; the Linux build runs this case");
#endif
    FakeBox box;
    FakeBox console;
    QVERIFY(box.start() && console.start());
    console.sendTo(peerOf(box), connectTestMessage(1), 0);
    QTRY_COMPARE(box.received().size(), 1);

    constexpr int kDatagrams = 200;
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    std::atomic<int> seen{0};
    QVERIFY(box.startBurst([&](int index) -> std::optional<FakeBox::Outgoing> {
        // Paced: at most 20 ahead of what the console has read.
        while (index - seen >= 20)
            QThread::usleep(50);
        if (index == kDatagrams)
            return std::nullopt;
        return FakeBox::Outgoing{QByteArray::number(index), index % 10 == 9 ? stranger : QHostAddress()};
    }));
    QVERIFY(!box.startBurst([](int) { return std::nullopt; })); // one at a time
    QTimer count;
    connect(&count, &QTimer::timeout, this, [&] { seen = console.received().size(); });
    count.start(1);
    QTRY_COMPARE(console.received().size(), kDatagrams);
    QTRY_VERIFY(!box.burstRunning());
    QCOMPARE(box.burstSent(), kDatagrams);

    qint64 previous = 0;
    for (int i = 0; i < kDatagrams; ++i) {
        const FakeBox::Received& r = console.received()[i];
        QCOMPARE(r.bytes, QByteArray::number(i));
        QCOMPARE(r.from.address, i % 10 == 9 ? stranger : QHostAddress(kHome));
        QVERIFY(r.from.port != box.port()); // sockets of the burst's own
        QVERIFY(r.atMs >= previous);
        previous = r.atMs;
    }
}

QTEST_GUILESS_MAIN(TestFakeBox)
#include "tst_fake_box.moc"
