/*
 * Checks how escape sequences in received bytes become a style, a stripped log and a shown text
 * with style runs. Data-driven cases feed bytes to TextStyle::applySgr,
 * TerminalEscapes::withoutSgr and StyledText::extend and compare with values written out by hand.
 * The piecewise cases then repeat the same bytes cut at other places and expect the result of the
 * uncut input, so a decision may not depend on where the bytes happened to end. StyledText is
 * handed the whole output so far on each call, while SgrStripper is handed only the new piece and
 * must be asked for its rest at the end.
 */
#include "session/text/StyledText.h"
#include "session/text/TerminalEscapes.h"
#include "session/text/TextStyle.h"

#include <QtTest>

// QTest keeps each table cell in a QVariant, so addColumn and QFETCH need TextStyle to be a
// registered metatype.
Q_DECLARE_METATYPE(TextStyle)

// The escape sequences in a box's output: what an SGR sequence sets, what the transcript keeps
// without them, and the shown text with its style runs, whole or in pieces cut anywhere.
class TestTerminalEscapes : public QObject
{
    Q_OBJECT
private slots:
    void sgrSetsTheStyle_data();
    void sgrSetsTheStyle();
    void withoutSgrKeepsEverythingElse_data();
    void withoutSgrKeepsEverythingElse();
    void strippingPiecesEqualsStrippingTheWhole();
    void shownTextAndRunsAreTheSameInAnyPieces_data();
    void shownTextAndRunsAreTheSameInAnyPieces();
    void cutOffSequenceWaitsForItsRest();
};

namespace {
using Colour = TextStyle::Colour;

// Starts from a default TextStyle, so a field that is not set here, such as caret, keeps its
// default, and a difference in it also fails the comparison.
TextStyle style(Colour fg, Colour bg = Colour(), bool bold = false, bool underline = false, bool reverse = false)
{
    TextStyle s;
    s.foreground = fg;
    s.background = bg;
    s.bold = bold;
    s.underline = underline;
    s.reverse = reverse;
    return s;
}

// "text@fg/bg..." of each run, for readable comparisons.
QString describe(const StyledText& text)
{
    // Only the foreground, caret and bold reach the string; background, underline and reverse are
    // covered by the applySgr table instead. For a 24-bit colour just the red part would show.
    // Text before the first run does not appear at all, so "a red b" with one red word gives
    // "red@1| b@-".
    QStringList out;
    const QVector<StyledText::Run>& runs = text.runs();
    for (int i = 0; i < runs.size(); ++i) {
        // Runs store only a start, as a byte offset into the UTF-8 text. A run ends where the next
        // one starts, and the last one ends with the text. In "中文字" the second run starts at byte
        // 6, not at character 2.
        const int end = i + 1 < runs.size() ? runs[i + 1].start : text.text().byteSize();
        const TextStyle& s = runs[i].style;
        // An indexed colour keeps its index in r, so SGR 31 prints as 1.
        QString colour = s.foreground.kind == TextStyle::ColourKind::Default ? QStringLiteral("-")
                                                                              : QString::number(s.foreground.r);
        out << QStringLiteral("%1@%2%3%4").arg(text.text().text(runs[i].start, end), colour,
                                                s.caret ? QStringLiteral("^") : QString(),
                                                s.bold ? QStringLiteral("b") : QString());
    }
    return out.join(QLatin1Char('|'));
}
} // namespace

