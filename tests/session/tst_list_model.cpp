/*
 * Drives a console session's list model through its public calls and checks the rows, signals,
 * clipboard and saved transcript it leaves behind. Many checks are table driven: a slot ending in
 * _data fills a table, and the slot without that ending runs once per table row on a fresh model.
 * Scripts go in through play() oldest first, while shown() reads the rows back newest first, so
 * script and expected rows run in opposite order. The UDP port setting, the TZ variable and the
 * clipboard are shared by the whole process, so a value set by one test is still there for the
 * next.
 */
#include "session/ListModelCmdResult.h"
#include "session/rows/DebugLogRender.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QStringListModel>
#include <QtTest>

// The list side of CListModelCmdResult: rows, roles, the result merge, the history walk,
// copying and size scaling.
class TestListModel : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test. Models are built all over these tests, and port 0 keeps
    // them from competing for one fixed port; takenPortIsReported changes the setting and has to
    // put it back to 0.
    void initTestCase() { endpoints().consoleUdpPort = 0; } // the session binds any free port
    void emptyModel();
    void rolesAndInvalidIndexes_data();
    void rolesAndInvalidIndexes();
    void resultMerge_data();
    void resultMerge();
    void historyWalk_data();
    void historyWalk();
    void clearAllKeepsHistoryCursor();
    void copyItem();
    void debugLogRows_data();
    void debugLogRows();
    void transcriptKeptAfterDisconnect();
    void transcriptSaveFailureSaysWhy();
    void takenPortIsReported();
};

// Fills a model from a compact script, oldest first: "C <id> <text>" adds a command row,
// "R <id> <text>" merges a result piece.
static void play(CListModelCmdResult& model, const QStringList& script)
{
    for (const QString& step : script) {
        const QStringList f = step.split(QLatin1Char(' '));
        // Splitting cut the text at its blanks, so it is joined again: "C 1 ls -l" gives "ls -l".
        // The step "R 1 " with a trailing blank gives an empty text, which the merge table uses on
        // purpose.
        const QString text = f.mid(2).join(QLatin1Char(' '));
        // Any first word other than C counts as a result piece. A step needs at least a kind and
        // an id, since f[1] is read without a check.
        if (f[0] == QLatin1String("C"))
            model.insertCommandRow(text, f[1].toInt());
        else
            model.addResultText(text, f[1].toInt());
    }
}

// The rows in model order (newest first) as "cmd|text" or "result|text".
static QStringList shown(const CListModelCmdResult& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r);
        out << model.data(i, CListModelCmdResult::CmdOrResultRole).toString() + QLatin1Char('|')
                   + model.data(i, CListModelCmdResult::ContentRole).toString();
    }
    return out;
}

