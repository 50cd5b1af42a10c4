// The frames a command-line run and the console lending it its port exchange: each kind comes
// back as it went, whole frames only, in order; anything that is no frame of the link is refused
// without taking a byte.
#include "session/wire/HubLinkFrames.h"

#include <QtEndian>
#include <QtTest>

using hublink::Frame;
using hublink::Kind;

// Needed to carry whole frames through a QTest data column and QFETCH.
Q_DECLARE_METATYPE(Frame)

namespace {
// Compares the fields without regard to kind, so a field that a kind does not carry must come back
// with its default value. This catches both a lost field and one filled by mistake.
bool same(const Frame& a, const Frame& b)
{
    return a.kind == b.kind && a.version == b.version && a.key == b.key && a.direct == b.direct && a.relay == b.relay
        && a.address == b.address && a.port == b.port && a.datagram == b.datagram && a.firstId == b.firstId
        && a.count == b.count && a.id == b.id && a.text == b.text;
}

Frame frame(Kind kind)
{
    Frame f;
    f.kind = kind;
    return f;
}

// Builds a raw frame around any body, even one encode() would not produce. The length is four
// bytes, big-endian, and does not count itself: a body of 5 bytes starts with 00 00 00 05.
QByteArray withLength(const QByteArray& body)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(body.size()), reinterpret_cast<uchar*>(length.data()));
    return length + body;
}
} // namespace

class TestHubLinkFrames : public QObject
{
    Q_OBJECT
private slots:
    void eachKindComesBackAsItWent_data();
    void eachKindComesBackAsItWent();
    void wholeFramesOnlyInOrder();
    void whatIsNoFrameIsRefused_data();
    void whatIsNoFrameIsRefused();
};

void TestHubLinkFrames::eachKindComesBackAsItWent_data()
{
    QTest::addColumn<Frame>("sent");
    Frame hello = frame(Kind::Hello);
    hello.version = hublink::kVersion;
    QTest::newRow("hello") << hello;
    Frame welcome = frame(Kind::Welcome);
    welcome.version = hublink::kVersion;
    welcome.port = 19248;
    QTest::newRow("welcome") << welcome;
    for (Kind k : {Kind::Attach, Kind::Detach, Kind::CancelRelayTest, Kind::ConnectOk, Kind::RelayTestSent}) {
        Frame keyed = frame(k);
        // All 32 bits are set, so a key that is narrowed on the way would not compare equal.
        keyed.key = 0xFFFFFFFFu;
        QTest::newRow(qPrintable(QStringLiteral("key only %1").arg(int(k)))) << keyed;
    }
    Frame send = frame(Kind::Send);
    send.key = 7;
    send.direct = QStringList{"127.0.0.3"};
    send.relay = QStringList{"127.0.0.1", "::1"};
    // The largest signed 32-bit value, the upper edge for an id.
    send.id = 2147483647;
    send.address = QStringLiteral("127.0.0.3");
    send.port = 19247;
    // The length is given because the data starts with a NUL, at which a plain C string would end.
    // Three binary bytes and 13 characters of JSON make 16.
    send.datagram = QByteArray("\x00\x01\xFF{\"cmd\":\"pwd\"}", 16);
    QTest::newRow("send, binary datagram") << send;
    Frame test = frame(Kind::QueueRelayTest);
    test.key = 8;
    test.relay = QStringList{"127.0.0.1"};
    test.address = QStringLiteral("127.0.0.1");
    test.datagram = QByteArray(65507, 'x'); // the largest UDP datagram
    QTest::newRow("relay test, largest datagram") << test;
    Frame block = frame(Kind::IdBlock);
    block.key = 9;
    block.firstId = 123456;
    // One more than 16 bits can hold, so a count stored in two bytes would come back as 0.
    block.count = 65536;
    QTest::newRow("id block") << block;
    Frame piece = frame(Kind::Piece);
    piece.key = 9;
    piece.id = 0; // a box that sends no id
    // The NUL in the middle shows that text is carried by its length and not ended by a
    // terminator.
    piece.text = QStringLiteral("歌曲 a & b\n") + QChar(0) + QStringLiteral("end");
    QTest::newRow("piece, Chinese and a NUL") << piece;
}

