// A connected console under a flood of datagrams it must refuse: valid frames from another
// address, truncated frames, random bytes, frames of random stream bytes, JSON that is not an
// object, other "query" values, frames whose text is far beyond the decode cap. Between them
// the box sends numbered pieces of one command's output. The console must stay up and
// connected, add nothing for a refused datagram, keep its event loop turning and its memory
// bounded. Prints the longest event-loop stall and the memory figures.
//
// pacedFloodLosesNothing: the flood goes out in batches of 50, each closed by a piece; the next
//   batch waits until that piece is in the list, so no socket buffer overflows and every piece
//   must arrive, in order, with nothing else.
// blastKeepsTheLoopTurning: the same datagrams as fast as a thread can send them; pieces may be
//   lost in the kernel, but what arrives is intact, and the loop never stops answering.
#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/codec/ReferenceEncoder.h"
#include "tests/stress/ProcessMemory.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/util/IsolatedEndpoints.h"
#include "util/Endpoints.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

constexpr int kBadDatagrams = 100000;
constexpr int kBatch = 50;            // bad datagrams between two pieces of output
constexpr int kHugeEvery = 400;       // every 400th piece is a megabyte of output
constexpr int kBombEvery = 10000;     // a frame beyond the decode cap every 10000 bad datagrams
const QHostAddress kBoxAddress(QStringLiteral("127.0.0.1"));
const QHostAddress kStrangerAddress(QStringLiteral("127.0.0.2"));

struct Shot {
    QByteArray bytes;
    bool stranger = false;
    int piece = -1; // number of the output piece, -1 for a bad datagram
};

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray pack(const QByteArray& message)
{
    return packDatagram(message, 0, endpoints().headerBias);
}

QByteArray pieceMessage(const QString& text, qint64 cmdId)
{
    return jsonText({{"query", "execResult"}, {"result", text}, {"cmd_id", cmdId}});
}

QString pieceText(int n)
{
    if (n % kHugeEvery == kHugeEvery - 1)
        return QStringLiteral("#%1=").arg(n) + QString(1 << 20, QLatin1Char('h')) + QLatin1Char(';');
    return QStringLiteral("#%1;").arg(n);
}

// A frame whose text is a valid result piece far beyond the decode cap (a decompression bomb);
// built with a small dictionary so that making it is cheap.
QByteArray bombDatagram(qint32 cmdId)
{
    QByteArray text = R"({"query":"execResult","result":")";
    text += QByteArray(int(kMaxDecodedTextSize) + 4096, 'b');
    text += R"(","cmd_id":)" + QByteArray::number(cmdId) + '}';
    std::vector<std::uint8_t> stream;
    reference::EncoderOptions options;
    options.dictionarySize = 1u << 16;
    if (!reference::encodeRaw(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size()), &stream,
                              nullptr, options))
        return {};
    const auto frame = reference::wrapFrame(stream, {0x5D, 0x00, 0x00, 0x01, 0x00});
    return QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
}

