// What rd-exec writes for a box: standard output as pieces arrive (the debug-log page held and
// shown as the console shows it) and the log file in the console's transcript format.
#include "cli/BoxResult.h"
#include "cli/GatheredOutput.h"
#include "cli/OutputPrinter.h"
#include "cli/ProgressLine.h"
#include "cli/TransferText.h"
#include "session/rows/CommandRows.h"
#include "session/rows/DebugLogRender.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QDir>
#include <QtTest>

// Builds small results by hand, passes them to the output code and compares the text that comes
// back, from a command's pieces to gathered outputs, JSON lines, the run's summary and progress
// lines. The class has no data members, so each test makes what it needs, partly with the helpers
// in the unnamed namespaces. A slot ending in _data fills a table, and Qt Test calls the slot of
// the same name without that ending once per row. Since exact text is compared, a change of
// wording, spacing or rounding in the output code has to be matched in these strings.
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
    void wideCharactersTakeTwoColumns();
    void gatherGroupsEachDistinctOutputOnce();
    void jsonLineCarriesLineAndOutputHashes();
    void summaryNamesTheBoxesInFlight_data();
    void summaryNamesTheBoxesInFlight();
    void filesInTheJsonLineAndTheSummary();
    void progressShowsTheFilesBytes_data();
    void progressShowsTheFilesBytes();
    void transferLinesFitTheTerminal_data();
    void transferLinesFitTheTerminal();
};

namespace {
// A debug-log page of two entries, cut into pieces at `cuts`.
QString page()
{
    // Built as local time and turned into epoch seconds, so the expected 08:30:05 does not depend
    // on the time zone of the machine. The second entry, 61 seconds later, changes both minute and
    // second: 08:31:06.
    const qint64 t = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5)).toSecsSinceEpoch();
    return debugLogHeader() + QStringLiteral("%1\tboot a & b<br>\n%2\tsecond<br>\n</body></html>").arg(t).arg(t + 61);
}

// Gives one piece more than there are cuts; {3, 60} yields characters 0 to 2, 3 to 59, and 60 to
// the end. The cuts have to ascend, or the pieces would overlap and no longer join up to the text.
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
    // Pieces are joined with nothing between them, and a line feed is added only at the end of an
    // output that lacks one.
    QTest::newRow("plain text, line feed added") << QStringList{"a\nb", "c"} << false << false << QByteArray("a\nbc\n");
    QTest::newRow("ends with its own line feed") << QStringList{"x\n"} << true << false << QByteArray("# cmd\nx\n");
    // An empty piece must not count as a line to be ended, or a command without output would leave
    // a blank line.
    QTest::newRow("empty output prints nothing") << QStringList{""} << false << false << QByteArray();
    // Three characters are too few to tell a debug-log page from ordinary text, so the printer
    // cannot decide on the first piece. Once the page is recognised, its tags go and each entry
    // becomes a time, two spaces and its text.
    QTest::newRow("page cut inside the header") << cut(page(), {3, 60, 130}) << false << false
                                                << QByteArray("08:30:05  boot a & b\n08:31:06  second\n");
    // Raw output keeps the tags and the epoch seconds. The page ends in "</html>" without a line
    // feed, so one is still added.
    QTest::newRow("page raw") << cut(page(), {3, 60}) << false << true << (page() + QLatin1Char('\n')).toUtf8();
    // Text held back as a possible page must come out whole and in order once a later piece rules
    // the page out.
    QTest::newRow("starts like the header, then is not") << QStringList{"<html><head>", "\nhello"} << false << false
                                                         << QByteArray("<html><head>\nhello\n");
    // The command ends while its text could still grow into the header, so the end of the command
    // has to release what was held.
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
    // The id 7 links the calls of one command: sent, its pieces, done. The buffer is compared only
    // after commandDone, because until then the printer cannot know that a line feed is missing or
    // that held text will never become a page.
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
    // The id ties a result to its command, not the order of arrival: command 20 is sent and
    // answered between two pieces for command 10.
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
    // The late piece stands under the stamp of the first one, so 09:00:04 appears nowhere.
    // "/system" gets the line feed it lacks, the empty answer leaves a stamp and a blank line, and
    // the unanswered command has no second stamp.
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
    // Both pieces have to be joined in one row before the page is turned into plain lines, as the
    // cut falls at a fixed character and not between entries.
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

    // One command's output as the log holds it, also once the connection has ended.
    t.clear();
    QCOMPARE(t.loggedOutputOf(1, false), QByteArray("08:30:05  boot a & b\n08:31:06  second\n"));
    // Unlike the transcript, this adds no line feed: the raw form is exactly the joined pieces. An
    // id that was never used, such as 2 below, gives an empty result.
    QCOMPARE(t.loggedOutputOf(1, true), page().toUtf8());
    QCOMPARE(t.loggedOutputOf(2, false), QByteArray());
}

