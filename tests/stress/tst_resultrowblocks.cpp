// A long plain result row is drawn as blocks of whole lines above its text element. It must look
// exactly like one text element with the whole text: the same lines at the same heights, the
// same text, nothing hidden inside the view; styled rows stay one element; a cleared list or a
// reused delegate starts over.
#include "session/DebugLogRender.h"
#include "session/ListModelCmdResult.h"
#include "tests/ui/UiFixture.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

constexpr int kPiece = 1000; // characters per datagram's worth of text

// Lines "prefix NNNNN filler", each of the given length before its line end.
QString lines(int count, int length, const QString& lineEnd = QStringLiteral("\n"), const QString& filler = QStringLiteral("x"))
{
    QString text;
    for (int i = 0; i < count; ++i) {
        QString line = QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0'));
        while (line.size() < length)
            line += filler;
        text += line.left(length) + lineEnd;
    }
    return text;
}

} // namespace

class TestResultRowBlocks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void longPlainRowLooksAsOneText_data();
    void longPlainRowLooksAsOneText();
    void rowStaysOneElement_data();
    void rowStaysOneElement();
    void clearedOrReusedRowStartsOver();
    void splitRowGrowsInPlace();

private:
    [[nodiscard]] CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    [[nodiscard]] QQuickItem* delegate(int row) const;
    [[nodiscard]] QList<QQuickItem*> blocks(int row) const;
    // The text the row's delegate shows: each block and its line break, then the text element.
    [[nodiscard]] QString shownText(int row) const;
    // Streams text into the newest result row (command id) in pieces, as datagrams would bring it.
    void stream(const QString& text, qint32 id) const;
    // A text element as the delegate's own, with the given text.
    [[nodiscard]] std::unique_ptr<QQuickItem> referenceText(const QString& text) const;

    UiFixture ui;
};

void TestResultRowBlocks::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("resultrowblocks"));
    UiFixture::resetStores();
    QVERIFY(ui.load());
    // As while connected; the session itself is not needed here.
    ui.find<QQuickItem>("listResult")->setVisible(true);
}

void TestResultRowBlocks::init()
{
    model()->clearAll();
}

