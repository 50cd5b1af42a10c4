#include "session/ListModelCmdResult.h"
#include "session/rows/DebugLogRender.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QDateTime>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The result view in the real window, connected to a box on loopback: output shown as received
// (wrapped, fixed pitch), selection and the order of Ctrl+C, find, saving the transcript, and
// the scrolling that leaves a reader alone.
class TestResultView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void outputShownAsReceived_data();
    void outputShownAsReceived();
    void longWordsWrapAnywhereInAFixedPitchFont();
    void copyTakesCommandLineThenListSelectionThenRow();
    void findCountsStepsAndEscapeClosesOnlyTheBar();
    void scrolledUpViewStaysPutUntilACommandIsSent();
    void saveWritesTheTranscriptAlsoAfterExit();
    void transferRowIsShownAndFoundAsItNowReads_data();
    void transferRowIsShownAndFoundAsItNowReads();
    void coloursAndCaretNotationAsShown_data();
    void coloursAndCaretNotationAsShown();
    void copyFindAndSaveTakeTheShownTextOrTheBytesAsReceived();
    void lineFilterShowsMatchingLinesAsOutputArrives();
    void lineFilterOffRestoresWhereTheViewWas();
    void findDuringAStreamPlacesAChineseWordWhereItIs_data();
    void findDuringAStreamPlacesAChineseWordWhereItIs();
    void timeStampLeavesTheFirstLineUncovered_data();
    void timeStampLeavesTheFirstLineUncovered();

private:
    [[nodiscard]] CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    [[nodiscard]] QQuickItem* list() const { return ui.find<QQuickItem>("listResult"); }
    [[nodiscard]] QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    [[nodiscard]] QString shown(int row) const;
    [[nodiscard]] QStringList lines(int row) const;
    [[nodiscard]] QRectF rowRect(int row) const;
    // Shown line `line` of `row` as its styled stretches: "text@#colour" (caret text with "^"
    // after the colour, bold with "b", a background with "/#colour") joined by "|".
    [[nodiscard]] QString runs(int row, int line) const;
    // A command answered by nothing yet: its id, for pieces added to its result row.
    qint32 commandWithOutput(const QString& command, const QString& firstPiece);
    // Sends a command from the command line and waits for its answer.
    void run(const QString& command);
    // Drags the mouse over the list from one point to another (list coordinates).
    void drag(QPointF from, QPointF to) const;

    UiFixture ui;
    rdtest::AcceptingLogin login; // every sign-in accepted: these tests are about the tab
    std::unique_ptr<FakeBox> box;
};

void TestResultView::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("resultview"));
    QVERIFY(login.start());
}

void TestResultView::init()
{
    UiFixture::resetStores();
    QVERIFY(ui.load());
    box = std::make_unique<FakeBox>(FakeBox::Answering::Automatic);
    QVERIFY(box->start(endpoints().boxDebugPort));
    QVERIFY(ui.eval(QStringLiteral("comboConnectTo.editText = '127.0.0.1'; stbIp = '127.0.0.1'")).isValid());
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
    item("editCommand")->setProperty("text", QString());
}

void TestResultView::cleanup()
{
    ui.unload();
    box.reset();
}

QString TestResultView::shown(int row) const
{
    QString text;
    QMetaObject::invokeMethod(list(), "shownText", Q_RETURN_ARG(QString, text), Q_ARG(int, row));
    return text;
}

QStringList TestResultView::lines(int row) const
{
    QStringList out;
    QMetaObject::invokeMethod(list(), "shownLines", Q_RETURN_ARG(QStringList, out), Q_ARG(int, row));
    return out;
}

QRectF TestResultView::rowRect(int row) const
{
    QRectF area;
    QMetaObject::invokeMethod(list(), "rowRect", Q_RETURN_ARG(QRectF, area), Q_ARG(int, row));
    return area;
}

QString TestResultView::runs(int row, int line) const
{
    QVariantList spans;
    QMetaObject::invokeMethod(list(), "styleRuns", Q_RETURN_ARG(QVariantList, spans), Q_ARG(int, row), Q_ARG(int, line));
    QStringList out;
    for (const QVariant& span : spans) {
        const QVariantMap m = span.toMap();
        QString text = m.value("text").toString() + "@" + m.value("color").toString();
        if (m.value("caret").toBool())
            text += "^";
        if (m.value("bold").toBool())
            text += "b";
        if (m.value("underline").toBool())
            text += "u";
        if (!m.value("background").toString().isEmpty())
            text += "/" + m.value("background").toString();
        out << text;
    }
    return out.join(QLatin1Char('|'));
}