void TestListModel::emptyModel()
{
    CListModelCmdResult model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.previousCmd(), QString());
    QCOMPARE(model.nextCmd(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    // Row 0 does not exist here. The text put on the clipboard beforehand shows that copying a
    // missing row leaves it alone rather than clearing it.
    model.copyItem(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    // The role numbers are written out instead of taken from the enum, so renumbering or renaming
    // a role fails here. They start at Qt::UserRole, which is 256.
    const QHash<int, QByteArray> expected{{256, "cmdOrResult"}, {257, "content"}, {258, "time"},
                                               {259, "isDebugLog"}, {260, "sentToSeveral"}};
    QCOMPARE(model.roleNames(), expected);
}

void TestListModel::rolesAndInvalidIndexes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    // Rows: model row 0 = result "out" (id 7), model row 1 = command "ls" (id 7).
    QTest::newRow("row 0 kind") << 0 << 256 << QVariant(QStringLiteral("result"));
    QTest::newRow("row 1 kind") << 1 << 256 << QVariant(QStringLiteral("cmd"));
    QTest::newRow("row 1 content") << 1 << 257 << QVariant(QStringLiteral("ls"));
    // With two rows the last valid one is 1. Row 2 makes index() return an invalid index, and
    // data() must answer that with an invalid QVariant.
    QTest::newRow("row equal to count") << 2 << 257 << QVariant();
    QTest::newRow("negative row") << -1 << 257 << QVariant();
    // Qt::DisplayRole is 0, below the model's own roles, and gets no value even on a valid row.
    QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("row 0 not a debug-log page") << 0 << 259 << QVariant(false);
    QTest::newRow("row 1 not sent to several") << 1 << 260 << QVariant(false);
    // 261 is one past the last role, 260, and so tests the upper edge of the role range.
    QTest::newRow("role 261") << 0 << 261 << QVariant();
}

void TestListModel::rolesAndInvalidIndexes()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    CListModelCmdResult model;
    play(model, {QStringLiteral("C 7 ls"), QStringLiteral("R 7 out")});
    // index() refuses rows out of range; createIndex-like indexes of other models must be refused too.
    QCOMPARE(model.data(model.index(row, 0), role), expected);
    // Row 0 exists in both models, so a check of the row range alone would let this index through
    // and answer "result". The model has to compare the index's owner as well.
    QStringListModel other({QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(model.data(other.index(0), 256), QVariant());
    QCOMPARE(model.data(QModelIndex(), 256), QVariant());
    const QVariant time = model.data(model.index(0), CListModelCmdResult::TimeRole);
    // The time depends on when the test runs, so only its shape of three two-digit groups is
    // checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(time.toString()).hasMatch());
}

void TestListModel::resultMerge_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("changedRows"); // model rows announced by dataChanged, in order

    // The first piece with id 10 opens a result row, the second joins it as "ab" and announces row
    // 0, and id 11 then opens a new row above.
    QTest::newRow("same id grows one row, higher id opens row 0")
        << QStringList{"C 10 ls", "R 10 a", "R 10 b", "R 11 c"}
        << QStringList{"result|c", "result|ab", "cmd|ls"} << QList<int>{0};
    // When the last piece arrives, "ps" is row 0 and the result of id 10 is row 1. The command's
    // higher id must not end the search, so the piece lands in row 1.
    QTest::newRow("command rows are passed over")
        << QStringList{"C 10 ls", "R 10 a", "C 20 ps", "R 10 b"}
        << QStringList{"cmd|ps", "result|ab", "cmd|ls"} << QList<int>{1};
    QTest::newRow("late output finds its own row behind newer results")
        << QStringList{"R 10 a", "R 20 b", "R 10 c"}
        << QStringList{"result|b", "result|ac"} << QList<int>{1};
    // No result row has id 10, so a new one opens at the top although its id is lower than that of
    // the row below. Rows stand in order of arrival, not of id.
    QTest::newRow("late output without its row opens row 0")
        << QStringList{"R 20 b", "R 10 a"} << QStringList{"result|a", "result|b"} << QList<int>{};
    // Id 15 has no row and opens row 0, which leaves the ids 15, 20, 10 from top to bottom. The
    // last piece, id 10, passes both higher ids and joins row 2.
    QTest::newRow("walk stops at the first older result")
        << QStringList{"R 10 a", "R 20 b", "R 15 c", "R 10 d"}
        << QStringList{"result|c", "result|b", "result|ad"} << QList<int>{2};
    // Read as unsigned, -5 would be 4294967291 and look newer than 3, so the search for its row
    // would go wrong.
    QTest::newRow("ids compare signed")
        << QStringList{"R -5 a", "R 3 b", "R -5 c"} << QStringList{"result|b", "result|ac"} << QList<int>{1};
    // An empty piece still finds its row and announces the change, but opens no second row.
    QTest::newRow("empty piece merges") << QStringList{"R 1 a", "R 1 "} << QStringList{"result|a"} << QList<int>{0};
}

void TestListModel::resultMerge()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, changedRows);
    CListModelCmdResult model;
    // Both spies must be attached before the script runs, or the signals it causes are missed.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    play(model, script);
    QCOMPARE(shown(model), rows);
    QList<int> changedAt;
    for (const QList<QVariant>& args : changed) {
        // The spy holds a plain index, so its row is the one at the time of the signal. In the
        // first table row that is 0, although the merged row has moved down to 1 by the end.
        const QModelIndex topLeft = args[0].toModelIndex();
        QCOMPARE(args[1].toModelIndex(), topLeft);
        // An empty role list tells Qt views that every role may have changed. Each merge announces
        // exactly one row, so both corners of the range are equal.
        QVERIFY(args[2].value<QVector<int>>().isEmpty());
        changedAt << topLeft.row();
    }
    QCOMPARE(changedAt, changedRows);
    // Every row has to come from its own insertion at position 0. Arguments 1 and 2 of
    // rowsInserted are the first and last new row; argument 0 is the parent.
    QCOMPARE(inserted.count(), rows.size());
    for (const QList<QVariant>& args : inserted) {
        QCOMPARE(args[1].toInt(), 0);
        QCOMPARE(args[2].toInt(), 0);
    }
}

