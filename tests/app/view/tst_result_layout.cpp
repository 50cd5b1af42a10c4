/*
 * Tests the line index of ResultText, the wrapping of RowWrap and the search of TextMatcher,
 * without a view around them. What they share is growth: a row's text arrives in pieces, and
 * working piece by piece must give the same result as working on the whole text. Tables cover the
 * single rules, and two longer tests feed generated text in small steps. Offsets are bytes of the
 * UTF-8 text, not characters.
 */
#include "app/view/GlyphWidths.h"
#include "app/view/RowWrap.h"
#include "app/view/TextMatcher.h"
#include "session/text/ResultText.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>

// The pieces under the result view: a row's line index, its wrapping and the find.
class TestResultLayout : public QObject
{
    Q_OBJECT
private slots:
    void lineIndex_data();
    void lineIndex();
    void wrapInPiecesEqualsWrapWhole();
    void wrapBreaks_data();
    void wrapBreaks();
    void find_data();
    void find();
    void findInPiecesMissesNothing();
};

void TestResultLayout::lineIndex_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("lines");
    // An empty text still has one line, an empty one: the line count is the number of line feeds
    // plus one.
    QTest::newRow("empty") << QStringList{} << QStringList{""};
    QTest::newRow("line feed ends a line") << QStringList{"a\n"} << QStringList{"a", ""};
    // The pieces join to "abc\nd\n\ne". The first line grows across two pieces, and the two line
    // feeds in a row leave an empty line between "d" and "e".
    QTest::newRow("split across pieces") << QStringList{"ab", "c\nd", "\n\ne"} << QStringList{"abc", "d", "", "e"};
    QTest::newRow("multi-byte text") << QStringList{"中文\n", "ümlaut"} << QStringList{"中文", "ümlaut"};
}

void TestResultLayout::lineIndex()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, lines);
    ResultText text;
    for (const QString& piece : pieces)
        text.append(piece);
    QCOMPARE(text.toString(), pieces.join(QString()));
    QStringList got;
    for (int i = 0; i < text.lineCount(); ++i)
        got << text.lineText(i);
    QCOMPARE(got, lines);
    for (int i = 0; i < text.lineCount(); ++i) {
        QCOMPARE(text.lineAt(text.lineStart(i)), i);
        // For the last line the end is the end of the text, so lineAt must also accept the offset
        // just past the last byte.
        QCOMPARE(text.lineAt(text.lineEnd(i)), i); // a line break belongs to its line
    }
}

// The shown lines of `text` wrapped at `width`, taken in pieces of `piece` bytes.
static QStringList wrapped(const QByteArray& text, qreal width, const GlyphWidths& glyphs, int piece)
{
    RowWrap wrap;
    wrap.reset(width);
    // extend gets the text from its beginning each time, not just the new piece. The end is tested
    // after the call, so even an empty text is handed over once. `piece` must be positive, or the
    // loop would not end.
    for (int end = piece; ; end += piece) {
        wrap.extend(text.left(std::min<int>(end, text.size())), glyphs);
        if (end >= text.size())
            break;
    }
    QStringList lines;
    const QVector<int>& starts = wrap.lineStarts();
    // A line runs up to the next start, the last one to the end of the text, so line breaks and
    // hanging blanks stay in the lines.
    for (int i = 0; i < starts.size(); ++i)
        lines << QString::fromUtf8(text.mid(starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]));
    return lines;
}

void TestResultLayout::wrapInPiecesEqualsWrapWhole()
{
    // Random words, blanks, tabs, line breaks and Chinese: pieces cut anywhere in a UTF-8
    // sequence's neighbourhood give the same lines as the whole text.
    GlyphWidths glyphs(fixedPitchFont());
    // The fixed seed gives the same text in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QString text;
    const QStringList parts{"word", " ", "\t", "\n", "中文字", "a-very-long-token-without-blanks-", "  "};
    for (int i = 0; i < 2000; ++i)
        text += parts.at(random.bounded(parts.size()));
    const QByteArray bytes = text.toUtf8();
    const QStringList whole = wrapped(bytes, 300, glyphs, bytes.size());
    // Wrapping only cuts: the lines joined together must give back the text, with nothing lost or
    // doubled.
    QCOMPARE(whole.join(QString()), text);
    for (int piece : {1, 3, 7, 64, 1000}) {
        // Whole characters only: a piece ends where a UTF-8 sequence does.
        RowWrap wrap;
        wrap.reset(300);
        int end = 0;
        while (end < bytes.size()) {
            end = std::min<int>(end + piece, bytes.size());
            // Bytes of the form 10xxxxxx continue a UTF-8 sequence. For 中 (E4 B8 AD) a piece of 1
            // would end after E4; the loop moves the end past B8 and AD, to 3.
            while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
                ++end;
            wrap.extend(bytes.left(end), glyphs);
        }
        QStringList lines;
        const QVector<int>& starts = wrap.lineStarts();
        for (int i = 0; i < starts.size(); ++i)
            lines << QString::fromUtf8(bytes.mid(starts[i], (i + 1 < starts.size() ? starts[i + 1] : bytes.size()) - starts[i]));
        QCOMPARE(lines, whole);
    }
}

