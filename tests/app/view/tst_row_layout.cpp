#include "app/view/GlyphWidths.h"
#include "app/view/RowLayout.h"
#include "tests/app/view/FakeRows.h"

#include <QGuiApplication>
#include <QtTest>

// The layout of a row source's rows without a window: rows that grow laid out as if whole, the
// lines a source lists shown whole, the first line short of the time stamp, and the place under
// a point.
class TestRowLayout : public QObject
{
    Q_OBJECT
private slots:
    void growingRowsAreLaidOutAsWholeOnes_data();
    void growingRowsAreLaidOutAsWholeOnes();
    void listedTextLinesShowWithAllTheirWrappedLines_data();
    void listedTextLinesShowWithAllTheirWrappedLines();
    void firstLineLeavesRoomForTheTimeStamp();
    void positionUnderAPoint_data();
    void positionUnderAPoint();
};

using Kind = RowSource::Kind;
using Lines = QVector<int>;

namespace {

// Sizes as the window's defaults, `columns` characters of the fixed-pitch font wide.
RowLayout::Metrics metrics(int columns)
{
    RowLayout::Metrics m;
    QFont result = fixedPitchFont();
    result.setPixelSize(16);
    result.setKerning(false);
    m.resultGlyphs = GlyphWidths(result);
    m.commandGlyphs = m.resultGlyphs;
    m.timeFont = QGuiApplication::font();
    m.timeFont.setPixelSize(m.timePixelSize);
    m.width = 2 * (m.rowInset + m.textMargin) + columns * m.resultGlyphs.advance(U'x', 0) + 0.5;
    return m;
}

// Every row of the layout's source laid out from its start.
void layOutAll(RowLayout& layout)
{
    layout.beginFullLayout();
    layout.syncRows();
    for (int row = 0; row < layout.rowCount(); ++row)
        layout.layOutRow(row);
    layout.updateTops();
}

// The lines `row` shows, as text.
QStringList shown(const RowLayout& layout, int row)
{
    QStringList lines;
    for (int i = 0; i < layout.shownLineCount(row); ++i) {
        const int line = layout.wrapLineOf(row, i);
        lines << layout.rowSource().text(row).text(layout.lineStart(row, line), layout.lineEnd(row, line));
    }
    return lines;
}

qreal frame(const RowLayout& layout)
{
    return 2 * (layout.metrics().rowInset + layout.metrics().textMargin);
}

} // namespace

void TestRowLayout::growingRowsAreLaidOutAsWholeOnes_data()
{
    // A command, then output arriving in pieces (each laid out before the next comes).
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("a word cut between pieces") << QStringList{"alpha be", "ta gamma delta ", "epsilon"};
    QTest::newRow("line breaks at a piece's end and start") << QStringList{"one two three\n", "\nfour", "\n"};
    QTest::newRow("a token longer than the line") << QStringList{"0123456789abcdef", "ghijklmnop", "qrst uv"};
    QTest::newRow("Chinese, a piece a character") << QStringList{"中", "文字", "的", "行很长很长很长\n", "末"};
}

void TestRowLayout::growingRowsAreLaidOutAsWholeOnes()
{
    QFETCH(QStringList, pieces);
    FakeRows growing;
    growing.add(Kind::Command, QStringLiteral("# cat"));
    const int row = growing.add(Kind::Output, QString());
    RowLayout layout(growing);
    layout.setMetrics(metrics(12));
    layOutAll(layout);
    for (const QString& piece : pieces) {
        growing.append(row, piece);
        layout.markDirty(row);
        QCOMPARE(layout.firstStaleRow(), row);
        layout.layOutRow(row);
        layout.updateTops();
    }

    FakeRows whole;
    whole.add(Kind::Command, QStringLiteral("# cat"));
    whole.add(Kind::Output, pieces.join(QString()));
    RowLayout fresh(whole);
    fresh.setMetrics(metrics(12));
    layOutAll(fresh);

    QCOMPARE(shown(layout, row), shown(fresh, row));
    QCOMPARE(shown(layout, row).join(QString()).remove(QLatin1Char('\n')), pieces.join(QString()).remove(QLatin1Char('\n')));
    QCOMPARE(layout.height(row), fresh.height(row));
    QCOMPARE(layout.top(row), fresh.top(row));
    QCOMPARE(layout.contentHeight(), layout.top(row) + layout.height(row));
    QCOMPARE(layout.height(row), layout.shownLineCount(row) * layout.glyphs(row).lineHeight() + frame(layout));
}

void TestRowLayout::listedTextLinesShowWithAllTheirWrappedLines_data()
{
    // Text arriving in pieces, 10 columns wide; after each piece the source lists those of
    // `listed` that the text has so far (as the line filter does).
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<Lines>("listed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("wrapped lines of listed lines only")
        << QStringList{"short\nthis line wraps twice over\nend\n"} << Lines{1, 2}
        << QStringList{"this line ", "wraps ", "twice over", "end"};
    QTest::newRow("the last line grows and wraps further")
        << QStringList{"x\nabc de", "fghij klmno", "pq\n"} << Lines{1} << QStringList{"abc ", "defghij ", "klmnopq"};
    QTest::newRow("nothing listed: the row takes no room") << QStringList{"a\nb\n"} << Lines{} << QStringList{};
}

void TestRowLayout::listedTextLinesShowWithAllTheirWrappedLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(Lines, listed);
    QFETCH(QStringList, expected);
    FakeRows rows;
    rows.add(Kind::Command, QStringLiteral("# grep"));
    const int row = rows.add(Kind::Output, QString());
    RowLayout layout(rows);
    layout.setMetrics(metrics(10));
    layOutAll(layout);
    for (const QString& piece : pieces) {
        rows.append(row, piece);
        Lines sofar;
        for (const int line : listed)
            if (line < rows.text(row).lineCount())
                sofar << line;
        rows.showLines(row, sofar);
        layout.markDirty(row);
        layout.layOutRow(row);
        layout.updateTops();
    }
    QCOMPARE(shown(layout, row), expected);
    QCOMPARE(layout.height(row), expected.isEmpty() ? 0.0 : expected.size() * layout.glyphs(row).lineHeight() + frame(layout));
    QCOMPARE(layout.contentHeight(), layout.height(0) + layout.height(row));
    // Every line again: the same wrap, all of it shown.
    rows.showLines(row, std::nullopt);
    layout.reshowRow(row);
    layout.updateTops();
    QCOMPARE(layout.shownLineCount(row), layout.wrapLineCount(row));
    QCOMPARE(shown(layout, row).join(QString()), QString(pieces.join(QString())).remove(QLatin1Char('\n')));
}

