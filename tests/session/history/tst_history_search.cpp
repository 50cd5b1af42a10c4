/*
 * Drives HistorySearch over a CommandHistory written to a temporary folder and checks what a user
 * would see after each key. run() fills the history, begins the search and replays a small step
 * script, recording match and outcome after each step; the test then reads the rest from the same
 * search object. One test compares the whole record, the other how the search ends: the line
 * handed back, the active flag and the number of change signals.
 */
#include "session/history/CommandHistory.h"
#include "session/history/HistorySearch.h"

#include <QTemporaryDir>
#include <QtTest>

// Ctrl+R's reverse incremental search through the kept history, step by step.
class TestHistorySearch : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void endsWithTheMatchOrTheLineAsItWas_data();
    void endsWithTheMatchOrTheLineAsItWas();

private:
    // Runs `steps` on a search through `kept` (oldest first) begun on a line holding "typed":
    // "q<text>" types the query, "o" older, "n" newer. Each step gives "<match>|<outcome>".
    QStringList run(const QStringList& kept, const QStringList& steps, HistorySearch& search);

    // One folder serves all rows, so each row's history needs a file name of its own; run() takes
    // the row's tag for that.
    QTemporaryDir dir;
    // A member and not a local of run(): the search is given a bare pointer to it and is still
    // used after run() has returned, when it is accepted, cancelled or begun again.
    std::unique_ptr<CommandHistory> history;
};

QStringList TestHistorySearch::run(const QStringList& kept, const QStringList& steps, HistorySearch& search)
{
    history = std::make_unique<CommandHistory>(dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
    for (const QString& command : kept)
        history->add(command);
    search.setHistory(history.get());
    search.begin(QStringLiteral("typed"));
    QStringList out;
    // Turns the outcome into its enumerator's name, so the rows can spell it out as in "ls|Found".
    const QMetaEnum outcomes = QMetaEnum::fromType<HistorySearch::Outcome>();
    for (const QString& step : steps) {
        // A lone "q" sets an empty query, as when the user deletes all they typed. Blanks after
        // the "q" belong to the query, and a step that is neither "q..." nor "o" counts as newer.
        if (step.startsWith(QLatin1Char('q')))
            search.setQuery(step.mid(1));
        else if (step == QLatin1String("o"))
            search.older();
        else
            search.newer();
        out << search.match() + QLatin1Char('|') + QLatin1String(outcomes.valueToKey(int(search.outcome())));
    }
    return out;
}

void TestHistorySearch::steps_data()
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("seen");

    // The last entry is the newest. "l" and "ls" stop there, "ls " needs the blank and so goes
    // past "df" to "LS /system", and "ls -" fits only the oldest entry.
    const QStringList kept{"ls -l /data", "cat /proc/uptime", "LS /system", "df", "ls"};
    QTest::newRow("typing narrows to the newest that contains it")
        << kept << QStringList{"ql", "qls", "qls ", "qls -"}
        << QStringList{"ls|Found", "ls|Found", "LS /system|Found", "ls -l /data|Found"};
    // "df" and "cat /proc/uptime" lie between the matches and are stepped over. The fourth step
    // finds nothing older and changes only the outcome.
    QTest::newRow("older steps back, whatever the case, to the oldest and no further")
        << kept << QStringList{"qls", "o", "o", "o"}
        << QStringList{"ls|Found", "LS /system|Found", "ls -l /data|Found", "ls -l /data|NoOlder"};
    QTest::newRow("newer steps forward again, to the newest and no further")
        << kept << QStringList{"qls", "o", "o", "n", "n", "n"}
        << QStringList{"ls|Found", "LS /system|Found", "ls -l /data|Found", "LS /system|Found", "ls|Found", "ls|NoNewer"};
    // A failed query leaves the last match in place, and stepping older on it stays NoMatch.
    // Shortening the query to "uptim" finds the same entry again.
    QTest::newRow("no match keeps the last one")
        << kept << QStringList{"quptime", "quptimex", "o", "quptim"}
        << QStringList{"cat /proc/uptime|Found", "cat /proc/uptime|NoMatch", "cat /proc/uptime|NoMatch",
                       "cat /proc/uptime|Found"};
    QTest::newRow("no match at all") << kept << QStringList{"qreboot", "o", "n"}
                                     << QStringList{"|NoMatch", "|NoMatch", "|NoMatch"};
    QTest::newRow("an emptied query waits, the match stays")
        << kept << QStringList{"qdf", "q", "o"} << QStringList{"df|Found", "df|Waiting", "df|Waiting"};
    QTest::newRow("nothing kept") << QStringList{} << QStringList{"qls", "o"} << QStringList{"|NoMatch", "|NoMatch"};
    // The second query fits neither entry, as the break follows 文 and not "t", so the first match
    // stays beside NoMatch.
    QTest::newRow("Chinese, and a line break inside")
        << QStringList{QStringLiteral("echo 中文\nls"), "ls"} << QStringList{QStringLiteral("q中文"), "qt\nl"}
        << QStringList{QStringLiteral("echo 中文\nls|Found"), QStringLiteral("echo 中文\nls|NoMatch")};
}

void TestHistorySearch::steps()
{
    QFETCH(QStringList, kept);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, seen);
    HistorySearch search;
    QCOMPARE(run(kept, steps, search), seen);
}

void TestHistorySearch::endsWithTheMatchOrTheLineAsItWas_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("line");

    QTest::newRow("accepted: the match") << QStringList{"qca", "o"} << true << "cat /a";
    QTest::newRow("accepted after no match: the last match") << QStringList{"qcat /b", "qcat /bx"} << true << "cat /b";
    QTest::newRow("accepted, nothing found: the line as it was") << QStringList{"qzz"} << true << "typed";
    QTest::newRow("cancelled: the line as it was") << QStringList{"qca"} << false << "typed";
}

void TestHistorySearch::endsWithTheMatchOrTheLineAsItWas()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, accept);
    QFETCH(QString, line);
    HistorySearch search;
    // Set up before run(), so that the signal from begin() is counted too.
    QSignalSpy changed(&search, &HistorySearch::changed);
    run({"cat /a", "cat /b"}, steps, search);
    QVERIFY(search.isActive());
    QCOMPARE(accept ? search.accept() : search.cancel(), line);
    QVERIFY(!search.isActive());
    // For the row "qca", "o" that makes 1 + 2 + 1 = 4. A step that finds nothing signals as well,
    // since the outcome is part of what is shown.
    QCOMPARE(changed.count(), 1 + steps.size() + 1); // begun, each step, ended
    // A new search starts afresh.
    search.begin(QStringLiteral("again"));
    QCOMPARE(search.match(), QString());
    QCOMPARE(search.outcome(), HistorySearch::Outcome::Waiting);
    QCOMPARE(search.cancel(), QStringLiteral("again"));
}

QTEST_GUILESS_MAIN(TestHistorySearch)
#include "tst_history_search.moc"
