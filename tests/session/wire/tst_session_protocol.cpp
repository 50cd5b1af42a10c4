/*
 * Pins the wire format from both ends: the messages built for sending are compared byte for byte,
 * and datagrams packed with the codec are handed to parseDatagram to see what it makes of them.
 * The _data slots fill tables, and Qt Test runs the slot of the same name once for each row. The
 * slots share no state, so they can run in any order or singly. The last slot compares little and
 * feeds in many broken inputs instead.
 */
#include "codec/FrameCodec.h"
#include "session/wire/SessionProtocol.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// The messages of the datagram session: their exact text, the header and
// the reading of what comes back (never trusting it).
class TestSessionProtocol : public QObject
{
    Q_OBJECT
private slots:
    void connectTestText();
    void commandText();
    void headerNumber_data();
    void headerNumber();
    void headerIsNumberPlusBiasLittleEndian_data();
    void headerIsNumberPlusBiasLittleEndian();
    void incoming_data();
    void incoming();
    void commandId_data();
    void commandId();
    void damagedDatagramsAreDropped();
};

// Number 0 makes the header equal to the bias. parseDatagram gets neither number nor bias, so the
// rows built here are judged by their text.
static QByteArray frameOf(const QByteArray& text)
{
    return packDatagram(text, 0, 0x5A3C0000u);
}

void TestSessionProtocol::connectTestText()
{
    QCOMPARE(connectTestMessage(0), QByteArray(R"({"query":"exec","cmd":"connectTest","id":0})"));
    // The largest 32-bit value must be written unsigned. Passed through a signed int it would come
    // out as -1.
    QCOMPARE(connectTestMessage(4294967295u), QByteArray(R"({"query":"exec","cmd":"connectTest","id":4294967295})"));
}

void TestSessionProtocol::commandText()
{
    // Unlike the connect test, this text is indented by four blanks, has its keys in alphabetical
    // order and ends with a line break. All of that is part of the comparison.
    QCOMPARE(execCommandMessage(QStringLiteral("ls -l"), 123),
             QByteArray("{\n    \"cmd\": \"ls -l\",\n    \"id\": 123,\n    \"query\": \"exec\"\n}\n"));
    // The Chinese character stays as its three UTF-8 bytes, while quote, backslash and tab are
    // escaped. The id is signed here.
    QCOMPARE(execCommandMessage(QStringLiteral("echo \"中\"\\\t"), -5),
             QByteArray("{\n    \"cmd\": \"echo \\\"\xe4\xb8\xad\\\"\\\\\\t\",\n    \"id\": -5,\n    \"query\": \"exec\"\n}\n"));
}

void TestSessionProtocol::headerNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("nine digits") << "836777215" << 836777215;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // One more than the largest int gives 0; it is neither clamped nor wrapped to a negative
    // number.
    QTest::newRow("beyond 32 bits") << "2147483648" << 0;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSessionProtocol::headerNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(headerNumberOf(text), number);
}

void TestSessionProtocol::headerIsNumberPlusBiasLittleEndian_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<uint>("bias");
    QTest::addColumn<uint>("header");
    QTest::newRow("direct: bias alone") << 0 << 0x5A3C0000u << 0x5A3C0000u;
    // The sum is 2350658815, which is too large for a signed int but fits 32 unsigned bits.
    QTest::newRow("device number") << 836777215 << 0x5A3C0000u << 0x5A3C0000u + 836777215u;
    QTest::newRow("wraps modulo 2^32") << -1 << 0u << 0xFFFFFFFFu;
    // 0x7FFFFFFF + 0xF0000000 is 0x16FFFFFFF; the carry is lost and 0x6FFFFFFF remains.
    QTest::newRow("sum wraps") << 2147483647 << 0xF0000000u << 0x7FFFFFFFu + 0xF0000000u;
}

void TestSessionProtocol::headerIsNumberPlusBiasLittleEndian()
{
    QFETCH(int, number);
    QFETCH(uint, bias);
    QFETCH(uint, header);
    const QByteArray message = connectTestMessage(42);
    const QByteArray datagram = packDatagram(message, number, bias);
    // Must come before the header is read, since that takes four bytes from the start of the
    // buffer.
    QVERIFY2(datagram.size() > 4, "the codec packs the message");
    QCOMPARE(qFromLittleEndian<quint32>(datagram.constData()), header);
    // The rest is the frame of the message, which decodes to the text and its zero byte.
    const std::vector<std::uint8_t> decoded =
        decompressFrame(reinterpret_cast<const std::uint8_t*>(datagram.constData()), datagram.size(), 4);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(decoded.data()), int(decoded.size())), message + '\0');
}