void TestRowLayout::firstLineLeavesRoomForTheTimeStamp()
{
    FakeRows rows;
    const QString token = QStringLiteral("x").repeated(100);
    const int stamped = rows.add(Kind::Output, token, QStringLiteral("12:34:56"));
    const int later = rows.add(Kind::Output, QStringLiteral("first\n") + token, QStringLiteral("12:34:57"));
    RowLayout layout(rows);
    layout.setMetrics(metrics(30));
    layOutAll(layout);

    const int firstLine = layout.lineEnd(stamped, 0) - layout.lineStart(stamped, 0);
    const int secondLine = layout.lineEnd(stamped, 1) - layout.lineStart(stamped, 1);
    QCOMPARE(secondLine, 30);
    QVERIFY2(firstLine < secondLine, qPrintable(QString::number(firstLine)));
    const QRectF stamp = layout.timeRect(stamped, layout.top(stamped));
    const qreal firstRight = layout.textLeft() + firstLine * layout.glyphs(stamped).advance(U'x', 0);
    QVERIFY2(firstRight < stamp.left(), qPrintable(QStringLiteral("%1 %2").arg(firstRight).arg(stamp.left())));
    QVERIFY(layout.stampShown(stamped));

    // Shown from a later line, a row has no room for its stamp.
    rows.showLines(later, Lines{1});
    layout.reshowRow(later);
    QVERIFY(layout.height(later) > 0);
    QVERIFY(!layout.stampShown(later));
}

void TestRowLayout::positionUnderAPoint_data()
{
    // Rows, 10 columns wide: "one"; "hidden" (no line listed); "alpha beta gamma\nend", which
    // shows "alpha beta ", "gamma", "end". A point: a row and a shown line (-1: the row's top
    // margin, -2: its top edge, 9: below its last line; row -1: above all rows, 9: below them)
    // and a column.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("line");
    QTest::addColumn<qreal>("column");
    QTest::addColumn<int>("expectedRow");
    QTest::addColumn<int>("expectedOffset");
    QTest::newRow("on a character") << 2 << 0 << 2.25 << 2 << 2;
    QTest::newRow("past a character's middle") << 2 << 0 << 2.75 << 2 << 3;
    QTest::newRow("on a wrapped line") << 2 << 1 << 1.25 << 2 << 12;
    QTest::newRow("past a line's end") << 2 << 2 << 8.0 << 2 << 20;
    QTest::newRow("left of the text") << 2 << 1 << -2.0 << 2 << 11;
    QTest::newRow("in a row's top margin") << 0 << -1 << 2.0 << 0 << 0;
    QTest::newRow("below a row's last line") << 0 << 9 << 0.0 << 0 << 3;
    QTest::newRow("a row that shows nothing is passed over") << 2 << -2 << 0.0 << 2 << 0;
    QTest::newRow("above the rows") << -1 << 0 << 3.0 << 0 << 0;
    QTest::newRow("below the rows") << 9 << 0 << 3.0 << 2 << 20;
}

void TestRowLayout::positionUnderAPoint()
{
    QFETCH(int, row);
    QFETCH(int, line);
    QFETCH(qreal, column);
    QFETCH(int, expectedRow);
    QFETCH(int, expectedOffset);
    FakeRows rows;
    rows.add(Kind::Output, QStringLiteral("one"));
    const int hidden = rows.add(Kind::Output, QStringLiteral("hidden"));
    rows.add(Kind::Output, QStringLiteral("alpha beta gamma\nend"));
    rows.showLines(hidden, Lines{});
    RowLayout layout(rows);
    layout.setMetrics(metrics(10));
    layOutAll(layout);
    QCOMPARE(layout.height(hidden), 0.0);
    QCOMPARE(layout.shownLineCount(2), 3);

    const qreal lineHeight = layout.glyphs(0).lineHeight();
    qreal y = 0;
    if (row < 0)
        y = -1;
    else if (row >= rows.rowCount())
        y = layout.contentHeight() + 1;
    else if (line < 0)
        y = layout.top(row) + (line == -1 ? 1 : 0);
    else if (line >= layout.shownLineCount(row))
        y = layout.top(row) + layout.height(row) - 2;
    else
        y = layout.textTop(row) + (line + 0.5) * lineHeight;
    const qreal x = layout.textLeft() + column * layout.glyphs(0).advance(U'x', 0);
    const TextPosition at = layout.positionAt(x, y);
    QCOMPARE(at.row, expectedRow);
    QCOMPARE(at.offset, expectedOffset);
    if (row >= 0 && row < rows.rowCount())
        QCOMPARE(layout.rowAt(y), expectedRow);
}

QTEST_MAIN(TestRowLayout)
#include "tst_row_layout.moc"