// The datagrams of one flood, in sending order: kBadDatagrams bad ones, and after every kBatch
// of them one piece of output from the box.
QVector<Shot> makeFlood(qint32 cmdId, int* pieces)
{
    QRandomGenerator random(20240601);
    QVector<QByteArray> strangerFrames, truncated, randomStreams, notObjects, wrongQueries, lengthLies;
    const QByteArray valid = pack(pieceMessage(QStringLiteral("EVIL"), cmdId));
    strangerFrames << valid << pack(jsonText({{"query", "execResult"}, {"result", "[connectOk.]"}}));
    for (int n = 0; n < valid.size(); ++n)
        truncated << valid.left(n);
    for (const QByteArray& text : {QByteArray("[1,2,3]"), QByteArray("\"execResult\""), QByteArray("42"), QByteArray("null"),
                                   QByteArray("{"), QByteArray("{\"query\":\"execResult\""), QByteArray("")})
        notObjects << pack(text);
    for (const QJsonObject& o : {QJsonObject{{"query", "exec"}, {"result", "EVIL"}, {"cmd_id", cmdId}},
                                 QJsonObject{{"query", "ExecResult"}, {"result", "EVIL"}, {"cmd_id", cmdId}},
                                 QJsonObject{{"result", "EVIL"}, {"cmd_id", cmdId}},
                                 QJsonObject{{"query", 1}, {"result", "EVIL"}, {"cmd_id", cmdId}}})
        wrongQueries << pack(jsonText(o));
    for (int i = 0; i < 64; ++i) {
        // Frame-shaped: a plausible length field and this console's trailer around random stream bytes.
        const int length = 1 + int(random.bounded(1200));
        QByteArray frame(4, '\0');
        frame += char((length + kFrameLengthBias) & 0xFF);
        frame += char((length + kFrameLengthBias) >> 8);
        QByteArray stream(length, '\0');
        for (int b = 1; b < length; ++b)
            stream[b] = char(random.bounded(256));
        frame += stream + QByteArray("\x5D\x00\x00\x00\x01", 5);
        randomStreams << frame;
        // A length field that claims more than the datagram holds.
        QByteArray lie = valid;
        lie[4] = char(0xFF);
        lie[5] = char(0x7F - (i % 16));
        lengthLies << lie;
    }
    // Wrong-query frames with one bit flipped: the stream decodes to garbage or not at all.
    for (int i = 0; i < 64; ++i) {
        QByteArray flipped = wrongQueries.at(i % wrongQueries.size());
        const int at = 6 + int(random.bounded(flipped.size() - 11));
        flipped[at] = char(flipped.at(at) ^ (1 << random.bounded(8)));
        wrongQueries << flipped;
    }
    const QByteArray bomb = bombDatagram(cmdId);

    QVector<Shot> shots;
    shots.reserve(kBadDatagrams + kBadDatagrams / kBatch + 1);
    *pieces = 0;
    for (int i = 0; i < kBadDatagrams; ++i) {
        Shot shot;
        switch (i % 8) {
        case 0: shot = {strangerFrames.at((i / 8) % strangerFrames.size()), true}; break;
        case 1: shot = {truncated.at(int(random.bounded(truncated.size()))), false}; break;
        case 2: {
            QByteArray bytes(int(random.bounded(1400)), '\0');
            for (char& c : bytes)
                c = char(random.bounded(256));
            shot = {bytes, false};
            break;
        }
        case 3: shot = {randomStreams.at(int(random.bounded(randomStreams.size()))), false}; break;
        case 4: shot = {notObjects.at((i / 8) % notObjects.size()), false}; break;
        case 5: shot = {wrongQueries.at(int(random.bounded(wrongQueries.size()))), false}; break;
        case 6: shot = {lengthLies.at(int(random.bounded(lengthLies.size()))), false}; break;
        default: shot = {i % kBombEvery == 7 ? bomb : valid, i % kBombEvery != 7}; break;
        }
        shots << shot;
        if (i % kBatch == kBatch - 1) {
            shots << Shot{pack(pieceMessage(pieceText(*pieces), cmdId)), false, *pieces};
            ++*pieces;
        }
    }
    return shots;
}

// The number of the last piece in a result text, -1 when there is none.
int lastPiece(const QString& content)
{
    const int hash = content.lastIndexOf(QLatin1Char('#'));
    if (hash < 0)
        return -1;
    int end = hash + 1;
    while (end < content.size() && content.at(end).isDigit())
        ++end;
    return QStringView(content).mid(hash + 1, end - hash - 1).toInt();
}

// Measures the longest gap between two turns of the event loop with a 1 ms timer, and samples
// resident memory every 50 ms.
class LoopWatch : public QObject
{
public:
    LoopWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestGapNs = std::max(longestGapNs, now - lastNs);
            lastNs = now;
            if (++ticks % 50 == 0)
                peakResidentKb = std::max(peakResidentKb, ProcessMemory::now().residentKb);
        });
    }
    void start()
    {
        clock.start();
        lastNs = 0;
        timer.start();
    }
    void stop() { timer.stop(); }

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 longestGapNs = 0;
    qint64 peakResidentKb = -1;
    int ticks = 0;
};

} // namespace

class TestFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pacedFloodLosesNothing();
    void blastKeepsTheLoopTurning();

private:
    void runFlood(bool paced);
};

void TestFlood::initTestCase()
{
    QVERIFY(isolateEndpoints());
}

