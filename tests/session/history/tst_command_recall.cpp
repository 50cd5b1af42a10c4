#include "session/history/CommandHistory.h"
#include "session/history/CommandRecall.h"
#include "session/rows/CommandRows.h"

#include <QTemporaryDir>
#include <QtTest>

// Up and Down in the command line: the session's own commands first (their walk is
// tst_list_model's), then the kept history of every tab and run, and back out.
class TestCommandRecall : public QObject
{
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
    void sendingStartsTheWalkAgain();
    void anotherTabSendingMidWalkMovesNothing();

private:
    QTemporaryDir dir;
};

namespace {
// Rows from a compact script, oldest first: "C <id> <text>" a command, "R <id> <text>" output.
void play(CommandRows& rows, const QStringList& script)
{
    for (const QString& step : script) {
        const QStringList f = step.split(QLatin1Char(' '));
        const QString text = f.mid(2).join(QLatin1Char(' '));
        if (f[0] == QLatin1String("C"))
            rows.addCommand(text, f[1].toInt());
        else
            rows.addResult(text, f[1].toInt());
    }
}

// What the command line shows after each key, as the form does it: Up puts what it gets on the
// line unless that is empty (the line stays), Down puts what it gets, empty too.
QStringList press(CommandRecall& recall, QString& line, const QString& keys)
{
    QStringList shown;
    for (const QChar key : keys) {
        if (key == QLatin1Char('u')) {
            const QString older = recall.previous(line);
            if (!older.isEmpty())
                line = older;
        } else {
            line = recall.next(line);
        }
        shown << line;
    }
    return shown;
}
} // namespace

void TestCommandRecall::walk_data()
{
    QTest::addColumn<QStringList>("session"); // the tab's rows
    QTest::addColumn<QStringList>("kept");    // the kept history, oldest first
    QTest::addColumn<QString>("line");        // the command line before the first key
    QTest::addColumn<QString>("keys");        // u = Up, d = Down
    QTest::addColumn<QStringList>("shown");   // the line after each key

    QTest::newRow("a fresh tab goes straight into the kept history")
        << QStringList{} << QStringList{"x", "y"} << "" << "uuudd" << QStringList{"y", "x", "x", "y", ""};
    QTest::newRow("the session first, then the kept, and back out the same way")
        << QStringList{"C 1 a", "R 1 ra", "C 2 b"} << QStringList{"x", "y"} << ""
        << "uuuuudddddd" << QStringList{"b", "a", "y", "x", "x", "y", "a", "b", "", "", ""};
    QTest::newRow("the session's commands are not recalled again from the kept history")
        << QStringList{"C 1 a", "C 2 b"} << QStringList{"x", "a", "y", "b"} << ""
        << "uuuuudd" << QStringList{"b", "a", "y", "x", "x", "y", "a"};
    QTest::newRow("only session commands kept: the walk ends at the session's oldest")
        << QStringList{"C 1 a", "C 2 b"} << QStringList{"a", "b"} << "" << "uuudd" << QStringList{"b", "a", "a", "b", ""};
    QTest::newRow("a session run recalled once, then the kept")
        << QStringList{"C 1 a", "C 2 a", "C 3 b"} << QStringList{"x"} << "" << "uuuuddd"
        << QStringList{"b", "a", "x", "x", "a", "b", ""};
    QTest::newRow("the oldest row a result: back to the oldest command")
        << QStringList{"R 0 r", "C 1 a"} << QStringList{"x"} << "" << "uuddd" << QStringList{"a", "x", "a", "", ""};
    QTest::newRow("the text on the line is not offered again")
        << QStringList{} << QStringList{"x", "query vod/debuglog.html"} << "query vod/debuglog.html" << "uuddd"
        << QStringList{"x", "x", "query vod/debuglog.html", "", ""};
    QTest::newRow("nothing kept: the session's walk as it was")
        << QStringList{"C 1 a", "C 2 b"} << QStringList{} << "" << "uuudd" << QStringList{"b", "a", "a", "b", ""};
    QTest::newRow("nothing at all: Up leaves the typed line, Down empties it")
        << QStringList{} << QStringList{} << "typed" << "ud" << QStringList{"typed", ""};
    QTest::newRow("Down first does nothing, then Up goes in")
        << QStringList{} << QStringList{"x"} << "" << "du" << QStringList{"", "x"};
}

void TestCommandRecall::walk()
{
    QFETCH(QStringList, session);
    QFETCH(QStringList, kept);
    QFETCH(QString, line);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    CommandHistory history(dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
    for (const QString& command : kept)
        QVERIFY(history.add(command));
    CommandRows rows;
    play(rows, session);
    CommandRecall recall(rows);
    recall.setHistory(&history);
    QCOMPARE(press(recall, line, keys), shown);
}

void TestCommandRecall::sendingStartsTheWalkAgain()
{
    CommandHistory history(dir.filePath(QStringLiteral("send")));
    QVERIFY(history.add(QStringLiteral("x")));
    CommandRows rows;
    play(rows, {"C 1 a"});
    CommandRecall recall(rows);
    recall.setHistory(&history);
    QString line;
    QCOMPARE(press(recall, line, QStringLiteral("uu")), (QStringList{"a", "x"}));
    QVERIFY(recall.inKeptHistory());
    // "x" sent again, as the model does it: the rows' walk and this one start again.
    rows.resetHistory();
    play(rows, {"C 2 x"});
    QVERIFY(history.add(QStringLiteral("x")));
    recall.reset();
    line.clear();
    QCOMPARE(press(recall, line, QStringLiteral("uuud")), (QStringList{"x", "a", "a", "x"}));
}

void TestCommandRecall::anotherTabSendingMidWalkMovesNothing()
{
    CommandHistory history(dir.filePath(QStringLiteral("shared")));
    for (const char* command : {"v", "w", "x"})
        QVERIFY(history.add(QLatin1String(command)));
    CommandRows rows;
    CommandRecall recall(rows);
    recall.setHistory(&history);
    QString line;
    QCOMPARE(press(recall, line, QStringLiteral("uu")), (QStringList{"x", "w"}));
    QVERIFY(history.add(QStringLiteral("from another tab"))); // now the newest: every index moves by one
    QCOMPARE(press(recall, line, QStringLiteral("uddd")), (QStringList{"v", "w", "x", "from another tab"}));
}

QTEST_GUILESS_MAIN(TestCommandRecall)
#include "tst_command_recall.moc"
