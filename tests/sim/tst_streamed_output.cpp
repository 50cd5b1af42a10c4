/*
 * Checks that a numbered text can be produced from any offset, verified as it arrives and sent out
 * in timed pieces. streamed::textAt is the reference for the other parts: its output feeds
 * streamed::Check and is compared with what StreamSender hands to its callback. Check carries its
 * position from one piece to the next, so pieces must be given to it in order of arrival.
 * StreamSender needs a running event loop to get past its first piece.
 */
#include "sim/StreamedOutput.h"
#include "sim/StreamSender.h"

#include <QElapsedTimer>
#include <QtTest>

// The output of the box command "stream": its numbered lines, the receiver's check, and the
// paced sender that cuts it into pieces.
class TestStreamedOutput : public QObject
{
    Q_OBJECT
private slots:
    void linesAreNumberedAndOfOneLength();
    void anyStretchIsTheSameText_data();
    void anyStretchIsTheSameText();
    void checkFindsTheFirstFault_data();
    void checkFindsTheFirstFault();
    void senderCutsExactPiecesAtTheRate_data();
    void senderCutsExactPiecesAtTheRate();
};

void TestStreamedOutput::linesAreNumberedAndOfOneLength()
{
    const QByteArray text = streamed::textAt(0, 3 * streamed::kLineBytes);
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last break
    for (int n = 0; n < 3; ++n) {
        // The length is one less than kLineBytes because split drops the line break, which counts
        // as part of the line.
        QCOMPARE(lines.at(n).size(), streamed::kLineBytes - 1);
        QVERIFY2(lines.at(n).startsWith(QByteArray::number(n).rightJustified(8, '0') + ' '), lines.at(n).constData());
    }
    // The last number that fits eight digits. The LL suffix keeps the offset in 64 bits, as the
    // product is too large for an int.
    QVERIFY(streamed::textAt(99999999LL * streamed::kLineBytes, 9) == "99999999 ");
    QVERIFY(streamed::textAt(-1, 10).isEmpty());
    QVERIFY(streamed::textAt(0, 0).isEmpty());
}

void TestStreamedOutput::anyStretchIsTheSameText_data()
{
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("whole lines") << 1024;
    QTest::newRow("cut inside lines") << 1000;
    QTest::newRow("shorter than a line") << 7;
    QTest::newRow("one piece") << 100000;
}

void TestStreamedOutput::anyStretchIsTheSameText()
{
    QFETCH(int, pieceBytes);
    // With lines of 64 bytes, the length that fits the rows in this file, 50000 bytes are 781 full
    // lines and 16 bytes of the next.
    const int total = 50000; // not a whole number of lines
    const QByteArray whole = streamed::textAt(0, total);
    QCOMPARE(whole.size(), total);
    QByteArray joined;
    streamed::Check check;
    for (qint64 at = 0; at < total; at += pieceBytes) {
        // The last piece is trimmed to the total: pieces of 1024 bytes end with one of 848.
        const QByteArray piece = streamed::textAt(at, int(qMin<qint64>(pieceBytes, total - at)));
        joined += piece;
        QVERIFY2(check.take(piece), qPrintable(check.error()));
    }
    QVERIFY(joined == whole);
    QCOMPARE(check.bytes(), qint64(total));
    // The integer division leaves out the unfinished last line, so lines() counts a line only once
    // it is complete.
    QCOMPARE(check.lines(), qint64(total / streamed::kLineBytes));
}

void TestStreamedOutput::checkFindsTheFirstFault_data()
{
    QTest::addColumn<QList<int>>("order");    // pieces of 100 bytes, by number, as they arrive
    QTest::addColumn<int>("failsAtPiece");    // index into order; -1: all fine
    QTest::addColumn<QString>("errorPattern");
    QTest::newRow("in order") << QList<int>{0, 1, 2, 3} << -1 << "";
    QTest::newRow("one lost") << QList<int>{0, 1, 3, 4} << 2 << "byte 200 \\(line 3\\) differs: .*";
    QTest::newRow("one twice") << QList<int>{0, 1, 1, 2} << 2 << "byte 200 \\(line 3\\) differs: .*";
    QTest::newRow("swapped") << QList<int>{0, 2, 1, 3} << 1 << "byte 100 \\(line 1\\) differs: .*";
    QTest::newRow("first lost") << QList<int>{1} << 0 << "byte 0 \\(line 0\\) differs: expected \"00000000 .*";
}