void TestListModel::historyWalk_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("walk");        // p = previousCmd, n = nextCmd
    QTest::addColumn<QStringList>("answers"); // one per step
    QTest::addColumn<int>("cursor");          // historyCursor after the walk

    QTest::newRow("empty") << QStringList{} << "pn" << QStringList{"", ""} << -1;
    // The rows are B, A. Going back gives B, A and then nothing; going forward gives B again and
    // then nothing, with the cursor left on row 0.
    QTest::newRow("A B") << QStringList{"C 1 A", "C 2 B"} << "pppnn" << QStringList{"B", "A", "", "B", ""} << 0;
    // The rows are B, A, A. The third step back passes over the second A because it repeats the
    // command just recalled, and the cursor ends at 3, one past the last row.
    QTest::newRow("A A B: a run recalled once") << QStringList{"C 1 A", "C 2 A", "C 3 B"} << "ppp"
                                                << QStringList{"B", "A", ""} << 3;
    QTest::newRow("results are skipped")
        << QStringList{"C 1 A", "R 1 ra", "C 2 B", "R 2 rb"} << "pppnn" << QStringList{"B", "A", "", "B", ""} << -1;
    // Only neighbouring repeats are folded. With B between them, both A rows are recalled.
    QTest::newRow("repeat further back recalled again") << QStringList{"C 1 A", "C 2 B", "C 3 A"} << "pppp"
                                                        << QStringList{"A", "B", "A", ""} << 2;
    // The rows are B, B, A, B. Going back, the two newest count as one step; on the way forward
    // the run again answers a single B, and the last step ends at -1, in front of row 0.
    QTest::newRow("B A B B, there and back") << QStringList{"C 1 B", "C 2 A", "C 3 B", "C 4 B"} << "ppppnnn"
                                             << QStringList{"B", "A", "B", "", "A", "B", ""} << -1;
    // The oldest row, 1, is a result, so the second and third steps back find no command. One step
    // forward must still bring back A.
    QTest::newRow("oldest row a result: cursor passes the end")
        << QStringList{"R 0 r", "C 1 A"} << "pppnn" << QStringList{"A", "", "", "A", ""} << 0;
    QTest::newRow("next first does nothing") << QStringList{"C 1 A"} << "nnp" << QStringList{"", "", "A"} << 0;
}

void TestListModel::historyWalk()
{
    QFETCH(QStringList, script);
    QFETCH(QString, walk);
    QFETCH(QStringList, answers);
    QFETCH(int, cursor);
    CListModelCmdResult model;
    play(model, script);
    QStringList got;
    for (const QChar step : walk)
        got << (step == QLatin1Char('p') ? model.previousCmd() : model.nextCmd());
    QCOMPARE(got, answers);
    // The answers alone could hide a cursor in the wrong place, because several positions give an
    // empty answer. Its final value is therefore checked too.
    QCOMPARE(model.sessionState().historyCursor, cursor);
}