void TestTerminalEscapes::sgrSetsTheStyle_data()
{
    QTest::addColumn<TextStyle>("before");
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<TextStyle>("after");
    const TextStyle plain;
    const TextStyle red = style(Colour::indexed(1));
    QTest::newRow("red") << plain << QByteArray("31") << red;
    // The bright codes 90 to 97 map to indexes 8 to 15, so 91 gives 9.
    QTest::newRow("bright red") << plain << QByteArray("91") << style(Colour::indexed(9));
    // Codes apply from left to right and the last one wins: 42 sets index 2, then 103 replaces it
    // with 8 + 3 = 11.
    QTest::newRow("background and bright background") << plain << QByteArray("42;103")
                                                      << style(Colour(), Colour::indexed(11));
    // An empty parameter list counts as a single 0, so the length passed is zero and every
    // attribute still has to be cleared.
    QTest::newRow("empty resets") << style(Colour::indexed(2), Colour::indexed(3), true, true, true) << QByteArray()
                                  << plain;
    QTest::newRow("0 resets, then bold") << red << QByteArray("0;1") << style(Colour(), Colour(), true);
    QTest::newRow("bold, underline, reverse on") << plain << QByteArray("1;4;7")
                                                 << style(Colour(), Colour(), true, true, true);
    QTest::newRow("and off, colour kept") << style(Colour::indexed(1), Colour(), true, true, true)
                                          << QByteArray("22;24;27") << red;
    QTest::newRow("default colours") << style(Colour::indexed(1), Colour::indexed(4)) << QByteArray("39;49") << plain;
    // Each 38 or 48 consumes the two numbers after it. If it did not, the 5 and 208 would be read
    // as codes of their own and 48 would be taken at the wrong place.
    QTest::newRow("256 colours") << plain << QByteArray("38;5;208;48;5;17")
                                 << style(Colour::indexed(208), Colour::indexed(17));
    QTest::newRow("24-bit") << plain << QByteArray("38;2;255;128;0") << style(Colour::rgb(255, 128, 0));
    // With colons there may be a colour space between the 2 and the red part. Here it is empty,
    // and the colour is still 10, 20, 30; the next row leaves the field out altogether.
    QTest::newRow("24-bit with colons and a colour space") << plain << QByteArray("48:2::10:20:30")
                                                           << style(Colour(), Colour::rgb(10, 20, 30));
    QTest::newRow("24-bit with colons") << plain << QByteArray("38:2:1:2:3") << style(Colour::rgb(1, 2, 3));
    // The colons hold the colour together as one parameter, so the 1 after the semicolon is bold
    // and not part of the colour.
    QTest::newRow("256 with colons, then bold") << plain << QByteArray("38:5:42;1")
                                                << style(Colour::indexed(42), Colour(), true);
    // 300 does not fit the range 0 to 255. The rest of the sequence is dropped with it: red stays
    // and the trailing 1 does not turn bold on.
    QTest::newRow("index out of range ends it") << red << QByteArray("38;5;300;1") << red;
    QTest::newRow("missing numbers end it") << red << QByteArray("38;2;1;2") << red;
    // A 5 that does not follow 38 or 48 is an ordinary code. It is skipped like the others, and
    // the 31 after them still counts.
    QTest::newRow("unknown codes are ignored") << plain << QByteArray("3;5;53;31") << red;
    // Twenty nines exceed even an unsigned 64-bit integer. The number must be treated as an
    // unknown code, not wrap round to a known one, and parsing must go on to the 31.
    QTest::newRow("a huge number does not overflow") << plain << QByteArray("99999999999999999999;31") << red;
    QTest::newRow("leading zeros") << plain << QByteArray("031") << red;
}

void TestTerminalEscapes::sgrSetsTheStyle()
{
    QFETCH(TextStyle, before);
    QFETCH(QByteArray, parameters);
    QFETCH(TextStyle, after);
    TextStyle s = before;
    s.applySgr(parameters.constData(), parameters.size());
    QVERIFY(s == after);
}

void TestTerminalEscapes::withoutSgrKeepsEverythingElse_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("a\tb\r\nc") << QByteArray("a\tb\r\nc");
    QTest::newRow("colours") << QByteArray("\x1b[1;31mERROR\x1b[0m: \x1b[mok") << QByteArray("ERROR: ok");
    // Only the final byte m makes a CSI an SGR sequence; those ending in K, J or l stay as they
    // came.
    QTest::newRow("other CSI kept") << QByteArray("a\x1b[Kb\x1b[2Jc\x1b[?25l") << QByteArray("a\x1b[Kb\x1b[2Jc\x1b[?25l");
    // The > marks a private sequence, which is not SGR although it ends in m.
    QTest::newRow("private m kept") << QByteArray("\x1b[>4;2mx") << QByteArray("\x1b[>4;2mx");
    QTest::newRow("OSC kept") << QByteArray("\x1b]0;title\x07x") << QByteArray("\x1b]0;title\x07x");
    QTest::newRow("control characters kept") << QByteArray("a\x07\x01\x7f") << QByteArray("a\x07\x01\x7f");
    QTest::newRow("cut off at the end kept") << QByteArray("x\x1b[31") << QByteArray("x\x1b[31");
    // The first ESC is followed by another ESC and so starts nothing, but the second one starts a
    // real SGR sequence, which goes. The expected literal is split because b is a hex digit and
    // would otherwise be read as part of the \x escape.
    QTest::newRow("lone ESC kept") << QByteArray("a\x1b\x1b[31mb") << QByteArray("a\x1b" "b");
    QTest::newRow("UTF-8 around") << QByteArray("中\x1b[32m文\x1b[0m") << QByteArray("中文");
    // A control byte among the parameters breaks the sequence, so the m after it does not complete
    // an SGR.
    QTest::newRow("a malformed CSI kept") << QByteArray("\x1b[3\x01m") << QByteArray("\x1b[3\x01m");
}