void TestStreamedOutput::checkFindsTheFirstFault()
{
    QFETCH(QList<int>, order);
    QFETCH(int, failsAtPiece);
    QFETCH(QString, errorPattern);
    streamed::Check check;
    for (int i = 0; i < order.size(); ++i) {
        const bool taken = check.take(streamed::textAt(order.at(i) * 100, 100));
        QCOMPARE(taken, failsAtPiece < 0 || i < failsAtPiece);
    }
    QCOMPARE(check.ok(), failsAtPiece < 0);
    // The anchored pattern has to match the whole message, so the empty pattern of the good row
    // demands an empty error.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(errorPattern)).match(check.error()).hasMatch(),
             qPrintable(check.error()));
    if (failsAtPiece >= 0)
        QCOMPARE(check.bytes(), qint64(failsAtPiece) * 100); // stops counting at the fault
}

void TestStreamedOutput::senderCutsExactPiecesAtTheRate_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("1 KB pieces, 64 KB at 640 KB/s") << qint64(65536) << qint64(655360) << 1024;
    QTest::newRow("30 KB pieces, last one short") << qint64(100000) << qint64(1000000) << 30720;
    QTest::newRow("one piece") << qint64(100) << qint64(1024) << 1024;
}

void TestStreamedOutput::senderCutsExactPiecesAtTheRate()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, rate);
    QFETCH(int, pieceBytes);
    StreamSender sender;
    QList<QByteArray> pieces;
    QElapsedTimer clock;
    clock.start();
    qint64 lastAtNs = 0;
    sender.start(StreamRequest{bytes, rate, pieceBytes}, [&](const QByteArray& piece) {
        pieces << piece;
        lastAtNs = clock.nsecsElapsed();
    });
    // Runs the event loop until the sender has finished, which lets its timed pieces go out.
    QTRY_VERIFY(!sender.isRunning());
    // Division rounded up: 100000 bytes in pieces of 30720 make 4, the last holding 7840.
    const int count = int((bytes + pieceBytes - 1) / pieceBytes);
    QCOMPARE(pieces.size(), count);
    for (int i = 0; i + 1 < count; ++i)
        QCOMPARE(pieces.at(i).size(), pieceBytes);
    QCOMPARE(pieces.join(), streamed::textAt(0, int(bytes)));
    // Never ahead of the rate: the last piece leaves (count - 1) pieces' time after the first.
    const double earliestNs = double(count - 1) * pieceBytes * 1e9 / double(rate);
    // For 64 pieces of 1024 bytes at 655360 bytes a second the bound is 63 * 1024 / 655360 s,
    // about 98.4 ms. The clock starts before the sender, so a delay before the first piece only
    // adds to the measured time.
    QVERIFY2(double(lastAtNs) >= earliestNs, qPrintable(QStringLiteral("%1 ns").arg(lastAtNs)));

    // Stopped, it sends nothing more; a new start begins the text again.
    pieces.clear();
    sender.start(StreamRequest{bytes, rate, pieceBytes}, [&](const QByteArray& piece) { pieces << piece; });
    // No event loop has run since start, so the callback must have been called from within start
    // itself.
    QCOMPARE(pieces.size(), 1); // the first piece leaves at once
    sender.stop();
    QVERIFY(!sender.isRunning());
    // In the one-piece row the request is shorter than a piece, so the first piece holds only its
    // 100 bytes.
    QCOMPARE(pieces.first(), streamed::textAt(0, int(qMin<qint64>(pieceBytes, bytes))));
}

QTEST_GUILESS_MAIN(TestStreamedOutput)
#include "tst_streamed_output.moc"