qint32 TestResultView::commandWithOutput(const QString& command, const QString& firstPiece)
{
    box->setResult(command, firstPiece);
    run(command); // its result row has come with the first piece
    return model()->rowItem(0)->cmdId;
}

void TestResultView::run(const QString& command)
{
    const int before = model()->rowCount();
    QTest::qWait(2); // command ids are milliseconds
    item("editCommand")->setProperty("text", command);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), before + 2);
}

void TestResultView::drag(QPointF from, QPointF to) const
{
    QQuickWindow* window = ui.window();
    const QPoint start = list()->mapToScene(from).toPoint();
    const QPoint end = list()->mapToScene(to).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, start + (end - start) * step / 4, 5);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
}

void TestResultView::outputShownAsReceived_data()
{
    // Output that looks like markup is plain text: line breaks, blanks and tags stay.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::newRow("html file") << QStringLiteral("<html>\n<body><b>bold</b></body>\n")
                               << QStringList{"<html>", "<body><b>bold</b></body>"};
    QTest::newRow("blanks and entities") << QStringLiteral("<tag>  a   b &amp; &lt;")
                                         << QStringList{"<tag>  a   b &amp; &lt;"};
    QTest::newRow("empty lines kept") << QStringLiteral("<p>\n\n\nend") << QStringList{"<p>", "", "", "end"};
    QTest::newRow("carriage returns") << QStringLiteral("a\r\nb\r\n") << QStringList{"a\r", "b\r"};
    const QString otherPage = QString(debugLogHeader()).replace(QStringLiteral("debuglog"), QStringLiteral("other"));
    QTest::newRow("a page of another name") << otherPage << otherPage.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestResultView::outputShownAsReceived()
{
    QFETCH(QString, output);
    QFETCH(QStringList, expectedLines);
    box->setResult(QStringLiteral("cat index.html"), output);
    run(QStringLiteral("cat index.html"));
    QTRY_COMPARE(shown(0), output);
    QCOMPARE(lines(0), expectedLines);
    QVERIFY(!model()->data(model()->index(0), CListModelCmdResult::DebugLogRole).toBool());
    QCOMPARE(shown(1), QStringLiteral("# cat index.html"));
    // The row is as tall as its lines.
    const qreal lineHeight = QFontMetricsF(list()->property("resultFont").value<QFont>()).height();
    const qreal frame = 2 * ui.eval(QStringLiteral("_D(10) + _D(2)")).toInt();
    QCOMPARE(rowRect(0).height(), expectedLines.size() * lineHeight + frame);
}

void TestResultView::longWordsWrapAnywhereInAFixedPitchFont()
{
    QString token; // minified JSON: no blank anywhere
    while (token.size() < 300)
        token += QStringLiteral("{\"k%1\":[1,2,3]},").arg(token.size());
    token.truncate(300);
    const QString words = QStringLiteral("alpha beta gamma delta ").repeated(12);
    box->setResult(QStringLiteral("cat a.json"), token + QLatin1Char('\n') + words);
    run(QStringLiteral("cat a.json"));
    QTRY_VERIFY(!lines(0).isEmpty());

    const QFont font = list()->property("resultFont").value<QFont>();
    QVERIFY(QFontInfo(font).fixedPitch());
    QCOMPARE(font.pixelSize(), ui.eval(QStringLiteral("_D(16)")).toInt());
    const QFontMetricsF metrics(font);
    const qreal width = list()->property("width").toReal();
    qreal lineWidth = 0;
    QMetaObject::invokeMethod(list(), "lineWidth", Q_RETURN_ARG(qreal, lineWidth));
    QVERIFY(lineWidth > 0 && lineWidth < width);

    // Every character of the token is on screen: it breaks inside the word, every line fits.
    const QStringList shownLines = lines(0);
    int tokenLines = 0;
    QString joined;
    while (joined.size() < token.size())
        joined += shownLines.at(tokenLines++);
    QCOMPARE(joined, token);
    QVERIFY2(tokenLines >= 2, qPrintable(shownLines.join(QLatin1Char('|'))));
    for (const QString& line : shownLines)
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= lineWidth + 0.5, qPrintable(line));
    // Lines of words break at a blank, never inside a word.
    for (int i = tokenLines; i < shownLines.size(); ++i)
        for (const QString& word : shownLines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(QStringList({"alpha", "beta", "gamma", "delta"}).contains(word), qPrintable(shownLines.at(i)));
    QCOMPARE(shownLines.mid(tokenLines).join(QString()), words);
}

void TestResultView::copyTakesCommandLineThenListSelectionThenRow()
{
    box->setResult(QStringLiteral("echo"), QStringLiteral("alpha beta gamma\nsecond line"));
    run(QStringLiteral("echo"));
    QTRY_COMPARE(shown(0), QStringLiteral("alpha beta gamma\nsecond line"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QRectF result = rowRect(0);
    const qreal textLeft = ui.eval(QStringLiteral("_D(10) + _D(2)")).toInt();
    const qreal firstLine = result.top() + textLeft + 4;

    // A selection in the list, inside a row: Ctrl+C copies it.
    drag(QPointF(textLeft + 1, firstLine), QPointF(result.right() - 30, firstLine));
    QVERIFY(list()->property("hasSelection").toBool());
    QCOMPARE(ui.eval(QStringLiteral("listResult.selectedText()")).toString(), QStringLiteral("alpha beta gamma"));
    // ... but a selection in the command line comes first.
    item("editCommand")->setProperty("text", QStringLiteral("uptime -p"));
    ui.eval(QStringLiteral("editCommand.selectAll()"));
    QTest::keyClick(ui.window(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), QStringLiteral("uptime -p"));
    ui.eval(QStringLiteral("editCommand.deselect()"));
    QTest::keyClick(ui.window(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), QStringLiteral("alpha beta gamma"));

    // Across rows: from the command row into the result, as shown.
    const QRectF command = rowRect(1);
    drag(QPointF(textLeft + 1, command.top() + command.height() / 2), QPointF(result.right() - 30, firstLine));
    QCOMPARE(ui.eval(QStringLiteral("listResult.selectedText()")).toString(), QStringLiteral("# echo\nalpha beta gamma"));

    // A click without a drag drops the selection and makes the row current: Ctrl+C copies it.
    ui.clickAt(list(), QPointF(textLeft + 1, firstLine));
    QVERIFY(!list()->property("hasSelection").toBool());
    QCOMPARE(list()->property("currentIndex").toInt(), 0);
    QTest::keyClick(ui.window(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), QStringLiteral("alpha beta gamma\nsecond line"));
}

void TestResultView::findCountsStepsAndEscapeClosesOnlyTheBar()
{
    // 17 matches in two rows (one in capitals), the first far above the view.
    QString early = QStringLiteral("a needle here\n") + QStringLiteral("filler\n").repeated(200) + QStringLiteral("NEEDLE\n");
    box->setResult(QStringLiteral("early"), early);
    run(QStringLiteral("early"));
    QString late;
    for (int i = 0; i < 15; ++i)
        late += QStringLiteral("line %1 needle\n").arg(i);
    box->setResult(QStringLiteral("late"), late);
    run(QStringLiteral("late"));
    QTRY_COMPARE(shown(0), late);

    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("findBar")->isVisible());
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("needle"));
    QCOMPARE(list()->property("matchCount").toInt(), 17);
    auto count = [this] { return item("textCount")->property("text").toString(); };
    const int first = list()->property("currentMatch").toInt();
    QVERIFY(first >= 1);
    QCOMPARE(count(), QStringLiteral("%1/17").arg(first));

    // Return and F3 step on, Shift+Return and Shift+F3 back, round the ends.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(count(), QStringLiteral("%1/17").arg(first % 17 + 1));
    QTest::keyClick(ui.window(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(count(), QStringLiteral("%1/17").arg(first));
    QTest::keyClick(ui.window(), Qt::Key_F3);
    QCOMPARE(count(), QStringLiteral("%1/17").arg(first % 17 + 1));
    QTest::keyClick(ui.window(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(count(), QStringLiteral("%1/17").arg(first));

    // Stepping to the first match brings its line into the view.
    while (list()->property("currentMatch").toInt() != 1)
        QTest::keyClick(ui.window(), Qt::Key_Return);
    const QRectF early1 = rowRect(2);
    const qreal top = early1.top() + ui.eval(QStringLiteral("_D(10) + _D(2)")).toInt();
    QVERIFY2(top >= 0 && top < list()->height(), qPrintable(QString::number(top)));
    QVERIFY(!list()->property("atEnd").toBool());

    // A word that is nowhere: 0/0.
    item("fieldFind")->setProperty("text", QStringLiteral("absent"));
    QCOMPARE(count(), QStringLiteral("0/0"));

    // Escape closes the bar and only the bar: still connected, no question asked.
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(!item("findBar")->isVisible());
    QCOMPARE(list()->property("findText").toString(), QString());
    QCOMPARE(list()->property("matchCount").toInt(), 0);
    QVERIFY(model()->isConnected());
    QVERIFY(!ui.shown("messageDlg"));
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
}

void TestResultView::scrolledUpViewStaysPutUntilACommandIsSent()
{
    box->setResult(QStringLiteral("logcat"), QStringLiteral("first\n"));
    run(QStringLiteral("logcat"));
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("log line %1\n").arg(i);
    const qint32 id = model()->rowItem(0)->cmdId;
    model()->addResultText(text, id);
    QTRY_VERIFY(list()->property("atEnd").toBool());
    QTRY_VERIFY(list()->property("contentHeight").toReal() > 3 * list()->height());

    // The scroll keys work from the command line.
    const qreal end = list()->property("contentY").toReal();
    QVERIFY(item("editCommand")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_PageUp);
    const qreal pageUp = list()->property("contentY").toReal();
    QVERIFY2(pageUp < end - list()->height() / 2, qPrintable(QStringLiteral("%1 %2").arg(pageUp).arg(end)));
    QTest::keyClick(ui.window(), Qt::Key_PageDown);
    QCOMPARE(list()->property("contentY").toReal(), end);
    QTest::keyClick(ui.window(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(list()->property("contentY").toReal(), 0.0);
    QTest::keyClick(ui.window(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list()->property("contentY").toReal(), end);

    // At the end, new output keeps the newest line in view.
    model()->addResultText(QStringLiteral("more\n").repeated(20), id);
    QTRY_VERIFY(list()->property("contentY").toReal() > end);
    QVERIFY(list()->property("atEnd").toBool());

    // Scrolled up to read, new output does not move the view.
    QTest::keyClick(ui.window(), Qt::Key_PageUp);
    const qreal reading = list()->property("contentY").toReal();
    for (int i = 0; i < 5; ++i) {
        model()->addResultText(QStringLiteral("piece %1\n").arg(i).repeated(10), id);
        QTest::qWait(20);
        QCOMPARE(list()->property("contentY").toReal(), reading);
    }
    QVERIFY(!list()->property("atEnd").toBool());

    // Sending a command shows the newest again.
    run(QStringLiteral("uptime"));
    QTRY_VERIFY(list()->property("atEnd").toBool());
}

void TestResultView::saveWritesTheTranscriptAlsoAfterExit()
{
    QTemporaryDir dir;
    box->setResult(QStringLiteral("cat /proc/uptime"), QStringLiteral("350735.47 234388.90"));
    run(QStringLiteral("cat /proc/uptime"));
    const QString commandTime = model()->data(model()->index(1), CListModelCmdResult::TimeRole).toString();
    const QString resultTime = model()->data(model()->index(0), CListModelCmdResult::TimeRole).toString();
    const QByteArray expected = "[" + commandTime.toUtf8() + "] # cat /proc/uptime\n[" + resultTime.toUtf8()
                                + "]\n350735.47 234388.90\n";

    // Escape closes the dialog and nothing else.
    QTest::keyClick(ui.window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("saveDialog") && ui.find("saveDialog")->property("opened").toBool());
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(!ui.shown("saveDialog"));
    QVERIFY(model()->isConnected());
    QVERIFY(!ui.shown("messageDlg"));
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());

    // Ctrl+S proposes the target and the time as the name.
    QTest::keyClick(ui.window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("saveDialog") && ui.find("saveDialog")->property("opened").toBool());
    const QString proposed = item("fieldPath")->property("text").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("/127\\.0\\.0\\.1-\\d{8}-\\d{6}\\.txt$")).match(proposed).hasMatch(),
             qPrintable(proposed));
    const QString path = dir.filePath(QStringLiteral("session.txt"));
    item("fieldPath")->setProperty("text", path);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!ui.shown("saveDialog"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
    saved.close();
    QVERIFY(ui.find("mainToolTip")->property("text").toString().contains(path));
    QCOMPARE(model()->rowCount(), 2); // a save sends nothing and changes nothing
    QCOMPARE(box->commands().size(), 1);

    // After "exit" the list is empty, but Ctrl+S on the login panel still saves that session.
    item("editCommand")->setProperty("text", QStringLiteral("exit"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!model()->isConnected());
    QCOMPARE(model()->rowCount(), 0);
    QTest::keyClick(ui.window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("saveDialog") && ui.find("saveDialog")->property("opened").toBool());
    const QString again = dir.filePath(QStringLiteral("after-exit.txt"));
    item("fieldPath")->setProperty("text", again);
    ui.click(item("buttonSave"));
    QTRY_VERIFY(QFile::exists(again));
    QFile afterExit(again);
    QVERIFY(afterExit.open(QIODevice::ReadOnly));
    QCOMPARE(afterExit.readAll(), expected);

    // The next connection starts a new transcript.
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
    QVERIFY(!model()->hasTranscript());
}

void TestResultView::transferRowIsShownAndFoundAsItNowReads_data()
{
    // A transfer's row is rewritten as the transfer goes on: each text in turn replaces the one
    // before, and the row must show and find exactly what it holds then, as a row that held
    // that text from the start would.
    const QString wordless = QStringLiteral("x").repeated(250);
    const QString words = QStringLiteral("needle haystack ").repeated(15).left(250);
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("as long, broken elsewhere") << QStringList{wordless, words, wordless};
    QTest::newRow("shorter") << QStringList{words + words, QStringLiteral("needle\nend")};
    QTest::newRow("longer, the same start") << QStringList{QStringLiteral("拉取 /a → /b\n准备中…"),
                                                           QStringLiteral("拉取 /a → /b\n") + words};
    QTest::newRow("emptied and filled again") << QStringList{words, QString(), words};
}

void TestResultView::transferRowIsShownAndFoundAsItNowReads()
{
    QFETCH(QStringList, texts);
    CommandRows& rows = model()->controller().rows();
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("needle"));
    const auto needles = [](const QString& text) { return int(text.count(QStringLiteral("needle"))); };
    const int transfer = rows.addTransfer(texts.first()); // its index, oldest first
    QCOMPARE(shown(0), texts.first());
    int elsewhere = 0; // matches in the other rows
    for (const QString& text : texts.mid(1)) {
        rows.setTransferText(transfer, text);
        // The same text in a transfer row of its own (its first line as wide), laid out from the start.
        rows.addTransfer(text);
        elsewhere += needles(text);
        const int transferRow = rows.count() - 1 - transfer;
        QCOMPARE(shown(transferRow), text);
        QCOMPARE(lines(transferRow), lines(0));
        QCOMPARE(rowRect(transferRow).height(), rowRect(0).height());
        QCOMPARE(list()->property("matchCount").toInt(), needles(text) + elsewhere);
    }
}

void TestResultView::coloursAndCaretNotationAsShown_data()
{
    // The pieces the output arrives in (each laid out before the next comes), the text shown,
    // and its first two lines as drawn.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QStringList>("expectedRuns");
    const QString esc = QStringLiteral("\x1b");
    QTest::newRow("a red word") << QStringList{"a " + esc + "[31mred" + esc + "[0m b"} << QStringLiteral("a red b")
                                << QStringList{"a @#000000|red@#aa0000| b@#000000"};
    QTest::newRow("split inside the sequence")
        << QStringList{"a " + esc + "[3", "1mred" + esc + "[0m b"} << QStringLiteral("a red b")
        << QStringList{"a @#000000|red@#aa0000| b@#000000"};
    QTest::newRow("split after the escape")
        << QStringList{"a " + esc, "[31mred" + esc + "[0m b"} << QStringLiteral("a red b")
        << QStringList{"a @#000000|red@#aa0000| b@#000000"};
    QTest::newRow("colour through lines and pieces")
        << QStringList{esc + "[1;32mok\n", "still" + esc + "[22;39m plain"} << QStringLiteral("ok\nstill plain")
        << QStringList{"ok@#008000b", "still@#008000b| plain@#000000"};
    QTest::newRow("256, 24-bit, reverse, background")
        << QStringList{esc + "[38;5;196mA" + esc + "[38;2;1;2;3mB" + esc + "[0;7mC" + esc + "[0;43;4mD"}
        << QStringLiteral("ABCD")
        << QStringList{"A@#ff0000|B@#010203|C@#ffffff/#000000|D@#000000u/#aa5500"};
    QTest::newRow("erase line and a bell in caret notation")
        << QStringList{"x" + esc + "[Ky\x07z"} << QStringLiteral("x^[[Ky^Gz")
        << QStringList{"x@#000000|^[[K@#909090^|y@#000000|^G@#909090^|z@#000000"};
}

void TestResultView::coloursAndCaretNotationAsShown()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, expectedText);
    QFETCH(QStringList, expectedRuns);
    const qint32 id = commandWithOutput(QStringLiteral("colours"), QStringLiteral("> "));
    QString received = QStringLiteral("> ");
    for (const QString& piece : pieces) {
        model()->addResultText(piece, id);
        received += piece;
        QTRY_COMPARE(model()->rowItem(0)->content(), received);
        // A sequence cut off at the end waits: nothing of it shows as text.
        const QString text = shown(0);
        QVERIFY2(!text.contains(QLatin1Char('\x1b')) && !text.endsWith(QLatin1String("^[")), qPrintable(text));
    }
    QCOMPARE(shown(0), "> " + expectedText);
    QStringList drawn;
    for (int line = 0; line < expectedRuns.size(); ++line)
        drawn << runs(0, line);
    drawn.first().replace(QRegularExpression(QStringLiteral("^> @#000000\\|?")), QString());
    drawn.first().replace(QLatin1String("> "), QString());
    QCOMPARE(drawn, expectedRuns);
}

void TestResultView::copyFindAndSaveTakeTheShownTextOrTheBytesAsReceived()
{
    const QString received = QStringLiteral("\x1b[1;31mERROR\x1b[0m: disk \x1b[4mfull\x1b[0m\x1b[K");
    box->setResult(QStringLiteral("df"), received);
    run(QStringLiteral("df"));
    QTRY_COMPARE(shown(0), QStringLiteral("ERROR: disk full^[[K"));

    // Find sees the shown text: a word across a colour change, and the caret text.
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("error: disk"));
    QCOMPARE(list()->property("matchCount").toInt(), 1);
    item("fieldFind")->setProperty("text", QStringLiteral("^[[K"));
    QCOMPARE(list()->property("matchCount").toInt(), 1);
    item("fieldFind")->setProperty("text", QStringLiteral("31m"));
    QCOMPARE(list()->property("matchCount").toInt(), 0);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());

    // The selection and Ctrl+C: the text as shown.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QRectF result = rowRect(0);
    const qreal textLeft = ui.eval(QStringLiteral("_D(10) + _D(2)")).toInt();
    const qreal firstLine = result.top() + textLeft + 4;
    drag(QPointF(textLeft + 1, firstLine), QPointF(result.right() - 5, result.bottom() - 5));
    QCOMPARE(ui.eval(QStringLiteral("listResult.selectedText()")).toString(), QStringLiteral("ERROR: disk full^[[K"));
    QTest::keyClick(ui.window(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), QStringLiteral("ERROR: disk full^[[K"));
    // "复制" of the row: the bytes as received.
    ui.eval(QStringLiteral("modelCmdResult.copyItem(0)"));
    QTRY_COMPARE(clipboard->text(), received);

    // The transcript keeps them, unless the save dialog's choice (kept in the settings) says not.
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QTest::keyClick(ui.window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("saveDialog"));
    QObject* check = ui.find<QObject>("checkWithoutColours");
    QVERIFY(check);
    QCOMPARE(check->property("checked").toBool(), false);
    item("fieldPath")->setProperty("text", kept);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!ui.shown("saveDialog"));
    QTest::keyClick(ui.window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("saveDialog"));
    ui.click(qobject_cast<QQuickItem*>(check));
    QTRY_VERIFY(check->property("checked").toBool());
    item("fieldPath")->setProperty("text", plain);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!ui.shown("saveDialog"));
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(read(kept).contains(received.toUtf8()));
    QVERIFY2(read(plain).contains("ERROR: disk full\x1b[K\n"), read(plain).constData());
    QVERIFY(!read(plain).contains("\x1b[0m"));
    ui.unload();
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Transcript/withoutColours")).toBool(), true);
}