void TestSessionProtocol::incoming_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("cmdId");
    const int drop = IncomingMessage::Dropped;
    const int ok = IncomingMessage::ConnectOk;
    const int piece = IncomingMessage::ResultPiece;
    QTest::newRow("connect ok") << frameOf(R"({"query":"execResult","result":"[connectOk.]"})") << ok << "[connectOk.]" << 0;
    // In the raw string \n is a JSON escape of two characters; in the expected result it is a real
    // line break.
    QTest::newRow("piece") << frameOf(R"({"query":"execResult","result":"a\nb","cmd_id":-7})") << piece << "a\nb" << -7;
    QTest::newRow("piece without id") << frameOf(R"({"query":"execResult","result":"x"})") << piece << "x" << 0;
    QTest::newRow("id as text") << frameOf(R"({"query":"execResult","result":"x","cmd_id":"5"})") << piece << "x" << 0;
    // The success text must match exactly. One trailing blank turns it into ordinary output.
    QTest::newRow("connect ok with blank") << frameOf(R"({"query":"execResult","result":"[connectOk.] "})") << piece
                                           << "[connectOk.] " << 0;
    QTest::newRow("repeated keys, nested values") // last value wins; nothing of the first is kept
        << frameOf(R"({"query":"execResult","result":["x"],"cmd_id":3,"query":"execResult","result":"evil","x":{"y":[]}})")
        << piece << "evil" << 3;
    QTest::newRow("other query") << frameOf(R"({"query":"exec","result":"x"})") << drop << "" << 0;
    QTest::newRow("array") << frameOf(R"([{"query":"execResult"}])") << drop << "" << 0;
    QTest::newRow("not json") << frameOf("execResult") << drop << "" << 0;
    QTest::newRow("text ends at zero byte")
        << frameOf(QByteArray(R"({"query":"execResult","result":"[connectOk.]"})") + '\0' + "junk") << ok << "[connectOk.]" << 0;
    QTest::newRow("empty text") << frameOf(QByteArray()) << drop << "" << 0;
    QTest::newRow("header only") << QByteArray(4, '\0') << drop << "" << 0;
    QTest::newRow("nothing") << QByteArray() << drop << "" << 0;
    // The explicit length of 10 keeps the bytes from the zero onwards, where a plain C string
    // would end.
    QTest::newRow("garbage") << QByteArray("\x01\x02\x03\x04\xff\xfe\xfd\xfc\x00\x01", 10) << drop << "" << 0;
}

void TestSessionProtocol::incoming()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    QFETCH(QString, result);
    QFETCH(int, cmdId);
    const IncomingMessage message = parseDatagram(datagram);
    QCOMPARE(int(message.kind), kind);
    if (kind != IncomingMessage::Dropped) {
        QCOMPARE(message.result, result);
        QCOMPARE(message.cmdId, cmdId);
    }
}

void TestSessionProtocol::commandId_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("id");
    QTest::newRow("small") << 5.0 << 5;
    QTest::newRow("negative") << -5.0 << -5;
    QTest::newRow("largest signed") << 2147483647.0 << 2147483647;
    // JSON numbers arrive as doubles. An id of -1 echoed as unsigned is folded back to the same 32
    // bits.
    QTest::newRow("echoed unsigned") << 4294967295.0 << -1;
    QTest::newRow("2^31") << 2147483648.0 << int(0x80000000u);
    QTest::newRow("fraction") << 1.5 << 0;
    // Converting a double outside the range of int is undefined in C++, so this row and the next
    // two need a range check before the cast.
    QTest::newRow("huge") << 1e300 << 0;
    QTest::newRow("infinite") << qInf() << 0;
    QTest::newRow("nan") << qQNaN() << 0;
}

void TestSessionProtocol::commandId()
{
    QFETCH(double, value);
    QFETCH(int, id);
    QCOMPARE(commandIdFromJson(value), id);
}

void TestSessionProtocol::damagedDatagramsAreDropped()
{
    // Every truncation of a valid datagram, and random bytes, are read without harm.
    const QByteArray valid = frameOf(R"({"query":"execResult","result":"piece of output","cmd_id":12})");
    QVERIFY(valid.size() > 4);
    for (int n = 0; n < valid.size(); ++n)
        (void)parseDatagram(valid.left(n));
    QCOMPARE(int(parseDatagram(valid).kind), int(IncomingMessage::ResultPiece));
    // The fixed seed makes a failing run repeatable.
    QRandomGenerator random(1234);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(int(random.bounded(1, 200)), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(256));
        // Odd rounds start with the first half of a valid datagram, so the damage lies deeper in
        // the frame. A buffer shorter than that half is replaced entirely and grows to its length.
        if (i % 2)
            bytes.replace(0, qMin(bytes.size(), valid.size() / 2), valid.left(valid.size() / 2));
        (void)parseDatagram(bytes);
    }
}

QTEST_APPLESS_MAIN(TestSessionProtocol)
#include "tst_session_protocol.moc"