namespace {
// The route is fixed; line, seconds and transfers keep their defaults unless a test sets them. A
// false `ran` outweighs the code: such a box is reported as not-run even with ExitCode::Ok.
BoxResult box(const QString& target, ExitCode code, const QVector<CommandOutcome>& outputs, bool ran = true)
{
    BoxResult b;
    b.target = target;
    b.route = QStringLiteral("direct");
    b.ran = ran;
    b.code = code;
    b.outputs = outputs;
    return b;
}

// An outcome carries the hash and byte count, not the text. Equal outputs have equal hashes, so
// boxes can be grouped without comparing texts.
CommandOutcome answered(const QByteArray& output)
{
    return {CommandOutcome::State::Answered, QCryptographicHash::hash(output, QCryptographicHash::Sha256).toHex(), output.size()};
}
} // namespace

void TestExecOutput::gatherGroupsEachDistinctOutputOnce()
{
    using State = CommandOutcome::State;
    const QByteArray a = "/system/bin/marvoKtv\n";
    const QByteArray b = "/data";
    const QByteArray empty;
    // Outputs belong to commands by position, so a list shorter than the commands means the rest
    // were not sent. For "cd" the second entries count: empty twice, a once, b once. The cut-short
    // outcome carries the hash of an empty output and still must not join the empty group.
    const QVector<BoxResult> boxes{
        box("127.0.0.1", ExitCode::Ok, {answered(b), answered(empty)}),
        box("300000002", ExitCode::Ok, {answered(a), answered(a)}),
        box("300000006", ExitCode::BoxSilent, {}),
        box("127.0.0.3", ExitCode::Ok, {answered(a), answered(empty)}),
        box("300000008", ExitCode::CommandUnanswered, {answered(empty), {State::CutShort, answered(empty).sha256, 0}}),
        box("300000009", ExitCode::Ok, {}, false),
        box("300000004", ExitCode::Ok, {answered(a), answered(b)}),
    };
    // Leads from a hash back to its text. Three entries serve every box above, however many gave
    // the same output.
    QHash<QByteArray, QByteArray> outputs;
    for (const QByteArray& o : {a, b, empty})
        outputs.insert(answered(o).sha256, o);
    // Largest group first; on a tie, the group whose first box comes first; an empty output is a
    // group, said as such; a box cut short or never sent to is never in a group.
    QCOMPARE(QString::fromUtf8(gatheredText({"pwd", "cd"}, boxes, outputs)),
             QStringLiteral("== pwd (1/2)\n"
                            "-- 3 boxes: 300000002, 127.0.0.3, 300000004\n"
                            "/system/bin/marvoKtv\n"
                            "-- 1 box: 127.0.0.1\n"
                            "/data\n"
                            "-- 1 box, empty output: 300000008\n"
                            "-- not sent: 300000006 (silent), 300000009 (not-run)\n"
                            "\n"
                            "== cd (2/2)\n"
                            "-- 2 boxes, empty output: 127.0.0.1, 127.0.0.3\n"
                            "-- 1 box: 300000002\n"
                            "/system/bin/marvoKtv\n"
                            "-- 1 box: 300000004\n"
                            "/data\n"
                            "-- cut short: 300000008 (unanswered)\n"
                            "-- not sent: 300000006 (silent), 300000009 (not-run)\n"));
}