void TestHubLinkFrames::eachKindComesBackAsItWent()
{
    QFETCH(Frame, sent);
    QByteArray buffer = hublink::encode(sent);
    // Starts as true, so the check below also proves that takeFrame clears the flag on success.
    bool broken = true;
    const std::optional<Frame> got = hublink::takeFrame(buffer, &broken);
    QVERIFY(!broken);
    QVERIFY(got.has_value());
    QVERIFY(same(*got, sent));
    QVERIFY(buffer.isEmpty());
}

void TestHubLinkFrames::wholeFramesOnlyInOrder()
{
    Frame first = frame(Kind::Piece);
    first.key = 1;
    first.id = 10;
    first.text = QStringLiteral("one");
    Frame second = frame(Kind::ConnectOk);
    second.key = 2;
    const QByteArray stream = hublink::encode(first) + hublink::encode(second);
    // Byte by byte, as a local socket may deliver them: nothing before a frame is whole.
    QByteArray buffer;
    QVector<Frame> got;
    for (char byte : stream) {
        buffer += byte;
        bool broken = false;
        // Takes frames until none is complete. An empty answer with broken still false means that
        // more bytes are needed, which is the normal state between frames.
        while (std::optional<Frame> f = hublink::takeFrame(buffer, &broken))
            got << *f;
        QVERIFY(!broken);
    }
    QCOMPARE(got.size(), 2);
    QVERIFY(same(got.at(0), first));
    QVERIFY(same(got.at(1), second));
    QVERIFY(buffer.isEmpty());
}

void TestHubLinkFrames::whatIsNoFrameIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray tooLong(4, '\0');
    // Only the length is present, one above the limit. It must be refused at once instead of
    // waiting for a body of that size.
    qToBigEndian(hublink::kMaxFrameBytes + 1, reinterpret_cast<uchar*>(tooLong.data()));
    QTest::newRow("empty frame") << withLength(QByteArray());
    QTest::newRow("longer than any frame") << tooLong;
    // The body has a kind byte and four more bytes like a key-only frame, so the kind is the only
    // thing wrong with it.
    QTest::newRow("unknown kind") << withLength(QByteArray("\x07\x00\x00\x00\x01", 5));
    // The old length is cut off and withLength counts again, so the length is right and only the
    // extra byte behind the fields is wrong.
    QByteArray trailing = hublink::encode(frame(Kind::Attach)).mid(4) + 'x';
    QTest::newRow("a byte after the fields") << withLength(trailing);
    QTest::newRow("fields cut short") << withLength(QByteArray("\x68\x00\x00", 3)); // a piece without its id and text
    // The last four bytes announce 0x00100000 bytes of text, that is 1048576, but the frame ends
    // there. The announced size must be checked against what is left.
    QTest::newRow("text longer than the frame") << withLength(QByteArray("\x68\x00\x00\x00\x01\x00\x00\x00\x02\x00\x10\x00\x00", 13));
}

void TestHubLinkFrames::whatIsNoFrameIsRefused()
{
    QFETCH(QByteArray, bytes);
    QByteArray buffer = bytes;
    // Starts as false, so takeFrame itself has to report the refusal. Without the flag, a refused
    // frame would look like an incomplete one.
    bool broken = false;
    QVERIFY(!hublink::takeFrame(buffer, &broken).has_value());
    QVERIFY(broken);
    QCOMPARE(buffer, bytes); // nothing taken: the link is closed as it stands
}

// Frames are plain bytes, so no GUI application is needed and the test also runs without a
// display.
QTEST_GUILESS_MAIN(TestHubLinkFrames)
#include "tst_hub_link_frames.moc"
