#include "app/view/LineFilter.h"
#include "app/view/RowFind.h"
#include "tests/app/view/FakeRows.h"

#include <QtTest>

#include <limits>

// The find over a row source without a window: the count and the steps round the ends, rows
// searched on as they grow, and the line filter, a row source over the rows that shows the lines
// holding a match (with the commands they belong to) as the output arrives.
class TestRowFind : public QObject
{
    Q_OBJECT
private slots:
    void stepsGoRoundTheEnds_data();
    void stepsGoRoundTheEnds();
    void growingRowsFindWhatWholeRowsHave_data();
    void growingRowsFindWhatWholeRowsHave();
    void filterShowsLinesWithAMatchAsTheyArrive_data();
    void filterShowsLinesWithAMatchAsTheyArrive();
};

using Kind = RowSource::Kind;
using Numbers = QList<int>;

namespace {

constexpr int kAfterAll = std::numeric_limits<int>::max();

// Rows written as "# command" for a command, anything else for output.
void addRows(FakeRows& rows, const QStringList& texts)
{
    for (const QString& text : texts)
        rows.add(text.startsWith(QLatin1String("# ")) ? Kind::Command : Kind::Output, text);
}

// What the filter shows of each row: "all", "none" or the text lines shown ("1,3").
QStringList shownLines(const LineFilter& filter)
{
    QStringList out;
    for (int row = 0; row < filter.rowCount(); ++row) {
        const QVector<int>* lines = filter.shownTextLines(row);
        if (!lines) {
            out << QStringLiteral("all");
        } else if (lines->isEmpty()) {
            out << QStringLiteral("none");
        } else {
            QStringList numbers;
            for (const int line : *lines)
                numbers << QString::number(line);
            out << numbers.join(QLatin1Char(','));
        }
    }
    return out;
}

} // namespace

void TestRowFind::stepsGoRoundTheEnds_data()
{
    // Three matches of "needle" (any case) in rows 0 and 2; a step starts from a place (a row
    // and an offset) and goes on ("+" next, "-" previous); the numbers it makes current.
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("fromOffset");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<Numbers>("numbers");
    QTest::newRow("on from the first row, round the end") << 0 << -1 << "++++" << Numbers{1, 2, 3, 1};
    QTest::newRow("back from the last row, round the start") << 2 << kAfterAll << "----" << Numbers{3, 2, 1, 3};
    QTest::newRow("on from a row without a match") << 1 << -1 << "+" << Numbers{2};
    QTest::newRow("back from a row without a match") << 1 << kAfterAll << "-" << Numbers{1};
    QTest::newRow("there and back") << 0 << -1 << "++-" << Numbers{1, 2, 1};
}

void TestRowFind::stepsGoRoundTheEnds()
{
    QFETCH(int, fromRow);
    QFETCH(int, fromOffset);
    QFETCH(QString, steps);
    QFETCH(Numbers, numbers);
    FakeRows rows;
    addRows(rows, {QStringLiteral("a needle here"), QStringLiteral("# grep hay"), QStringLiteral("NEEDLE, needle")});
    RowFind find(rows);
    find.setWord(QStringLiteral("needle"));
    find.syncRows();
    for (int row = 0; row < rows.rowCount(); ++row)
        find.searchRow(row);
    QVERIFY(find.recount());
    QCOMPARE(find.count(), 3);
    QCOMPARE(find.currentNumber(), 0);

    find.startFrom({fromRow, fromOffset});
    Numbers got;
    for (const QChar step : steps) {
        QVERIFY(find.step(step == QLatin1Char('+') ? 1 : -1));
        got << find.currentNumber();
        QVERIFY(find.isCurrent(find.current().row, {find.current().offset, 6}));
    }
    QCOMPARE(got, numbers);

    // A word found nowhere: no step, nothing current.
    find.setWord(QStringLiteral("absent"));
    for (int row = 0; row < rows.rowCount(); ++row)
        find.searchRow(row);
    find.recount();
    QCOMPARE(find.count(), 0);
    QVERIFY(!find.step(1));
    QCOMPARE(find.currentNumber(), 0);
}

