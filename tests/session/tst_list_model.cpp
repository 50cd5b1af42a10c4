#include "session/DebugLogRender.h"
#include "session/ListModelCmdResult.h"
#include "session/RowTextReader.h"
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
    void uiSizeFollowsTheScreen();
    void rowTextReaderParts_data();
    void rowTextReaderParts();
    void takenPortIsReported();
};

// Fills a model from a compact script, oldest first: "C <id> <text>" adds a command row,
// "R <id> <text>" merges a result piece.
static void play(CListModelCmdResult& model, const QStringList& script)
{
    for (const QString& step : script) {
        const QStringList f = step.split(QLatin1Char(' '));
        const QString text = f.mid(2).join(QLatin1Char(' '));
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
    model.copyItem(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    const QHash<int, QByteArray> expected{{256, "cmdOrResult"}, {257, "content"}, {258, "time"}};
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
    QTest::newRow("row equal to count") << 2 << 257 << QVariant();
    QTest::newRow("negative row") << -1 << 257 << QVariant();
    QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("role 259") << 0 << 259 << QVariant();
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
    QStringListModel other({QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(model.data(other.index(0), 256), QVariant());
    QCOMPARE(model.data(QModelIndex(), 256), QVariant());
    const QVariant time = model.data(model.index(0), CListModelCmdResult::TimeRole);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(time.toString()).hasMatch());
}

void TestListModel::resultMerge_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("changedRows"); // model rows announced by dataChanged, in order

    QTest::newRow("same id grows one row, higher id opens row 0")
        << QStringList{"C 10 ls", "R 10 a", "R 10 b", "R 11 c"}
        << QStringList{"result|c", "result|ab", "cmd|ls"} << QList<int>{0};
    QTest::newRow("command rows are passed over")
        << QStringList{"C 10 ls", "R 10 a", "C 20 ps", "R 10 b"}
        << QStringList{"cmd|ps", "result|ab", "cmd|ls"} << QList<int>{1};
    QTest::newRow("late output finds its own row behind newer results")
        << QStringList{"R 10 a", "R 20 b", "R 10 c"}
        << QStringList{"result|b", "result|ac"} << QList<int>{1};
    QTest::newRow("late output without its row opens row 0")
        << QStringList{"R 20 b", "R 10 a"} << QStringList{"result|a", "result|b"} << QList<int>{};
    QTest::newRow("walk stops at the first older result")
        << QStringList{"R 10 a", "R 20 b", "R 15 c", "R 10 d"}
        << QStringList{"result|c", "result|b", "result|ad"} << QList<int>{2};
    QTest::newRow("ids compare signed")
        << QStringList{"R -5 a", "R 3 b", "R -5 c"} << QStringList{"result|b", "result|ac"} << QList<int>{1};
    QTest::newRow("empty piece merges") << QStringList{"R 1 a", "R 1 "} << QStringList{"result|a"} << QList<int>{0};
}

void TestListModel::resultMerge()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, changedRows);
    CListModelCmdResult model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    play(model, script);
    QCOMPARE(shown(model), rows);
    QList<int> changedAt;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex topLeft = args[0].toModelIndex();
        QCOMPARE(args[1].toModelIndex(), topLeft);
        QVERIFY(args[2].value<QVector<int>>().isEmpty());
        changedAt << topLeft.row();
    }
    QCOMPARE(changedAt, changedRows);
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
    QTest::newRow("A B") << QStringList{"C 1 A", "C 2 B"} << "pppnn" << QStringList{"B", "A", "", "B", ""} << 0;
    QTest::newRow("A A B: a run recalled once") << QStringList{"C 1 A", "C 2 A", "C 3 B"} << "ppp"
                                                << QStringList{"B", "A", ""} << 3;
    QTest::newRow("results are skipped")
        << QStringList{"C 1 A", "R 1 ra", "C 2 B", "R 2 rb"} << "pppnn" << QStringList{"B", "A", "", "B", ""} << -1;
    QTest::newRow("repeat further back recalled again") << QStringList{"C 1 A", "C 2 B", "C 3 A"} << "pppp"
                                                        << QStringList{"A", "B", "A", ""} << 2;
    QTest::newRow("B A B B, there and back") << QStringList{"C 1 B", "C 2 A", "C 3 B", "C 4 B"} << "ppppnnn"
                                             << QStringList{"B", "A", "B", "", "A", "B", ""} << -1;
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
    QCOMPARE(model.sessionState().historyCursor, 2);
    QCOMPARE(model.previousCmd(), QString());
    QCOMPARE(model.nextCmd(), QString());
    // A cursor beyond the new row count is taken back to it before walking.
    play(model, {"C 4 X"});
    QCOMPARE(model.nextCmd(), QString());
    QCOMPARE(model.sessionState().historyCursor, -1);
    QCOMPARE(model.previousCmd(), QStringLiteral("X"));
}