void TestExecOutput::jsonLineCarriesLineAndOutputHashes()
{
    // Two outcomes for three commands: the JSON line has to fill in the third as not sent.
    BoxResult b = box("300000008", ExitCode::CommandUnanswered,
                      {answered("x\n"), {CommandOutcome::State::CutShort, answered("").sha256, 0}});
    b.line = 7;
    b.seconds = 1.23456;
    const QJsonObject o = QJsonDocument::fromJson(boxJsonLine(b, {"echo x", "silence 20", "pwd"})).object();
    QCOMPARE(o.value("line").toInt(), 7);
    QCOMPARE(o.value("outcome").toString(), QStringLiteral("unanswered"));
    // Rounded to three decimals: 1.23456 becomes 1.235, where cutting off would give 1.234.
    QCOMPARE(o.value("seconds").toDouble(), 1.235);
    const QJsonArray outputs = o.value("outputs").toArray();
    QCOMPARE(outputs.size(), 3);
    QCOMPARE(outputs.at(0).toObject().value("command").toString(), QStringLiteral("echo x"));
    QCOMPARE(outputs.at(0).toObject().value("state").toString(), QStringLiteral("answered"));
    QCOMPARE(outputs.at(0).toObject().value("sha256").toString(),
             QStringLiteral("73cb3858a687a8494ca3323053016282f3dad39d42cf62ca4e79dda2aac7d9ac")); // sha256sum of "x\n"
    QCOMPARE(outputs.at(0).toObject().value("bytes").toInt(), 2);
    QCOMPARE(outputs.at(1).toObject().value("state").toString(), QStringLiteral("cut-short"));
    QCOMPARE(outputs.at(2).toObject().value("state").toString(), QStringLiteral("not-sent"));
    // For a missing key QJsonObject returns an undefined value, for which isNull is false. The key
    // must therefore be present and hold null.
    QVERIFY(outputs.at(2).toObject().value("sha256").isNull());

    // --target: no line in a file.
    QVERIFY(QJsonDocument::fromJson(boxJsonLine(box("127.0.0.1", ExitCode::Ok, {}), {"pwd"})).object().value("line").isNull());
}

void TestExecOutput::summaryNamesTheBoxesInFlight_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<QString>("ending");
    QTest::newRow("none") << 0 << "; stopped by Ctrl+C between boxes";
    QTest::newRow("one") << 1 << "; stopped by Ctrl+C at b1";
    QTest::newRow("three") << 3 << "; stopped by Ctrl+C at b1, b2, b3";
    // At most three boxes are named and the others counted: of five, three names and "2 more".
    QTest::newRow("five") << 5 << "; stopped by Ctrl+C at b1, b2, b3 and 2 more";
}

void TestExecOutput::summaryNamesTheBoxesInFlight()
{
    QFETCH(int, inFlight);
    QFETCH(QString, ending);
    // b0 has finished and b9 never ran. They stand on either side of the interrupted boxes, so a
    // summary that names either one fails.
    QVector<BoxResult> boxes{box("b0", ExitCode::Ok, {})};
    for (int i = 1; i <= inFlight; ++i)
        boxes << box(QStringLiteral("b%1").arg(i), ExitCode::Interrupted, {});
    boxes << box("b9", ExitCode::Ok, {}, false);
    const QString summary = summaryText(boxes, ExitCode::Interrupted);
    QVERIFY2(summary.endsWith(ending + QLatin1Char('\n')), qPrintable(summary));
}