void TestRowFind::growingRowsFindWhatWholeRowsHave_data()
{
    // The pieces a row grows by (each searched before the next comes).
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("word");
    QTest::newRow("a word across two pieces") << QStringList{"..nee", "dle..needle"} << "needle";
    QTest::newRow("a word ending a piece") << QStringList{"needle", "needle", "x"} << "needle";
    QTest::newRow("a Chinese word across two pieces") << QStringList{"一中", "文"} << "中文";
    QTest::newRow("a Chinese word in the second piece") << QStringList{"一二三", "中文"} << "中文";
    QTest::newRow("a byte at a time") << QString("ab needle ba").split(QString(), Qt::SkipEmptyParts) << "needle";
}

void TestRowFind::growingRowsFindWhatWholeRowsHave()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, word);
    FakeRows growing;
    const int row = growing.add(Kind::Output, QString());
    RowFind find(growing);
    find.setWord(word);
    find.syncRows();
    for (const QString& piece : pieces) {
        growing.append(row, piece);
        find.searchRow(row);
    }
    find.recount();

    FakeRows whole;
    whole.add(Kind::Output, pieces.join(QString()));
    RowFind once(whole);
    once.setWord(word);
    once.syncRows();
    once.searchRow(0);
    once.recount();

    auto starts = [](const RowFind& f) {
        QList<int> out;
        for (const TextMatcher::Match& m : f.matches(0))
            out << m.start;
        return out;
    };
    QVERIFY(once.count() > 0);
    QCOMPARE(starts(find), starts(once));
    QCOMPARE(find.count(), once.count());
}

void TestRowFind::filterShowsLinesWithAMatchAsTheyArrive_data()
{
    // Rows ("# " starts a command), pieces then appended to the last row one by one (each
    // searched and filtered before the next comes), and what shows of each row at the end.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("matching lines, headed by their command")
        << QStringList{"# logcat", "ok 1\nerror 2\nok 3\nerror 4"} << QStringList{} << QStringList{"all", "1,3"};
    QTest::newRow("a command without a shown line shows nothing")
        << QStringList{"# quiet", "ok\n", "# logcat", "error\n"} << QStringList{} << QStringList{"none", "none", "all", "0"};
    QTest::newRow("a command that matches itself shows")
        << QStringList{"# grep error", "nothing\n"} << QStringList{} << QStringList{"all", "none"};
    QTest::newRow("a match completing the last line shows it")
        << QStringList{"# tail", "ok\nlate err"} << QStringList{"or here\nok 7", "\n"} << QStringList{"all", "1"};
    QTest::newRow("a shown line that grows shows once")
        << QStringList{"# tail", "error 1"} << QStringList{" more", " and more\nok"} << QStringList{"all", "0"};
    QTest::newRow("a line that ended without a match stays out")
        << QStringList{"# tail", "plain"} << QStringList{" text\n", "error\n", "more"} << QStringList{"all", "1"};
    QTest::newRow("output arriving for an unshown command")
        << QStringList{"# dmesg", ""} << QStringList{"boot\n", "an error\n"} << QStringList{"all", "1"};
}

void TestRowFind::filterShowsLinesWithAMatchAsTheyArrive()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, shown);
    FakeRows source;
    addRows(source, rows);
    RowFind find(source);
    LineFilter filter(source, find);
    find.setWord(QStringLiteral("ERROR"));
    find.syncRows();
    for (int row = 0; row < source.rowCount(); ++row)
        find.searchRow(row);
    filter.refilterAll();
    const int last = source.rowCount() - 1;
    for (const QString& piece : pieces) {
        source.append(last, piece);
        find.searchRow(last);
        filter.filterRow(last);
        filter.updateCommands();
    }
    QCOMPARE(shownLines(filter), shown);

    // Decided anew from the start, the rows show the same.
    filter.refilterAll();
    QCOMPARE(shownLines(filter), shown);
    // The filter shows the rows' own text.
    QCOMPARE(filter.text(last).toString(), source.text(last).toString());
}

QTEST_MAIN(TestRowFind)
#include "tst_row_find.moc"
