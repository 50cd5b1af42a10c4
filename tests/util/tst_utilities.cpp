/*
 * Tests the small helpers: text comparison without case, the box's web port, tick rounding, the
 * elapsed clock and the flat JSON reader. Qt Test runs the private slots in turn; a slot with a
 * matching _data function runs once per row and fetches its columns by name. The slots share no
 * fixture, but elapsedMs() keeps a process-wide origin, and its test expects to be the first
 * caller.
 */
#include "util/CompareNoCase.h"
#include "util/ElapsedClock.h"
#include "util/FlatJson.h"
#include "util/Ports.h"

#include <QJsonDocument>
#include <QtTest>

class TestUtilities : public QObject
{
    Q_OBJECT
private slots:
    void compareNoCaseN_data();
    void compareNoCaseN();
    void compareNoCaseNStopsAtTheEndOfEitherText();
    void stbHttpPortIsTheBoxWebPort();
    void roundingOfTicks_data();
    void roundingOfTicks();
    void elapsedMsIsMonotonicFromZero();
    void flatJsonObject_data();
    void flatJsonObject();
};

void TestUtilities::compareNoCaseN_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("prefix over 8") << QByteArray("ab:cd:ef:12") << QByteArray("AB:CD:EF") << 8 << 0;
    // The ninth byte decides: ':' (0x3A) against the terminating NUL gives 1.
    QTest::newRow("colon against end") << QByteArray("ab:cd:ef:12") << QByteArray("AB:CD:EF") << 9 << 1;
    QTest::newRow("g above f") << QByteArray("ab:cd:eg") << QByteArray("AB:CD:EF") << 8 << 1;
    QTest::newRow("swapped") << QByteArray("AB:CD:EF") << QByteArray("ab:cd:eg") << 8 << -1;
    QTest::newRow("n zero, different") << QByteArray("abc") << QByteArray("xyz") << 0 << 0;
    QTest::newRow("common end before n") << QByteArray("abc") << QByteArray("ABC") << 50 << 0;
    // Non-ASCII letters are not folded: UTF-8 of a-umlaut and A-umlaut differ.
    QTest::newRow("latin letter not folded") << QByteArray("\xc3\xa4") << QByteArray("\xc3\x84") << 2 << 1;
    // Bytes of 0x80 and above compare as negative numbers, below every ASCII byte.
    QTest::newRow("high byte is negative") << QByteArray("\x80") << QByteArray("A") << 1 << -1;
    // '[' (0x5B) and '{' (0x7B) differ only by 0x20, so folding outside a-z would make them equal.
    QTest::newRow("brackets not folded") << QByteArray("[") << QByteArray("{") << 1 << -1;
}

void TestUtilities::compareNoCaseN()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, n);
    QFETCH(int, expected);
    // The leading :: is needed because the slot's own name hides the free function.
    QCOMPARE(::compareNoCaseN(a.constData(), b.constData(), n), expected);
}

void TestUtilities::compareNoCaseNStopsAtTheEndOfEitherText()
{
    // A text that ends early must not be read beyond its NUL, whatever n says.
    const char shortText[] = {'A', 'B', '\0'};
    QCOMPARE(::compareNoCaseN(shortText, "ab", 1000), 0);
    // At index 2 the NUL meets 'C', and 0 sorts below it.
    QCOMPARE(::compareNoCaseN(shortText, "abc", 1000), -1);
}

void TestUtilities::stbHttpPortIsTheBoxWebPort()
{
    // Endpoints takes its default boxWebPort from this function, so a new number moves that
    // default too.
    QCOMPARE(stbHttpPort(), 12080);
}

void TestUtilities::roundingOfTicks_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("frequency");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("zero") << qint64(0) << qint64(1000000000) << qint64(0);
    // 499999 * 1000 plus half the frequency is 999999000, one step short of a full millisecond.
    QTest::newRow("just under half") << qint64(499999) << qint64(1000000000) << qint64(0);
    QTest::newRow("half rounds up") << qint64(500000) << qint64(1000000000) << qint64(1);
    // One whole second, then (2345678 * 1000 + 5000000) / 10000000 = 235.
    QTest::newRow("10 MHz counter") << qint64(12345678) << qint64(10000000) << qint64(1235);
    QTest::newRow("3 MHz counter") << qint64(3001499) << qint64(3000000) << qint64(1000);
    // 200 days of a nanosecond counter: the plain product would overflow 64 bits.
    QTest::newRow("long uptime") << qint64(17280000000000000) << qint64(1000000000) << qint64(17280000000);
}