void TestResultView::lineFilterShowsMatchingLinesAsOutputArrives()
{
    box->setResult(QStringLiteral("quiet"), QStringLiteral("nothing here\n"));
    run(QStringLiteral("quiet"));
    const qint32 id = commandWithOutput(QStringLiteral("logcat"), QStringLiteral("ok 1\nerror 2\nok 3\n"));
    QTRY_COMPARE(lines(0), (QStringList{"ok 1", "error 2", "ok 3"}));

    // Alt+L from the command line opens the bar with the filter on; the word filters.
    QVERIFY(item("editCommand")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(item("findBar")->isVisible());
    QVERIFY(list()->property("lineFilter").toBool());
    QVERIFY(item("buttonLineFilter")->property("checked").toBool());
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("error"));
    QCOMPARE(lines(0), QStringList{"error 2"});
    QCOMPARE(lines(1), QStringList{"# logcat"});  // its command heads the lines
    QCOMPARE(rowRect(2).height(), 0.0);           // a result without a match is not shown
    QCOMPARE(rowRect(3).height(), 0.0);           // nor its command

    // Output arriving: a matching line shows, others do not; a line shows once its match has come.
    model()->addResultText(QStringLiteral("ok 4\nerror 5\nok 6\nlate err"), id);
    QTRY_COMPARE(lines(0), (QStringList{"error 2", "error 5"}));
    model()->addResultText(QStringLiteral("or here\nok 7\n"), id);
    QTRY_COMPARE(lines(0), (QStringList{"error 2", "error 5", "late error here"}));
    QCOMPARE(item("textCount")->property("text").toString().section(QLatin1Char('/'), 1), QStringLiteral("3"));
    QVERIFY(list()->property("currentMatch").toInt() >= 1);
    // Stepping goes through the shown matches.
    QStringList stepped;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(ui.window(), Qt::Key_Return);
        stepped << QString::number(list()->property("currentMatch").toInt());
    }
    stepped.sort();
    QCOMPARE(stepped, (QStringList{"1", "2", "3"}));

    // Alt+L in the bar's own field turns it off; everything shows again.
    QVERIFY(item("fieldFind")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QVERIFY(!list()->property("lineFilter").toBool());
    QVERIFY(!item("buttonLineFilter")->property("checked").toBool());
    QCOMPARE(lines(0).size(), 8);
    QVERIFY(rowRect(2).height() > 0);
    // The button turns it on again.
    ui.click(item("buttonLineFilter"));
    QVERIFY(list()->property("lineFilter").toBool());
    QCOMPARE(lines(0).size(), 3);
}