void TestResultLayout::wrapBreaks_data()
{
    // Widths in characters of the fixed-pitch font.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits") << "abc def" << 10 << QStringList{"abc def"};
    QTest::newRow("at the blank") << "abc def ghi" << 8 << QStringList{"abc def ", "ghi"};
    QTest::newRow("long word anywhere") << "abcdefghijkl" << 5 << QStringList{"abcde", "fghij", "kl"};
    QTest::newRow("word moves down whole") << "ab cdefgh" << 6 << QStringList{"ab ", "cdefgh"};
    // The word first moves down behind "ab ", then is cut after six letters because it does not
    // fit a line of its own either.
    QTest::newRow("moved word still too long") << "ab cdefghijk" << 6 << QStringList{"ab ", "cdefgh", "ijk"};
    // The five blanks stay on the full line although it is then ten characters long, so the next
    // line starts with "f".
    QTest::newRow("blanks hang at the end") << "abcde     f" << 5 << QStringList{"abcde     ", "f"};
    QTest::newRow("line breaks start lines") << "ab\n\ncd" << 5 << QStringList{"ab\n", "\n", "cd"};
}

void TestResultLayout::wrapBreaks()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QStringList, lines);
    GlyphWidths glyphs(fixedPitchFont());
    // The half pixel of slack keeps a last character that just fits from being pushed down by
    // rounding in the summed widths.
    const qreal width = columns * glyphs.advance(U'x', 0) + 0.5;
    // A piece of 1 << 20 bytes is larger than any text in the table, so each is wrapped in one go.
    QCOMPARE(wrapped(text.toUtf8(), width, glyphs, 1 << 20), lines);
}

void TestResultLayout::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<int>>("starts"); // byte offsets
    QTest::newRow("any case") << "Needle needle NEEDLE nEeDlE" << "needle" << QList<int>{0, 7, 14, 21};
    // After the match at 0 the search goes on at 2, so the one at 1 is not reported.
    QTest::newRow("no overlap") << "aaaa" << "aa" << QList<int>{0, 2};
    QTest::newRow("word longer than text") << "ab" << "abc" << QList<int>{};
    // Each Chinese character takes three bytes and the blank one, which puts the word at 7.
    QTest::newRow("after multi-byte text") << "中文 error" << "ERROR" << QList<int>{7};
    QTest::newRow("non-ASCII word, any case") << "Ärger ärger" << "ärger" << QList<int>{0, 7};
    QTest::newRow("non-ASCII word on later lines") << "x\n中文\n 中文" << "中文" << QList<int>{2, 10};
    // The "A" at 1 and the "a" at 3 are followed by "x", so the search must go on past both to the
    // match at 5.
    QTest::newRow("first letter in both cases") << "xAxaxab" << "ab" << QList<int>{5};
}

void TestResultLayout::find()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(QList<int>, starts);
    QVector<TextMatcher::Match> matches;
    TextMatcher(word).findAll(text.toUtf8(), 0, matches);
    QList<int> got;
    for (const TextMatcher::Match& m : matches) {
        got << m.start;
        // The length counts bytes like the start, so the match is cut from the UTF-8 text before
        // it is decoded.
        QCOMPARE(QString::fromUtf8(text.toUtf8().mid(m.start, m.length)).toLower(), word.toLower());
    }
    QCOMPARE(got, starts);
}

void TestResultLayout::findInPiecesMissesNothing()
{
    // As the view searches a growing row: from a word's length before the old end.
    const QByteArray text = QByteArray("..needle..").repeated(500);
    const TextMatcher matcher(QStringLiteral("needle"));
    QVector<TextMatcher::Match> matches;
    int searched = 0;
    // The condition looks at what was searched, not at `end`: the last step asks for 5005 bytes
    // and gets the 5000 there are.
    for (int end = 7; searched < text.size(); end += 7) {
        const QByteArray sofar = text.left(end);
        // 6 is the length of "needle". The first piece ends at 7, after "..needl"; the next search
        // starts at 7 - 6 + 1 = 2, just where the word begins.
        int from = std::max(0, searched - 6 + 1);
        // Not inside the last match, or a word that overlaps itself, such as "aa" in "aaa", could
        // be found there again.
        if (!matches.isEmpty())
            from = std::max(from, matches.last().start + matches.last().length);
        matcher.findAll(sofar, from, matches);
        searched = sofar.size();
    }
    // The exact count shows a word missed at a piece's edge as well as one found twice.
    QCOMPARE(matches.size(), 500);
}

QTEST_MAIN(TestResultLayout)
#include "tst_result_layout.moc"
