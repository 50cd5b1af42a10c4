/*
 * Checks the bytes of a saved transcript and the file name offered for it. A command is one line
 * with its time and "# "; a result is a header line with its time, then the text as received,
 * ended by a line feed. Commands and headers are returned as bytes, while results are written
 * straight to a device and report failure.
 */
#include "session/rows/TranscriptFormat.h"

#include <QBuffer>
#include <QDateTime>
#include <QtTest>

// The saved transcript's entries, byte for byte.
class TestTranscriptFormat : public QObject
{
    Q_OBJECT
private slots:
    void entries();
    void resultEntry_data();
    void resultEntry();
    void defaultFileName_data();
    void defaultFileName();
};

void TestTranscriptFormat::entries()
{
    QCOMPARE(transcript::commandEntry(QStringLiteral("09:05:01"), QStringLiteral("cd <config>")),
             QByteArray("[09:05:01] # cd <config>\n"));
    // The text is stored as UTF-8, three bytes for each of these characters.
    QCOMPARE(transcript::commandEntry(QStringLiteral("23:59:59"), QStringLiteral("echo 中文")),
             QByteArray("[23:59:59] # echo \xe4\xb8\xad\xe6\x96\x87\n"));
    QCOMPARE(transcript::resultHeader(QStringLiteral("00:00:00")), QByteArray("[00:00:00]\n"));
}

void TestTranscriptFormat::resultEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("line feed added") << QByteArray("a\nb") << QByteArray("[10:00:00]\na\nb\n");
    QTest::newRow("line feed kept") << QByteArray("a\n") << QByteArray("[10:00:00]\na\n");
    // The text already ends in a line feed, so none is added and the carriage return stays.
    QTest::newRow("carriage returns as received") << QByteArray("a\r\n") << QByteArray("[10:00:00]\na\r\n");
    // Empty text has no line feed at its end either, so one is added and a blank line follows the
    // header.
    QTest::newRow("empty text") << QByteArray() << QByteArray("[10:00:00]\n\n");
    QTest::newRow("markup verbatim") << QByteArray("<b>x</b>") << QByteArray("[10:00:00]\n<b>x</b>\n");
}

void TestTranscriptFormat::resultEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(transcript::writeResult(buffer, QStringLiteral("10:00:00"), text));
    QCOMPARE(buffer.data(), expected);

    QBuffer closed; // not open: every write fails
    QVERIFY(!transcript::writeResult(closed, QStringLiteral("10:00:00"), text));
}

void TestTranscriptFormat::defaultFileName_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("device number") << QStringLiteral("300000002") << QStringLiteral("300000002-20261215-073004.txt");
    QTest::newRow("address") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1-20261215-073004.txt");
    // Colons are replaced by hyphens, while the dots of an address stay.
    QTest::newRow("MAC") << QStringLiteral("02:4D:56:01:02:03") << QStringLiteral("02-4D-56-01-02-03-20261215-073004.txt");
}

void TestTranscriptFormat::defaultFileName()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    // Given as local time, so the name shows these same figures in whatever zone the test runs.
    const QDateTime when(QDate(2026, 12, 15), QTime(7, 30, 4), Qt::LocalTime);
    QCOMPARE(transcript::defaultFileName(target, when), expected);
}

QTEST_APPLESS_MAIN(TestTranscriptFormat)
#include "tst_transcript_format.moc"