void TestResultView::lineFilterOffRestoresWhereTheViewWas()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += (i % 20 == 0 ? QStringLiteral("error %1\n") : QStringLiteral("line %1\n")).arg(i);
    const qint32 id = commandWithOutput(QStringLiteral("dmesg"), text);
    QTRY_VERIFY(list()->property("contentHeight").toReal() > 3 * list()->height());
    QTRY_VERIFY(list()->property("atEnd").toBool());

    // Scrolled up to read: the filter on and off brings the view back to the same place.
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("error"));
    list()->setProperty("contentY", list()->property("contentHeight").toReal() / 3);
    const qreal reading = list()->property("contentY").toReal();
    QVERIFY(reading > 0 && !list()->property("atEnd").toBool());
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(lines(0).size(), 10);
    model()->addResultText(QStringLiteral("line 200\nerror 201\n"), id);
    QTRY_COMPARE(lines(0).size(), 11);
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(list()->property("contentY").toReal(), reading);
    // Closing the bar turns the filter off and restores the view as well.
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QVERIFY(list()->property("lineFilter").toBool());
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(!item("findBar")->isVisible());
    QVERIFY(!list()->property("lineFilter").toBool());
    QCOMPARE(list()->property("contentY").toReal(), reading);

    // At the end: the end again, with what arrived meanwhile.
    QTest::keyClick(ui.window(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(list()->property("atEnd").toBool());
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    ui.typeText(QStringLiteral("error"));
    model()->addResultText(QStringLiteral("line 202\n").repeated(50), id);
    QTRY_COMPARE(model()->rowItem(0)->text.lineCount(), 253);
    QTest::keyClick(ui.window(), Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(list()->property("atEnd").toBool());
    QCOMPARE(lines(0).last(), QStringLiteral("line 202"));
}

void TestResultView::findDuringAStreamPlacesAChineseWordWhereItIs_data()
{
    // The find looks again from a word's length (in bytes) before the old end, which here falls
    // inside a character of the first piece.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("at");
    QTest::newRow("the word across two pieces") << QStringList{"一中", "文"} << 1;
    QTest::newRow("the word in the second piece") << QStringList{"一二三", "中文"} << 3;
}

void TestResultView::findDuringAStreamPlacesAChineseWordWhereItIs()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, at);
    const qint32 id = commandWithOutput(QStringLiteral("cat zh.txt"), QStringLiteral("开始\n"));
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("fieldFind")->hasActiveFocus());
    item("fieldFind")->setProperty("text", QStringLiteral("中文"));
    QString expected = QStringLiteral("开始\n");
    for (const QString& piece : pieces) {
        model()->addResultText(piece, id);
        expected += piece;
        QTRY_COMPARE(shown(0), expected); // laid out and searched piece by piece
    }
    QVariantList matches;
    QMetaObject::invokeMethod(list(), "matchesIn", Q_RETURN_ARG(QVariantList, matches), Q_ARG(int, 0));
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().toMap().value("text").toString(), QStringLiteral("中文"));
    QCOMPARE(matches.first().toMap().value("at").toInt(), 3 + at);
    QCOMPARE(list()->property("matchCount").toInt(), 1);
}