void TestExecOutput::progressFitsTheTerminal_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");
    const QString mac = QStringLiteral("02:4D:56:01:02:03");
    const QString ellipsis(QChar(0x2026));
    // The counts take 26 columns; with the slowest box and the elapsed time the text takes 62. The
    // rows below follow from that, with one column fewer usable than the terminal has.
    const QString counts = QStringLiteral("2/5  3 running  1 failed  ");
    QTest::newRow("wide") << mac << 3 << 200 << "[#########...............] " + counts + "slowest 02:4D:56:01:02:03 0:14  1:23";
    // A bar of 24 cells takes 27 columns with its brackets and space, and 27 + 62 = 89 just fits.
    // Two of five boxes fill 9 cells, 9.6 rounded down.
    QTest::newRow("90 columns: all of it") << mac << 3 << 90 << "[#########...............] " + counts + "slowest 02:4D:56:01:02:03 0:14  1:23";
    // 79 - 62 leaves 17 columns, so 14 cells, of which 5 are filled (5.6 rounded down).
    QTest::newRow("the bar shrinks first") << mac << 3 << 80 << "[#####.........] " + counts + "slowest 02:4D:56:01:02:03 0:14  1:23";
    // Just 7 columns would be left, enough for 4 cells, and a bar that short is dropped
    // altogether.
    QTest::newRow("then the bar goes") << mac << 3 << 70 << counts + "slowest 02:4D:56:01:02:03 0:14  1:23";
    // 62 columns are three too many for 59, so the 17 characters of the address become an ellipsis
    // and the last 13.
    QTest::newRow("then the target, its end kept") << mac << 3 << 60 << counts + "slowest " + ellipsis + "D:56:01:02:03 0:14  1:23";
    QTest::newRow("target shortened again") << mac << 3 << 50 << counts + "slowest " + ellipsis + ":03 0:14  1:23";
    // Even with no character of the target the line would need 45 columns, and 39 are usable.
    QTest::newRow("then the slowest box goes") << mac << 3 << 40 << "2/5  3 running  1 failed  1:23";
    QTest::newRow("then the running count") << mac << 3 << 30 << "2/5  1 failed  1:23";
    QTest::newRow("then the failed count") << mac << 3 << 14 << "2/5  1:23";
    QTest::newRow("then the time") << mac << 3 << 6 << "2/5";
    // With two usable columns the count itself is cut, and unlike a target it keeps its start.
    QTest::newRow("the count cut last") << mac << 3 << 3 << "2/";
    // The word "slowest" is left out for a single box. The 8 columns saved go to the bar, which
    // gets 22 cells, 8 of them filled.
    QTest::newRow("one box running: just its target")
        << mac << 1 << 80 << "[########..............] 2/5  1 running  1 failed  02:4D:56:01:02:03 0:14  1:23";
    // A target is held to 40 columns even where there is room: the line takes 112 of 119 usable
    // columns, yet 60 digits become an ellipsis and 39.
    QTest::newRow("long target, 120 columns") << QString(60, QLatin1Char('9')) << 3 << 120
                                              << "[#########...............] " + counts + "slowest " + ellipsis
                                                     + QString(39, QLatin1Char('9')) + " 0:14  1:23";
    QTest::newRow("none running") << QString() << 0 << 80 << "[#########...............] 2/5  0 running  1 failed  1:23";
}

void TestExecOutput::progressFitsTheTerminal()
{
    QFETCH(QString, target);
    QFETCH(int, running);
    QFETCH(int, columns);
    QFETCH(QString, line);
    ProgressLine::State state;
    state.done = 2;
    state.total = 5;
    state.running = running;
    state.failed = 1;
    state.slowest = target;
    state.slowestMs = 14000;
    state.elapsedMs = 83000;
    const QString drawn = ProgressLine::barText(state, columns);
    QCOMPARE(drawn, line);
    // Never the last column: some terminals wrap as soon as it is written.
    QVERIFY(ProgressLine::columnsOf(drawn) <= columns - 1);
}

void TestExecOutput::wideCharactersTakeTwoColumns()
{
    // The Chinese words of the bar: each character two columns, as a terminal draws it.
    QCOMPARE(ProgressLine::columnsOf(QStringLiteral("3 运行中")), 8);
    QCOMPARE(ProgressLine::columnsOf(QStringLiteral("２/５")), 5);
    // The ellipsis has to count as one column, because the lengths of shortened targets and paths
    // rely on it.
    QCOMPARE(ProgressLine::columnsOf(QString(QChar(0x2026)) + "abc"), 4);
}