void TestFlood::runFlood(bool paced)
{
    endpoints().consoleUdpPort = 0;
    CListModelCmdResult model;
    QVERIFY2(model.udpLocalPort() != 0, qPrintable(model.udpBindError()));
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    rdtest::AcceptingLogin login;
    QVERIFY(login.start());
    model.connectTo(QStringLiteral("tech"), QStringLiteral("pw"), kBoxAddress.toString());
    QTRY_COMPARE_WITH_TIMEOUT(box.connectTests(), 1, 8000);
    box.answerConnectOk();
    QTRY_VERIFY(model.isConnected());
    model.sendCommand(QStringLiteral("cat /proc/flood"));
    QTRY_COMPARE(box.commands().size(), 1);
    const auto cmdId = qint32(box.commands().first().json.value(QLatin1String("id")).toDouble());

    int pieces = 0;
    const QVector<Shot> shots = makeFlood(cmdId, &pieces);
    QString expected;
    for (int n = 0; n < pieces; ++n)
        expected += pieceText(n);

    // Only a piece of output may change the model; the result row is model row 0 once it exists.
    std::atomic<int> shownPiece{-1};
    int rowsInserted = 0;
    auto content = [&model] { return model.data(model.index(0), CListModelCmdResult::ContentRole).toString(); };
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&] {
        ++rowsInserted;
        shownPiece = lastPiece(content());
    });
    connect(&model, &QAbstractItemModel::dataChanged, this, [&] { shownPiece = lastPiece(content()); });
    QSignalSpy tips(&model, &CListModelCmdResult::messageTip);

    // The box's burst, from a thread: when paced, the datagram after a piece waits until that
    // piece is in the list.
    std::atomic<int> piecesLate{0};
    const auto nextShot = [&](int index) -> std::optional<FakeBox::Outgoing> {
        const Shot* previous = index > 0 ? &shots.at(index - 1) : nullptr;
        if (paced && previous && previous->piece >= 0) {
            QElapsedTimer wait;
            wait.start();
            while (shownPiece < previous->piece && !wait.hasExpired(10000))
                QThread::usleep(20);
            if (shownPiece < previous->piece)
                ++piecesLate;
        }
        if (index == shots.size())
            return std::nullopt;
        const Shot& shot = shots.at(index);
        return FakeBox::Outgoing{shot.bytes, shot.stranger ? kStrangerAddress : QHostAddress()};
    };
    const ProcessMemory before = ProcessMemory::now();
    LoopWatch watch;
    QElapsedTimer total;
    total.start();
    watch.start();
    QVERIFY(box.startBurst(nextShot));
    QTRY_VERIFY_WITH_TIMEOUT(!box.burstRunning(), 600000);
    QVERIFY2(box.burstSent() >= 0, "the burst could not bind its sockets");
    const qint64 floodMs = total.elapsed();
    // A sentinel piece after the burst, sent again until the row shows it: a loaded console may
    // still be taking in the burst, and the system drops what does not fit in the socket's buffer.
    QTimer resend;
    connect(&resend, &QTimer::timeout, this, [&] { box.answerPiece(QStringLiteral("END"), cmdId); });
    box.answerPiece(QStringLiteral("END"), cmdId);
    resend.start(500);
    QTRY_VERIFY_WITH_TIMEOUT(content().endsWith(QLatin1String("END")), 60000);
    resend.stop();
    watch.stop();
    const ProcessMemory after = ProcessMemory::now();

    // The row without the sentinel (once or more at its end).
    QString shown = content();
    while (shown.endsWith(QLatin1String("END")))
        shown.chop(3);
    int arrived = 0;
    if (paced) {
        QCOMPARE(piecesLate.load(), 0);
        QVERIFY2(shown == expected, "the result row holds exactly the pieces, in order");
        arrived = pieces;
    } else {
        // Whatever arrived: whole pieces, in sending order, nothing else.
        int p = 0;
        int next = 0;
        while (p < shown.size() && shown.at(p) == QLatin1Char('#')) {
            int end = p + 1;
            while (end < shown.size() && shown.at(end).isDigit())
                ++end;
            const int n = QStringView(shown).mid(p + 1, end - p - 1).toInt();
            QVERIFY2(n >= next, qPrintable(QStringLiteral("piece %1 out of order").arg(n)));
            const QString text = pieceText(n);
            QVERIFY2(QStringView(shown).mid(p, text.size()) == text, qPrintable(QStringLiteral("damaged piece %1").arg(n)));
            p += text.size();
            next = n + 1;
            ++arrived;
        }
        QCOMPARE(shown.mid(p), QString());
    }
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(rowsInserted, 1);
    QVERIFY(model.isConnected());
    QVERIFY(!tips.contains(QVariantList{QStringLiteral("连接成功")}));

    const double stallMs = double(watch.longestGapNs) / 1e6;
    qInfo("%s flood: %d bad datagrams and %d pieces sent in %lld ms; %d pieces shown; longest event-loop stall "
          "%.1f ms; resident memory %lld kB before, %lld kB after, %lld kB at most during the flood%s",
          paced ? "paced" : "unpaced", kBadDatagrams, pieces, floodMs, arrived, stallMs, before.residentKb,
          after.residentKb, std::max(watch.peakResidentKb, after.residentKb),
          kAddressSanitizer ? " (AddressSanitizer build: freed memory stays in its quarantine)" : "");
    // A stall of seconds would mean the console stopped answering while datagrams kept coming.
    QVERIFY2(stallMs < 5000, "the event loop stopped answering");
    if (!kAddressSanitizer && before.residentKb > 0) {
        // The list itself holds about 2 bytes per character of output; everything else is transient.
        const qint64 listKb = qint64(shown.size()) * 2 / 1024;
        QVERIFY2(after.residentKb - before.residentKb < listKb + 64 * 1024,
                 qPrintable(QStringLiteral("memory grew by %1 kB").arg(after.residentKb - before.residentKb)));
    }
}

void TestFlood::pacedFloodLosesNothing()
{
    runFlood(true);
}

void TestFlood::blastKeepsTheLoopTurning()
{
    runFlood(false);
}

QTEST_GUILESS_MAIN(TestFlood)
#include "tst_flood.moc"