void TestResultView::timeStampLeavesTheFirstLineUncovered_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    // A line of short words fills its first line to within a word of the edge, a token to the edge.
    QTest::newRow("short words") << QStringLiteral("uname -a")
                                 << QStringLiteral("Linux stb 4.9.118 #1 SMP ") + QStringLiteral("ab ").repeated(60);
    QTest::newRow("an ASCII token") << QStringLiteral("cat a.json")
                                    << QStringLiteral("{\"k\":[1,2,3]},").repeated(20);
    QTest::newRow("a line of Chinese")
        << QStringLiteral("cat zh.txt") << QStringLiteral("这是一行很长的中文文本，用来检查时间戳不会盖住第一行的末尾。").repeated(3);
    QTest::newRow("a long command") << QStringLiteral("echo ") + QStringLiteral("word ").repeated(40)
                                    << QStringLiteral("ok");
}

void TestResultView::timeStampLeavesTheFirstLineUncovered()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    box->setResult(command.trimmed(), output);
    run(command);
    QTRY_COMPARE(shown(0), output);
    const qreal width = list()->width();
    for (int row : {0, 1}) {
        QRectF stamp;
        QMetaObject::invokeMethod(list(), "stampRect", Q_RETURN_ARG(QRectF, stamp), Q_ARG(int, row));
        QRectF first;
        QMetaObject::invokeMethod(list(), "lineRect", Q_RETURN_ARG(QRectF, first), Q_ARG(int, row), Q_ARG(int, 0));
        QVERIFY(!stamp.isEmpty() && !first.isEmpty());
        if (lines(row).size() < 2)
            continue; // a short line: nothing reaches the stamp
        // The long line is wrapped: its first line still fills most of the row, short of the stamp.
        QVERIFY2(!first.intersects(stamp), qPrintable(QStringLiteral("row %1: line %2,%3 %4 wide; stamp from %5")
                                                          .arg(row).arg(first.left()).arg(first.top())
                                                          .arg(first.width()).arg(stamp.left())));
        QVERIFY(first.right() > width / 2);
    }
}

QTEST_MAIN(TestResultView)
#include "tst_result_view.moc"
