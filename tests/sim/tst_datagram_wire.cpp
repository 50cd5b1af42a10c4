// The sandbox's datagram form: header arithmetic, packing, and the cutting of long output into
// pieces that each fit one frame.
#include "codec/FrameFormat.h"
#include "sim/DatagramWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// Checks the datagram form from the inside out: the number and bias that make up the header, one
// message packed and unpacked, then long text cut by repeated packNextPiece calls and joined
// again. Nothing here opens a socket or starts the sandbox, and the rows share no state.
class TestDatagramWire : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void packRoundTrip();
    void pieces_data();
    void pieces();
};

void TestDatagramWire::header_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<quint32>("bias");
    QTest::addColumn<quint32>("header");
    QTest::newRow("direct route carries the bias alone") << 0 << 0x5A3C0000u << 0x5A3C0000u;
    QTest::newRow("MAC box") << 600066051 << 0x5A3C0000u << 600066051u + 0x5A3C0000u;
    // 0x7FFFFFFF + 0xF0000000 is 0x16FFFFFFF; dropping the carry leaves 0x6FFFFFFF. Subtracting
    // the bias must wrap back the same way.
    QTest::newRow("wraps modulo 2^32") << 2147483647 << 0xF0000000u << 0x6FFFFFFFu;
    QTest::newRow("negative number") << -1 << 0x5A3C0000u << 0x5A3BFFFFu;
}

void TestDatagramWire::header()
{
    QFETCH(qint32, number);
    QFETCH(quint32, bias);
    QFETCH(quint32, header);
    QCOMPARE(wire::headerFor(number, bias), header);
    QCOMPARE(wire::numberFromHeader(header, bias), number);
    const QByteArray datagram = wire::pack("{}", header);
    QCOMPARE(quint8(datagram.at(0)), quint8(header & 0xFF)); // little-endian
    QCOMPARE(wire::readHeader(datagram), header);
}

void TestDatagramWire::packRoundTrip()
{
    const QByteArray text = wire::resultMessage(QStringLiteral("ä\tb\n\"c\""), -7);
    // Compared as parsed objects, so key order and spacing do not matter here; the connectOk
    // message below is compared byte for byte.
    QCOMPARE(QJsonDocument::fromJson(text).object(),
        QJsonObject({{"query", "execResult"}, {"result", "ä\tb\n\"c\""}, {"cmd_id", -7}}));
    const QByteArray datagram = wire::pack(text, 1);
    QCOMPARE(wire::unpack(datagram), text);
    // The two bytes after the four-byte header hold the stream length plus a fixed bias,
    // little-endian.
    QCOMPARE(qFromLittleEndian<quint16>(datagram.constData() + 4), quint16(wire::streamBytes(datagram) + kFrameLengthBias));
    QCOMPARE(wire::connectOkMessage(), QByteArray(R"({"query":"execResult","result":"[connectOk.]"})"));
    // Three bytes cannot even hold the header. The explicit size is needed because the literal
    // consists of NULs.
    QVERIFY(wire::unpack(QByteArray("\x00\x00\x00", 3)).isEmpty());
}

void TestDatagramWire::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<bool>("wholeLines");

    QString lines;
    for (int i = 0; i < 4000; ++i)
        lines += QStringLiteral("[%1] line of a long listing\n").arg(i, 6);
    // Each line takes 32 bytes, 128000 in all, so a limit of 32768 needs at least four pieces.
    QTest::newRow("lines") << lines << 32768 << true;

    // The fixed seed gives the same text on every run.
    QRandomGenerator random(7);
    QString cjk; // incompressible and three bytes per character: pieces must be halved to fit
    for (int i = 0; i < 60000; ++i)
        cjk += QChar(0x4E00 + int(random.bounded(20000)));
    // The text is 180000 bytes, below the 1048576 asked for, so only the frame limit forces a cut.
    QTest::newRow("incompressible, one huge piece asked") << cjk << (1 << 20) << false;

    QString controls; // each becomes \u00XX in JSON, six bytes
    for (int i = 0; i < 40000; ++i)
        controls += QChar(1 + int(random.bounded(30)));
    QTest::newRow("control characters") << controls << (1 << 20) << false;
    QTest::newRow("one short line") << QStringLiteral("ok") << 32768 << true;
}

void TestDatagramWire::pieces()
{
    QFETCH(QString, text);
    QFETCH(int, pieceBytes);
    QFETCH(bool, wholeLines);
    QByteArray remaining = text.toUtf8();
    QString joined;
    int count = 0;
    while (!remaining.isEmpty()) {
        // Takes the piece off the front of remaining, which drives the loop.
        const QByteArray datagram = wire::packNextPiece(&remaining, 9, 0x5A3C0000u, pieceBytes);
        QVERIFY(!datagram.isEmpty());
        QVERIFY(wire::streamBytes(datagram) <= int(kMaxFrameStreamLength));
        QVERIFY(datagram.size() <= wire::kMaxDatagramBytes);
        const QJsonObject message = QJsonDocument::fromJson(wire::unpack(datagram)).object();
        QCOMPARE(message.value(QStringLiteral("cmd_id")).toInt(), 9);
        const QString piece = message.value(QStringLiteral("result")).toString();
        QVERIFY(!piece.isEmpty());
        QVERIFY(!piece.contains(QChar(QChar::ReplacementCharacter))); // no character cut in two
        // The last piece is exempt, since the text may end without a line break, as "ok" does.
        if (wholeLines && !remaining.isEmpty())
            QVERIFY(piece.endsWith(QLatin1Char('\n')));
        joined += piece;
        // Ends the test if remaining never empties.
        QVERIFY(++count < 1000);
    }
    // Shows that no piece was lost, repeated or out of order.
    QCOMPARE(joined, text);
}

QTEST_GUILESS_MAIN(TestDatagramWire)
#include "tst_datagram_wire.moc"