void TestListModel::copyItem()
{
    CListModelCmdResult model;
    const QString page = debugLogHeader() + QStringLiteral("0\t<b>&<br>\n</body></html>\n");
    play(model, {"C 5 cat /log"});
    model.addResultText(page, 5);
    QVERIFY(model.data(model.index(0), CListModelCmdResult::ContentRole).toString() != page);

    QClipboard* clipboard = QGuiApplication::clipboard();
    model.copyItem(0);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), page); // raw page, not its rendering
    model.copyItem(1);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("cat /log"));
    model.copyItem(2);
    model.copyItem(-1);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("cat /log"));
}

void TestListModel::uiSizeFollowsTheScreen()
{
    CListModelCmdResult model;
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QSize size = screen->size();
    const int screenClass = model.sessionState().screenClass;
    QVERIFY(screenClass >= 0 && screenClass <= 2);
    // 1080 design pixels map onto the side (or enlarged side) the class scales by.
    const int side = screenClass == 2 ? qMin(size.width(), size.height())
                   : screenClass == 1 ? qMax(size.width(), size.height())
                                      : qMax(size.width(), size.height()) * 7 / 6;
    QCOMPARE(model.calculateUiSize(1080), side);
    QCOMPARE(model.calculateUiSize(0), 0);
}

void TestListModel::rowTextReaderParts_data()
{
    // Model rows: 0 = the debug-log page (raw text, not its rendering), 1 = command "ls".
    QTest::addColumn<bool>("ownModel");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    const QString page = debugLogHeader() + QStringLiteral("0\tboot<br>\n");
    QTest::newRow("whole raw page") << true << 0 << 0 << -1 << page;
    QTest::newRow("middle") << true << 1 << 1 << 1 << QStringLiteral("s");
    QTest::newRow("to the end") << true << 1 << 1 << 100 << QStringLiteral("s");
    QTest::newRow("from the end") << true << 1 << 2 << -1 << QString();
    QTest::newRow("from beyond the end") << true << 1 << 50 << 2 << QString();
    QTest::newRow("negative from") << true << 1 << -1 << 2 << QString();
    QTest::newRow("row equal to count") << true << 2 << 0 << -1 << QString();
    QTest::newRow("negative row") << true << -1 << 0 << -1 << QString();
    QTest::newRow("another model") << false << 0 << 0 << -1 << QString();
}

void TestListModel::rowTextReaderParts()
{
    QFETCH(bool, ownModel);
    QFETCH(int, row);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, expected);
    CListModelCmdResult model;
    play(model, {"C 5 ls"});
    model.addResultText(debugLogHeader() + QStringLiteral("0\tboot<br>\n"), 5);
    QStringListModel other({QStringLiteral("a")});
    QObject* target = ownModel ? static_cast<QObject*>(&model) : &other;
    const RowTextReader reader;
    QCOMPARE(reader.part(target, row, from, length), expected);
    const bool inRange = ownModel && row >= 0 && row < model.rowCount();
    QCOMPARE(reader.length(target, row), inRange ? model.rowText(row)->size() : 0);
}

void TestListModel::takenPortIsReported()
{
    CListModelCmdResult first;
    QVERIFY(first.udpLocalPort() != 0);
    QCOMPARE(first.property("udpBindError").toString(), QString());

    endpoints().consoleUdpPort = first.udpLocalPort(); // a second console on this machine
    CListModelCmdResult second;
    endpoints().consoleUdpPort = 0;
    QCOMPARE(second.udpLocalPort(), quint16(0));
    QVERIFY(second.property("udpBindError").toString().contains(QString::number(first.udpLocalPort())));
}

QTEST_MAIN(TestListModel)
#include "tst_list_model.moc"