QQuickItem* TestResultRowBlocks::delegate(int row) const
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(ui.find("listResult"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

QList<QQuickItem*> TestResultRowBlocks::blocks(int row) const
{
    QList<QQuickItem*> out;
    QQuickItem* item = delegate(row);
    if (QQuickItem* column = item ? item->findChild<QQuickItem*>(QStringLiteral("columnBlocks")) : nullptr)
        for (QQuickItem* child : column->childItems())
            if (child->property("text").isValid()) // not the repeater
                out << child;
    return out;
}

QString TestResultRowBlocks::shownText(int row) const
{
    QString shown;
    for (const QQuickItem* block : blocks(row))
        shown += block->property("text").toString() + QLatin1Char('\n');
    QQuickItem* item = delegate(row);
    const QQuickItem* text = item ? item->findChild<QQuickItem*>(QStringLiteral("textContent")) : nullptr;
    return text ? shown + text->property("text").toString() : QString();
}

void TestResultRowBlocks::stream(const QString& text, qint32 id) const
{
    for (int at = 0; at < text.size(); at += kPiece) {
        model()->addResultText(text.mid(at, kPiece), id);
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<QQuickItem> TestResultRowBlocks::referenceText(const QString& text) const
{
    const QQuickItem* own = delegate(0)->findChild<QQuickItem*>(QStringLiteral("textContent"));
    QQmlComponent component(ui.engine());
    component.setData("import QtQuick 2.15\nText { wrapMode: Text.WordWrap; textFormat: Text.AutoText }", QUrl());
    std::unique_ptr<QQuickItem> reference(qobject_cast<QQuickItem*>(component.create()));
    if (!reference)
        return reference;
    reference->setProperty("font", own->property("font"));
    reference->setWidth(own->width());
    reference->setProperty("text", text);
    return reference;
}

void TestResultRowBlocks::longPlainRowLooksAsOneText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short numbered lines") << lines(600, 64);
    // Lines of words wider than the row: they wrap, block by block as in one element.
    QTest::newRow("wrapping lines") << lines(150, 500, QStringLiteral("\n"), QStringLiteral(" word"));
    QTest::newRow("blank lines, tabs, trailing blanks")
        << lines(400, 40, QStringLiteral("\t|\t \n\n\n"), QStringLiteral(" \t"));
    QTest::newRow("CR LF line ends") << lines(600, 64, QStringLiteral("\r\n"));
    // Lines in another font (taller glyphs) among Latin ones.
    QTest::newRow("Chinese lines") << lines(500, 60, QStringLiteral("\n"), QStringLiteral("歌曲列表 "));
    QTest::newRow("one line longer than a block first") << lines(1, 12000, QStringLiteral("\n"), QStringLiteral("ab "))
                                                           + lines(300, 64) + QStringLiteral("no line end at the end");
}

void TestResultRowBlocks::longPlainRowLooksAsOneText()
{
    QFETCH(QString, text);
    model()->insertCommandRow(QStringLiteral("cat big"), 1);
    stream(text, 1);
    QTRY_VERIFY(delegate(0));
    QCOMPARE(model()->data(model()->index(0), CListModelCmdResult::ContentRole).toString(), text);

    const QList<QQuickItem*> shownBlocks = blocks(0);
    QVERIFY2(shownBlocks.size() >= 2, "the long row is not split at all");
    QCOMPARE(shownText(0), text);

    // Every block is set like the text element, starts where the one before ends (the element
    // right after the last), and lines up with the same line of one element with the whole text:
    // the text up to a block's end is exactly as high as the blocks up to there.
    QQuickItem* own = delegate(0)->findChild<QQuickItem*>(QStringLiteral("textContent"));
    const std::unique_ptr<QQuickItem> reference = referenceText(QString());
    QVERIFY(reference);
    qreal top = shownBlocks.first()->mapToItem(own->parentItem(), QPointF()).y();
    QCOMPARE(top, own->parentItem()->findChild<QQuickItem*>(QStringLiteral("columnBlocks"))->y());
    int end = -1;
    for (QQuickItem* block : shownBlocks) {
        QCOMPARE(block->property("font"), own->property("font"));
        QCOMPARE(block->width(), own->width());
        QCOMPARE(block->property("color"), own->property("color"));
        QCOMPARE(block->property("wrapMode"), own->property("wrapMode"));
        QCOMPARE(block->mapToItem(own->parentItem(), QPointF()).y(), top);
        top += block->height();
        end += block->property("text").toString().size() + 1;
        reference->setProperty("text", text.left(end));
        QCOMPARE(top - shownBlocks.first()->mapToItem(own->parentItem(), QPointF()).y(), reference->height());
    }
    QCOMPARE(own->y(), top);
    reference->setProperty("text", text);
    QCOMPARE(own->y() + own->height() - shownBlocks.first()->mapToItem(own->parentItem(), QPointF()).y(), reference->height());
    QCOMPARE(own->property("textFormat").toInt(), 0); // Text.PlainText: what AutoText makes of it
    QCOMPARE(own->parentItem()->height(), reference->height() + own->parentItem()->findChild<QQuickItem*>(QStringLiteral("columnBlocks"))->y() * 2);

    // Blocks outside the list's view are not drawn, every block with a part inside it is: with the
    // view on the end of the row (the text element), and on two block boundaries.
    auto* list = ui.find<QQuickItem>("listResult");
    auto* content = list->property("contentItem").value<QQuickItem*>();
    const qreal endY = list->property("contentY").toReal();
    const qreal boundary = shownBlocks[1]->mapToItem(content, QPointF()).y();
    for (const qreal contentY : {endY, boundary - 2, boundary + 2, boundary - list->height() - 2, boundary - list->height() + 2}) {
        list->setProperty("contentY", contentY);
        int drawn = 0;
        for (QQuickItem* block : shownBlocks) {
            const bool inside = block->mapRectToItem(list, QRectF(QPointF(), block->size())).intersects(QRectF(QPointF(), list->size()));
            QCOMPARE(block->opacity(), inside ? 1.0 : 0.0);
            drawn += inside;
        }
        QVERIFY(drawn < shownBlocks.size());
        QCOMPARE(drawn > 0, contentY != endY);
    }
    list->setProperty("contentY", endY);
}

void TestResultRowBlocks::rowStaysOneElement_data()
{
    QTest::addColumn<QStringList>("pieces");
    const QString plain = lines(600, 64);
    QTest::newRow("markup on the first line") << QStringList{QStringLiteral("  \n<b>bold</b> title\n") + plain};
    QTest::newRow("entity on the first line") << QStringList{QStringLiteral("a &lt; b\n") + plain};
    QTest::newRow("debuglog page")
        << QStringList{debugLogHeader() + QStringLiteral("1700000000\tboot <ok> & \"done\"<br>\n").repeated(600)};
    // Right-to-left text takes its direction from the whole text: one element, also when it
    // comes after the row was already split.
    QTest::newRow("Hebrew line after blocks") << QStringList{plain, QStringLiteral("שלום עולם\n"), plain};
    QTest::newRow("direction mark") << QStringList{plain + QStringLiteral("\u202Eevil\n") + plain};
}

void TestResultRowBlocks::rowStaysOneElement()
{
    QFETCH(QStringList, pieces);
    model()->insertCommandRow(QStringLiteral("cat page"), 1);
    for (const QString& piece : pieces)
        stream(piece, 1);
    QTRY_VERIFY(delegate(0));
    const QString content = model()->data(model()->index(0), CListModelCmdResult::ContentRole).toString();
    QVERIFY(content.size() > 10000);
    QCOMPARE(blocks(0).size(), 0);
    QQuickItem* own = delegate(0)->findChild<QQuickItem*>(QStringLiteral("textContent"));
    QCOMPARE(own->property("text").toString(), content);
    QCOMPARE(own->property("textFormat").toInt(), 2); // Text.AutoText
}

void TestResultRowBlocks::clearedOrReusedRowStartsOver()
{
    // With reuse on, delegates that leave the view go to a pool and come back for other rows:
    // blocks of their old row must not stay.
    auto* list = ui.find<QQuickItem>("listResult");
    QVERIFY(list->setProperty("reuseItems", true));
    auto streamLong = [&](qint32 id, const QString& before, QChar filler) {
        const QString text = lines(700, 50, QStringLiteral("\n"), filler);
        stream(text, id);
        QTRY_COMPARE(shownText(0), before + text);
        QVERIFY(blocks(0).size() >= 2);
        delegate(0)->setProperty("hadBlocks", true); // a mark that only this object carries
    };
    auto startShort = [&](qint32 id) {
        model()->insertCommandRow(QStringLiteral("cat %1").arg(id), id);
        model()->addResultText(QStringLiteral("short\n"), id);
        QTRY_COMPARE(shownText(0), QStringLiteral("short\n"));
        QCOMPARE(blocks(0).size(), 0);
        QTRY_COMPARE(shownText(1), QStringLiteral("# cat %1").arg(id));
        QCOMPARE(blocks(1).size(), 0);
    };

    model()->insertCommandRow(QStringLiteral("cat 1"), 1);
    streamLong(1, QString(), QLatin1Char('a'));
    model()->clearAll();
    startShort(2);
    streamLong(2, QStringLiteral("short\n"), QLatin1Char('b'));
    // Rows above leave the view as this one grows; the next rows take their delegates.
    model()->insertCommandRow(QStringLiteral("cat 3"), 3);
    streamLong(3, QString(), QLatin1Char('c'));
    startShort(4);
    QVERIFY(delegate(0)->property("hadBlocks").toBool() || delegate(1)->property("hadBlocks").toBool());
    streamLong(4, QStringLiteral("short\n"), QLatin1Char('d'));
    list->setProperty("reuseItems", false);
}

void TestResultRowBlocks::splitRowGrowsInPlace()
{
    // A split row's delegate holds none of the row's text, so the model appends each piece to
    // its own buffer. Were the text shared, every piece would copy the whole row to a new buffer.
    model()->insertCommandRow(QStringLiteral("cat big"), 1);
    const QString text = lines(3000, 64);
    stream(text.left(text.size() / 2), 1);
    QTRY_VERIFY(blocks(0).size() >= 2);
    ui.engine()->collectGarbage();
    const QString* row = model()->rowText(0);
    int moves = 0;
    int pieces = 0;
    for (int at = text.size() / 2; at < text.size(); at += kPiece, ++pieces) {
        const QChar* before = row->constData();
        model()->addResultText(text.mid(at, kPiece), 1);
        QCoreApplication::processEvents();
        moves += row->constData() != before;
    }
    QCOMPARE(shownText(0), text);
    QVERIFY2(moves < pieces / 10, qPrintable(QStringLiteral("the row moved %1 times in %2 pieces").arg(moves).arg(pieces)));
}

QTEST_MAIN(TestResultRowBlocks)
#include "tst_resultrowblocks.moc"