void TestListModel::clearAllKeepsHistoryCursor()
{
    CListModelCmdResult model;
    play(model, {"C 1 A", "C 2 B", "C 3 C"});
    QCOMPARE(model.previousCmd(), QStringLiteral("C"));
    QCOMPARE(model.previousCmd(), QStringLiteral("B"));
    QCOMPARE(model.previousCmd(), QStringLiteral("A"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clearAll();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    // Three steps back over C, B, A left the cursor on row 2. Clearing the rows does not reset it,
    // so the walking methods must cope with a cursor beyond the end.
    QCOMPARE(model.sessionState().historyCursor, 2);
    QCOMPARE(model.previousCmd(), QString());
    QCOMPARE(model.nextCmd(), QString());
    // A cursor beyond the new row count is taken back to it before walking.
    play(model, {"C 4 X"});
    QCOMPARE(model.nextCmd(), QString());
    // At -1 the cursor stands in front of the newest row, so the next step back recalls row 0.
    QCOMPARE(model.sessionState().historyCursor, -1);
    QCOMPARE(model.previousCmd(), QStringLiteral("X"));
}

void TestListModel::copyItem()
{
    CListModelCmdResult model;
    const QString page = debugLogHeader() + QStringLiteral("0\t<b>&<br>\n</body></html>\n");
    play(model, {"C 5 cat /log"});
    model.addResultText(page, 5);
    // Makes sure the displayed text differs from the received page. If they were equal, the
    // clipboard check below could not tell which one was copied.
    QVERIFY(model.data(model.index(0), CListModelCmdResult::ContentRole).toString() != page);

    QClipboard* clipboard = QGuiApplication::clipboard();
    model.copyItem(0);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), page); // raw page, not its rendering
    model.copyItem(1);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("cat /log"));
    // Row 2 equals the row count and -1 lies below it. Both calls must leave the last copied
    // command on the clipboard.
    model.copyItem(2);
    model.copyItem(-1);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("cat /log"));
}

void TestListModel::debugLogRows_data()
{
    // Only a row the model renders as the debug-log page is rich text; anything else that looks
    // like markup is plain text, shown as received.
    // Time stamps in a fixed zone (UTC+8, no daylight saving): second 0 is 08:00:00.
    qputenv("TZ", "CST-8");
    const QString page = debugLogHeader() + QStringLiteral("0\tboot<br>\n");
    // The rendering drops the header, turns the leading number into a grey time and puts two
    // blanks where the tab was.
    const QString rendered = QStringLiteral("<font color=\"gray\">08:00:00</font>  boot<br>\n");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("isDebugLog");
    QTest::addColumn<QString>("content"); // the content role
    QTest::newRow("whole page") << QStringList{page} << true << rendered;
    // Both pieces carry the same id and merge into one row. The page must be recognised from the
    // merged text, since the second piece does not begin with the header.
    QTest::newRow("header split over pieces") << QStringList{page.left(50), page.mid(50)} << true << rendered;
    QTest::newRow("html of another page") << QStringList{QStringLiteral("<html><body><b>x</b>")} << false
                                          << QStringLiteral("<html><body><b>x</b>");
    QTest::newRow("line starting with a tag") << QStringList{QStringLiteral("<tag> a  b\n")} << false
                                              << QStringLiteral("<tag> a  b\n");
    // The row begins with "x", so the complete header behind it does not make the row a page, and
    // the markup comes back untouched.
    QTest::newRow("header later in the row") << QStringList{QStringLiteral("x"), page} << false
                                             << QStringLiteral("x") + page;
}

void TestListModel::debugLogRows()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, isDebugLog);
    QFETCH(QString, content);
    CListModelCmdResult model;
    for (const QString& piece : pieces)
        model.addResultText(piece, 5);
    const QString raw = pieces.join(QString());
    QCOMPARE(model.data(model.index(0), CListModelCmdResult::DebugLogRole).toBool(), isDebugLog);
    QCOMPARE(model.data(model.index(0), CListModelCmdResult::ContentRole).toString(), content);
    QCOMPARE(model.rowText(0), raw); // as received
    model.copyItem(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), raw); // a page copies as its raw text
}