void TestTerminalEscapes::withoutSgrKeepsEverythingElse()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, expected);
    QCOMPARE(TerminalEscapes::withoutSgr(received), expected);
}

void TestTerminalEscapes::strippingPiecesEqualsStrippingTheWhole()
{
    // Output cut in two at every byte: the session log strips piece by piece.
    const QByteArray samples[] = {
        QByteArray("\x1b[1;31mERROR\x1b[0m: \x1b[mok"), QByteArray("a\x1b[Kb\x1b[38;2;10;20;30mc"),
        QByteArray("中\x1b[32m文\x1b[0m\x1b]0;t\x07"), QByteArray("x\x1b[31"),
        QByteArray("\x1b^" + QByteArray(509, 'a') + "\x1b[31mz"),
    };
    // The last sample has 2 + 509 = 511 bytes before its second ESC, which puts that ESC on byte
    // 512, where the length limit for string sequences decides.
    for (const QByteArray& whole : samples) {
        // Both ends are included, so an empty first piece and an empty second piece are tried too.
        for (int cut = 0; cut <= whole.size(); ++cut) {
            // The stripper remembers an unfinished sequence between calls, so each cut needs a
            // fresh one.
            TerminalEscapes::SgrStripper stripper;
            QByteArray joined = stripper.take(whole.left(cut));
            joined += stripper.take(whole.mid(cut));
            // Hands over what was still held back. Without it "x\x1b[31" would lose its unfinished
            // sequence, which withoutSgr keeps.
            joined += stripper.rest();
            QVERIFY2(joined == TerminalEscapes::withoutSgr(whole), qPrintable(QStringLiteral("cut at %1 of %2").arg(cut).arg(QString::fromUtf8(whole.toPercentEncoding()))));
        }
    }
}

