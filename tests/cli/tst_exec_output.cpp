// What rd-exec writes for a box: standard output as pieces arrive (the debug-log page held and
// shown as the console shows it) and the log file in the console's transcript format.
#include "cli/OutputPrinter.h"
#include "cli/ProgressLine.h"
#include "session/CommandRows.h"
#include "session/DebugLogRender.h"

#include <QBuffer>
#include <QDateTime>
#include <QtTest>

class TestExecOutput : public QObject
{
    Q_OBJECT
private slots:
    void printerStreamsPieces_data();
    void printerStreamsPieces();
    void transcriptRowsFollowTheConsole();
    void transcriptShowsTheDebugLogPage();
    void progressFitsTheTerminal_data();
    void progressFitsTheTerminal();
};

namespace {
// A debug-log page of two entries, cut into pieces at `cuts`.
QString page()
{
    const qint64 t = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5)).toSecsSinceEpoch();
    return debugLogHeader() + QStringLiteral("%1\tboot a & b<br>\n%2\tsecond<br>\n</body></html>").arg(t).arg(t + 61);
}

QStringList cut(const QString& text, const QVector<int>& at)
{
    QStringList pieces;
    int from = 0;
    for (int i : at) {
        pieces << text.mid(from, i - from);
        from = i;
    }
    return pieces << text.mid(from);
}
} // namespace

void TestExecOutput::printerStreamsPieces_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain text, line feed added") << QStringList{"a\nb", "c"} << false << false << QByteArray("a\nbc\n");
    QTest::newRow("ends with its own line feed") << QStringList{"x\n"} << true << false << QByteArray("# cmd\nx\n");
    QTest::newRow("empty output prints nothing") << QStringList{""} << false << false << QByteArray();
    QTest::newRow("page cut inside the header") << cut(page(), {3, 60, 130}) << false << false
                                                << QByteArray("08:30:05  boot a & b\n08:31:06  second\n");
    QTest::newRow("page raw") << cut(page(), {3, 60}) << false << true << (page() + QLatin1Char('\n')).toUtf8();
    QTest::newRow("starts like the header, then is not") << QStringList{"<html><head>", "\nhello"} << false << false
                                                         << QByteArray("<html><head>\nhello\n");
    QTest::newRow("shorter than the header") << QStringList{"<html>"} << false << false << QByteArray("<html>\n");
}

void TestExecOutput::printerStreamsPieces()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, echo);
    QFETCH(bool, raw);
    QFETCH(QByteArray, expected);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    OutputPrinter printer(out, echo, raw);
    printer.commandSent(QStringLiteral("cmd"), 7);
    for (const QString& piece : pieces)
        printer.piece(piece, 7);
    printer.commandDone(7);
    QCOMPARE(out.data(), expected);
    QVERIFY(printer.ok());
}

void TestExecOutput::transcriptRowsFollowTheConsole()
{
    CommandRows t;
    t.addCommand(QStringLiteral("top -n 2"), 10, QStringLiteral("09:00:00"));
    t.addResult(QStringLiteral("one\n"), 10, QStringLiteral("09:00:01"));
    t.addCommand(QStringLiteral("pwd"), 20, QStringLiteral("09:00:03"));
    t.addResult(QStringLiteral("/system"), 20, QStringLiteral("09:00:03"));
    t.addResult(QStringLiteral("two\n"), 10, QStringLiteral("09:00:04")); // late: joins its own row
    t.addCommand(QStringLiteral("echo"), 30, QStringLiteral("09:00:05"));
    t.addResult(QString(), 30, QStringLiteral("09:00:05")); // an answer with no text is still a row
    t.addCommand(QStringLiteral("mute"), 40, QStringLiteral("09:00:06")); // never answered: no row
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(t.writeTranscript(out, false));
    QCOMPARE(out.data(), QByteArray("[09:00:00] # top -n 2\n[09:00:01]\none\ntwo\n"
                                    "[09:00:03] # pwd\n[09:00:03]\n/system\n"
                                    "[09:00:05] # echo\n[09:00:05]\n\n"
                                    "[09:00:06] # mute\n"));
    QVERIFY(t.hasOutput(30) && !t.hasOutput(40));
}

void TestExecOutput::transcriptShowsTheDebugLogPage()
{
    CommandRows t;
    t.addCommand(QStringLiteral("query vod/debuglog.html"), 1, QStringLiteral("10:00:00"));
    for (const QString& piece : cut(page(), {50}))
        t.addResult(piece, 1, QStringLiteral("10:00:01"));
    QBuffer shown;
    shown.open(QIODevice::WriteOnly);
    QVERIFY(t.writeTranscript(shown, false));
    QCOMPARE(shown.data(), QByteArray("[10:00:00] # query vod/debuglog.html\n[10:00:01]\n"
                                      "08:30:05  boot a & b\n08:31:06  second\n"));
    QBuffer raw;
    raw.open(QIODevice::WriteOnly);
    QVERIFY(t.writeTranscript(raw, true));
    QVERIFY(raw.data().endsWith(("[10:00:01]\n" + page() + QLatin1Char('\n')).toUtf8()));
}

void TestExecOutput::progressFitsTheTerminal_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");
    const QString mac = QStringLiteral("02:4D:56:01:02:03");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("wide") << mac << 200 << "[#########...............] 2/5  02:4D:56:01:02:03  1:23";
    QTest::newRow("80 columns: all of it") << mac << 80 << "[#########...............] 2/5  02:4D:56:01:02:03  1:23";
    QTest::newRow("the bar shrinks first") << mac << 50 << "[#######...........] 2/5  02:4D:56:01:02:03  1:23";
    QTest::newRow("then the target, its end kept") << mac << 40 << "[####......] 2/5  " + ellipsis + "4D:56:01:02:03  1:23";
    QTest::newRow("then the bar goes") << mac << 30 << "2/5  02:4D:56:01:02:03  1:23";
    QTest::newRow("target shortened again") << mac << 20 << "2/5  " + ellipsis + "1:02:03  1:23";
    QTest::newRow("then the target goes") << mac << 14 << "2/5  1:23";
    QTest::newRow("then the time") << mac << 6 << "2/5";
    QTest::newRow("the count cut last") << mac << 3 << "2/";
    QTest::newRow("long target, 80 columns") << QString(60, QLatin1Char('9')) << 80
                                             << "[#########...............] 2/5  " + ellipsis + QString(39, QLatin1Char('9')) + "  1:23";
    QTest::newRow("no target yet") << QString() << 40 << "[#########...............] 2/5  1:23";
}

void TestExecOutput::progressFitsTheTerminal()
{
    QFETCH(QString, target);
    QFETCH(int, columns);
    QFETCH(QString, line);
    const QString drawn = ProgressLine::barText(2, 5, target, 83000, columns);
    QCOMPARE(drawn, line);
    // Never the last column: some terminals wrap as soon as it is written.
    QVERIFY(drawn.size() <= columns - 1);
}

QTEST_GUILESS_MAIN(TestExecOutput)
#include "tst_exec_output.moc"