namespace {
// A size of -1 means not known and becomes null in the JSON line. The local name is the last part
// of the remote path: "/data/log.txt" goes to "out/b/log.txt".
TransferOutcome transfer(TransferOutcome::State state, const QString& remote, qint64 size = -1)
{
    TransferOutcome t;
    t.job = TransferJob{FileTransfer::Direction::Pull, remote, QStringLiteral("out/b/") + remote.section(QLatin1Char('/'), -1)};
    t.state = state;
    t.size = size;
    return t;
}
} // namespace

void TestExecOutput::filesInTheJsonLineAndTheSummary()
{
    using State = TransferOutcome::State;
    TransferOutcome grew = transfer(State::Ok, "/data/log.txt", 4096);
    grew.md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    grew.grewTo = 5000;
    grew.seconds = 0.4567;
    TransferOutcome missing = transfer(State::Failed, "/data/none");
    missing.error = QStringLiteral("no such file on the box: /data/none");
    BoxResult b = box("127.0.0.1", ExitCode::TransferFailed, {});
    b.transfers = {grew, missing, transfer(State::NotStarted, "/data/third")};
    const QJsonObject o = QJsonDocument::fromJson(boxJsonLine(b, {"pwd"})).object();
    QCOMPARE(o.value("outcome").toString(), QStringLiteral("transfer-failed"));
    QCOMPARE(o.value("exit_code").toInt(), 10);
    const QJsonArray transfers = o.value("transfers").toArray();
    QCOMPARE(transfers.size(), 3);
    const QJsonObject first = transfers.at(0).toObject();
    QCOMPARE(first.value("direction").toString(), QStringLiteral("pull"));
    QCOMPARE(first.value("remote").toString(), QStringLiteral("/data/log.txt"));
    // The job holds the path with "/", while the JSON line gives it with the system's own
    // separators.
    QCOMPARE(first.value("local").toString(), QDir::toNativeSeparators(QStringLiteral("out/b/log.txt")));
    QCOMPARE(first.value("state").toString(), QStringLiteral("ok"));
    QCOMPARE(first.value("size").toInt(), 4096);
    QCOMPARE(first.value("md5").toString(), grew.md5);
    QCOMPARE(first.value("grew_to").toInt(), 5000);
    QCOMPARE(first.value("seconds").toDouble(), 0.457);
    QVERIFY(first.value("error").isNull());
    const QJsonObject second = transfers.at(1).toObject();
    QCOMPARE(second.value("state").toString(), QStringLiteral("failed"));
    QCOMPARE(second.value("error").toString(), missing.error);
    // The keys are present with null, so the -1 that marks an unknown size never reaches a reader
    // of the JSON.
    QVERIFY(second.value("size").isNull() && second.value("md5").isNull() && second.value("grew_to").isNull());
    const QJsonObject third = transfers.at(2).toObject();
    QCOMPARE(third.value("state").toString(), QStringLiteral("not-started"));
    QVERIFY(third.value("seconds").isNull());
    // A run without files: an empty list, the same keys for every line.
    QCOMPARE(QJsonDocument::fromJson(boxJsonLine(box("b", ExitCode::Ok, {}), {})).object().value("transfers").toArray().size(), 0);

    // The summary counts each box's files by state in a column of its own, only in a run that copies files.
    const QVector<BoxResult> boxes{b, box("300000002", ExitCode::Ok, {})};
    QVector<BoxResult> withFiles = boxes;
    withFiles[1].transfers = {transfer(State::Ok, "/a", 1), transfer(State::Ok, "/b", 1), transfer(State::Ok, "/c", 1)};
    withFiles[1].seconds = 2.04;
    // A column is as wide as its widest cell plus two spaces. States without files are left out of
    // the cell, 2.04 seconds is shown as 2.0, and the totals come from the boxes, not from the
    // ExitCode::Ok passed in.
    QCOMPARE(summaryText(withFiles, ExitCode::Ok),
             QStringLiteral("target     route   outcome            files                          time\n"
                            "127.0.0.1  direct  transfer-failed    1 ok, 1 failed, 1 not-started  0.0 s\n"
                            "300000002  direct  ok                 3 ok                           2.0 s\n"
                            "2 boxes: 1 ok, 1 transfer-failed\n"));
    QVERIFY(!summaryText({box("300000002", ExitCode::Ok, {})}, ExitCode::Ok).contains(QLatin1String("files")));
}