void TestTerminalEscapes::shownTextAndRunsAreTheSameInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("runs");
    QTest::newRow("a red word") << QByteArray("a \x1b[31mred\x1b[0m b") << QStringLiteral("a red b")
                                << QStringLiteral("red@1| b@-");
    QTest::newRow("colour across lines") << QByteArray("\x1b[32mone\ntwo\x1b[39m three") << QStringLiteral("one\ntwo three")
                                         << QStringLiteral("one\ntwo@2| three@-");
    QTest::newRow("erase line in caret") << QByteArray("x\x1b[Ky") << QStringLiteral("x^[[Ky") << QStringLiteral("^[[K@-^|y@-");
    // The caret text takes the colour of its surroundings but not the bold, and the b after it is
    // bold again.
    QTest::newRow("caret keeps the colour") << QByteArray("\x1b[1;31ma\x1b[2Jb") << QStringLiteral("a^[[2Jb")
                                            << QStringLiteral("a@1b|^[[2J@1^b|b@1b");
    // Neighbouring control characters share one caret run. The tab stays a tab and belongs to the
    // plain text after it.
    QTest::newRow("control characters") << QByteArray("a\x07\x7f\tb") << QStringLiteral("a^G^?\tb")
                                        << QStringLiteral("^G^?@-^|\tb@-");
    // A string sequence may end with BEL or with ESC and a backslash. Either way its whole length
    // is one caret run, terminator included.
    QTest::newRow("OSC whole") << QByteArray("\x1b]0;box\x07ok\x1b]2;t\x1b\\!") << QStringLiteral("^[]0;box^Gok^[]2;t^[\\!")
                               << QStringLiteral("^[]0;box^G@-^|ok@-|^[]2;t^[\\@-^|!@-");
    QTest::newRow("lone ESC") << QByteArray("a\x1b\nb") << QStringLiteral("a^[\nb") << QStringLiteral("^[@-^|\nb@-");
    QTest::newRow("charset") << QByteArray("\x1b(Bz") << QStringLiteral("^[(Bz") << QStringLiteral("^[(B@-^|z@-");
    // Plain text at the start opens no run, so text that never leaves the default style has an
    // empty run list.
    QTest::newRow("reset where nothing was set") << QByteArray("\x1b[0mplain\x1b[m") << QStringLiteral("plain")
                                                 << QString();
    // An ESC on the last byte a string sequence may have: never part of it, however the bytes
    // were cut (it was, when the bytes ended right after it).
    const QByteArray longString = "\x1b^" + QByteArray(509, 'a');
    const QString longCaret = QStringLiteral("^[^") + QString(509, QLatin1Char('a'));
    // The string is given up after 511 bytes, so the ESC begins a new sequence: the SGR is applied
    // and z comes out red.
    QTest::newRow("ESC on a string's limit") << QByteArray(longString + "\x1b[31mz") << QString(longCaret + QLatin1Char('z'))
                                             << QString(longCaret + QStringLiteral("@-^|z@1"));
    // Here the ESC and backslash come too late to close the string. They are shown as a sequence
    // of their own, which joins the same caret run.
    QTest::newRow("ESC \\ over a string's limit") << QByteArray(longString + "\x1b\\z") << QString(longCaret + QStringLiteral("^[\\z"))
                                                << QString(longCaret + QStringLiteral("^[\\@-^|z@-"));
    QTest::newRow("Chinese in colour") << QByteArray("\x1b[34m中文\x1b[0m字") << QStringLiteral("中文字")
                                       << QStringLiteral("中文@4|字@-");
}

void TestTerminalEscapes::shownTextAndRunsAreTheSameInAnyPieces()
{
    QFETCH(QByteArray, received);
    QFETCH(QString, shown);
    QFETCH(QString, runs);
    StyledText whole;
    whole.extend(received);
    QCOMPARE(whole.text().toString(), shown);
    QCOMPARE(describe(whole), runs);
    // Every byte is used up, so no sample may end inside a sequence.
    QCOMPARE(whole.takenBytes(), received.size());
    // The same bytes in pieces of every size, each cut anywhere (inside a sequence too).
    for (int piece = 1; piece < received.size(); ++piece) {
        StyledText grown;
        QByteArray so;
        for (int at = 0; at < received.size(); at += piece) {
            so += received.mid(at, piece);
            // Passes everything received so far, not just the new piece; extend goes on from what
            // it has already taken.
            grown.extend(so);
        }
        QCOMPARE(grown.text().toString(), shown);
        QCOMPARE(describe(grown), runs);
    }
}

void TestTerminalEscapes::cutOffSequenceWaitsForItsRest()
{
    StyledText text;
    text.extend("ok \x1b");
    QCOMPARE(text.text().toString(), QStringLiteral("ok "));
    // The three bytes of "ok " are taken and the ESC is not, since the next byte decides what it
    // is.
    QCOMPARE(text.takenBytes(), 3);
    text.extend("ok \x1b[3");
    QCOMPARE(text.text().toString(), QStringLiteral("ok "));
    text.extend("ok \x1b[31mred");
    QCOMPARE(text.text().toString(), QStringLiteral("ok red"));
    QCOMPARE(describe(text), QStringLiteral("red@1"));
    // A sequence that never ends does not hide what follows for ever.
    StyledText endless;
    QByteArray received = "\x1b[" + QByteArray(200, '1') + "visible";
    endless.extend(received);
    // Both ends are checked: the given-up sequence is shown in caret form from its start, and the
    // text behind it is not held back.
    QVERIFY(endless.text().toString().endsWith(QStringLiteral("visible")));
    QVERIFY(endless.text().toString().startsWith(QStringLiteral("^[[111")));
}

// These tests need neither an application object nor an event loop.
QTEST_APPLESS_MAIN(TestTerminalEscapes)
#include "tst_terminal_escapes.moc"