// Saves to `pathOrUrl` and reads back the file.
static QByteArray savedTranscript(CListModelCmdResult& model, const QString& pathOrUrl)
{
    // A failed save is returned as text instead of bytes, so the caller's QCOMPARE prints the
    // reason beside the expected content.
    const QString error = model.saveTranscript(pathOrUrl);
    if (!error.isEmpty())
        return "error: " + error.toUtf8();
    const QUrl url(pathOrUrl);
    // saveTranscript takes a plain path or a file URL. A path without a scheme is not a local-file
    // URL, so it is opened as given.
    QFile file(url.isLocalFile() ? url.toLocalFile() : pathOrUrl);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

void TestListModel::transcriptKeptAfterDisconnect()
{
    qputenv("TZ", "CST-8");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    CListModelCmdResult model;
    QVERIFY(!model.hasTranscript());
    QSignalSpy changed(&model, &CListModelCmdResult::transcriptChanged);
    play(model, {QStringLiteral("C 1 ls -l"), QStringLiteral("R 1 <b>a</b>\r\nb"), QStringLiteral("C 2 query vod/debuglog.html")});
    model.addResultText(debugLogHeader() + QStringLiteral("0\tboot & <x><br>\n"), 2);
    QVERIFY(model.hasTranscript());
    // At least one signal is required; how many a script causes is left open.
    QVERIFY(changed.count() >= 1);

    // The four rows are, from the top, the page, its command, the first result and "ls -l". Row 0
    // supplies the later time stamp and row 3 the earlier one.
    QString time = model.data(model.index(0), CListModelCmdResult::TimeRole).toString();
    QString first = model.data(model.index(3), CListModelCmdResult::TimeRole).toString();
    // Oldest first; a result as received plus its missing line feed; the page as shown.
    const QByteArray expected = "[" + first.toUtf8() + "] # ls -l\n[" + first.toUtf8() + "]\n<b>a</b>\r\nb\n"
                                + "[" + time.toUtf8() + "] # query vod/debuglog.html\n"
                                + "[" + time.toUtf8() + "]\n08:00:00  boot & <x>\n";
    QCOMPARE(savedTranscript(model, path), expected);

    // A disconnect empties the list; the transcript stays until the next connection is made.
    model.clearAll();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.hasTranscript());
    // Saves the same file again, this time named by a URL, and after the rows are gone. The
    // content must therefore come from something clearAll leaves in place.
    QCOMPARE(savedTranscript(model, QUrl::fromLocalFile(path).toString()), expected);
    // The suggested path lies in the folder of the last save, the only way the model learned of
    // this directory. Colons become hyphens, as Windows does not allow them in file names.
    QVERIFY(model.transcriptPath(QStringLiteral("02:4D:56:01:02:03")).startsWith(dir.path() + QStringLiteral("/02-4D-56-01-02-03-")));

    // Rows of a new session replace it.
    play(model, {QStringLiteral("C 3 pwd")});
    time = model.data(model.index(0), CListModelCmdResult::TimeRole).toString();
    // The first row after the clear starts a new transcript, so the saved file holds this one line
    // and nothing of the earlier session.
    QCOMPARE(savedTranscript(model, path), "[" + time.toUtf8() + "] # pwd\n");
}

void TestListModel::transcriptSaveFailureSaysWhy()
{
    CListModelCmdResult model;
    play(model, {QStringLiteral("C 1 ls")});
    QTemporaryDir dir;
    // The parent folder is missing, and opening a file for writing does not create folders, so
    // this save has to fail.
    const QString blocked = dir.filePath(QStringLiteral("no-such-folder/t.txt"));
    // Only the fixed beginning is compared, because the reason after it can differ between
    // systems.
    QVERIFY(model.saveTranscript(blocked).startsWith(QStringLiteral("保存记录失败：")));
    QVERIFY(!QFile::exists(blocked));
    QVERIFY(model.saveTranscript(QString()).startsWith(QStringLiteral("保存记录失败：")));
}

void TestListModel::takenPortIsReported()
{
    CListModelCmdResult first;
    QVERIFY(first.udpLocalPort() != 0);
    QCOMPARE(first.property("udpBindError").toString(), QString());

    endpoints().consoleUdpPort = first.udpLocalPort(); // a second console on this machine
    CListModelCmdResult second;
    // Put back before the checks, because a failing QCOMPARE returns from the function at once and
    // would leave the taken port set.
    endpoints().consoleUdpPort = 0;
    QCOMPARE(second.udpLocalPort(), quint16(0));
    // The message has to name the port that was asked for, while the local port of the failed
    // console stays 0.
    QVERIFY(second.property("udpBindError").toString().contains(QString::number(first.udpLocalPort())));
}

// The clipboard needs a GUI application object. QTEST_MAIN creates one when Qt Gui is linked; a
// guiless main would not.
QTEST_MAIN(TestListModel)
#include "tst_list_model.moc"