void TestExecOutput::progressShowsTheFilesBytes_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");
    const QString counts = QStringLiteral("2/5  3 running  1 failed  ");
    const QString files = QStringLiteral("  3.50 MiB 120.0 KiB/s");
    QTest::newRow("wide") << 120 << "[#########...............] " + counts + "slowest 300000002 0:14" + files + "  1:23";
    // With the slowest box the line would need 67 columns before any of its target is shown, and
    // 59 are usable. Without it 52 are enough, so the bytes stay.
    QTest::newRow("the slowest box goes before the bytes") << 60 << "2/5  3 running  1 failed" + files + "  1:23";
    QTest::newRow("then the bytes") << 40 << "2/5  3 running  1 failed  1:23";
}

void TestExecOutput::progressShowsTheFilesBytes()
{
    QFETCH(int, columns);
    QFETCH(QString, line);
    ProgressLine::State state;
    state.done = 2;
    state.total = 5;
    state.running = 3;
    state.failed = 1;
    state.slowest = QStringLiteral("300000002");
    state.slowestMs = 14000;
    state.elapsedMs = 83000;
    // 3.5 * 1024 * 1024 bytes and, for the rate, 120 * 1024, which give 3.50 MiB and 120.0 KiB/s.
    state.transferBytes = 3670016;
    state.transferRate = 122880;
    QCOMPARE(ProgressLine::barText(state, columns), line);
}

void TestExecOutput::transferLinesFitTheTerminal_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");
    const QString ellipsis(QChar(0x2026));
    const QString numbers = QStringLiteral("1.00 MiB / 4.00 MiB  25%  256.0 KiB/s");
    // The local path as this system writes it ("out\\update.apk" on Windows).
    const QString local = QDir::toNativeSeparators(QStringLiteral("out/update.apk"));
    QTest::newRow("all of it") << 120 << "pull /data/local/tmp/update.apk -> " + local + "  " + numbers + "  0:12 left";
    // Of 79 usable columns the numbers and the time left take 50 with their gaps, leaving 29. The
    // direction and both paths are cut from the left as one text, so "pull" and the remote folder
    // go first and the local path stays whole.
    QTest::newRow("the paths shortened, their end kept") << 80 << "" + ellipsis + "update.apk -> " + local + "  " + numbers + "  0:12 left";
    // Keeping the time left would leave 9 columns for the paths. Without it there are 20: the
    // ellipsis, "k", the arrow and the local path.
    QTest::newRow("then the time left goes") << 60 << "" + ellipsis + "k -> " + local + "  " + numbers;
    // The numbers alone need 37 columns and 29 are usable, so they lose their start too, while the
    // percentage and the rate remain.
    QTest::newRow("then the numbers are cut") << 30 << "" + ellipsis + "/ 4.00 MiB  25%  256.0 KiB/s";
}

void TestExecOutput::transferLinesFitTheTerminal()
{
    QFETCH(int, columns);
    QFETCH(QString, line);
    const TransferJob job{FileTransfer::Direction::Pull, QStringLiteral("/data/local/tmp/update.apk"), QStringLiteral("out/update.apk")};
    // 1 MiB of 4 MiB gives 25%, and 262144 bytes a second is 256 KiB/s. The 11200 ms left are
    // rounded up to 0:12, where cutting off would give 0:11.
    const QString drawn = transferProgressText(job, 1 << 20, 4 << 20, 262144, 11200, columns);
    QCOMPARE(drawn, line);
    QVERIFY(ProgressLine::columnsOf(drawn) <= columns - 1);
    // Before the box has told the size.
    QCOMPARE(transferProgressText(job, 0, -1, 0, -1, 120),
             "pull /data/local/tmp/update.apk -> " + QDir::toNativeSeparators(QStringLiteral("out/update.apk")) + "  starting");
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestExecOutput)
#include "tst_exec_output.moc"