void TestUtilities::roundingOfTicks()
{
    QFETCH(qint64, ticks);
    QFETCH(qint64, frequency);
    QFETCH(qint64, expected);
    QCOMPARE(ticksToRoundedMs(ticks, frequency), expected);
}

void TestUtilities::elapsedMsIsMonotonicFromZero()
{
    // The first call sets the origin, so it reads close to 0; an earlier caller in this process
    // could push it past the bound.
    const qint64 first = elapsedMs();
    QVERIFY(first >= 0 && first < 1000);
    QTest::qSleep(30);
    const qint64 second = elapsedMs();
    // The lower bound sits 5 ms under the sleep to leave room for rounding and timer slack.
    QVERIFY2(second - first >= 25 && second - first < 1000, qPrintable(QString::number(second - first)));
}

void TestUtilities::flatJsonObject_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("members"); // compact JSON of the object read; {} for none
    // QJsonObject keeps its keys sorted, so cmd_id comes first in the expected text.
    QTest::newRow("flat") << QByteArray(R"({"query":"execResult","result":"ok","cmd_id":7})")
                          << QByteArray(R"({"cmd_id":7,"query":"execResult","result":"ok"})");
    QTest::newRow("nested values read as null") << QByteArray(R"({"a":[1,{"b":[2]}],"c":{"d":1},"e":"x"})")
                                                << QByteArray(R"({"a":null,"c":null,"e":"x"})");
    // Qt's parser leaks the earlier array of a repeated key; the last value still wins.
    QTest::newRow("repeated keys") << QByteArray(R"({"r":["x"],"q":1,"r":"e","q":2})") << QByteArray(R"({"q":2,"r":"e"})");
    // The scanner skips the escaped quote, so the brackets after it still count as string text.
    QTest::newRow("brackets inside strings") << QByteArray(R"({"a":"[{\"}","b":"]"})") << QByteArray(R"({"a":"[{\"}","b":"]"})");
    // The two backslashes are taken as one pair, so the next quote closes the string and [1] is
    // seen as a container.
    QTest::newRow("escaped backslash ends the string") << QByteArray(R"({"a":"x\\","b":[1]})")
                                                       << QByteArray(R"({"a":"x\\","b":null})");
    // The inner object becomes null, leaving the array [null], which has no top-level object to
    // return.
    QTest::newRow("not an object") << QByteArray(R"([{"a":1}])") << QByteArray("{}");
    QTest::newRow("not json") << QByteArray("result: ok") << QByteArray("{}");
    QTest::newRow("empty") << QByteArray() << QByteArray("{}");
    // '}' arrives while ']' is awaited, so the scan fails before Qt's parser runs.
    QTest::newRow("mismatched brackets") << QByteArray(R"({"a":[1},"b":1})") << QByteArray("{}");
    QTest::newRow("unclosed container") << QByteArray(R"({"a":[1,"b":1})") << QByteArray("{}");
    QTest::newRow("unclosed string") << QByteArray(R"({"a":"[)") << QByteArray("{}");
    // The brackets pair up, so it is Qt's parser that rejects this one.
    QTest::newRow("invalid outside containers") << QByteArray(R"({"a":[1],"b":})") << QByteArray("{}");
    // The object and 1000 arrays make 1001 levels, under the limit of 1024.
    QTest::newRow("deep but allowed") << "{\"a\":" + QByteArray(1000, '[') + QByteArray(1000, ']') + ",\"b\":1}"
                                      << QByteArray(R"({"a":null,"b":1})");
    QTest::newRow("deeper than Qt allows") << "{\"a\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}"
                                           << QByteArray("{}");
}

void TestUtilities::flatJsonObject()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, members);
    // Compact text makes the rows comparable as bytes; a failed read also prints as {}.
    QCOMPARE(QJsonDocument(parseFlatJsonObject(text)).toJson(QJsonDocument::Compact), members);
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
