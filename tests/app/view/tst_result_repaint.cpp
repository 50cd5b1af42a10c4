#include "app/view/ResultView.h"
#include "session/ListModelCmdResult.h"
#include "util/Endpoints.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

// Qt Quick keeps the view's picture between frames and has it repaint what changed, over what
// is there (the view is opaque: nothing below shows through). Whatever happened in between
// (output appended, scrolled, a part repainted, a word found), what the view repaints must be
// what a fresh view paints of the same rows at the same place: nothing left of the frame before,
// and no glyph drawn over itself (its antialiased edges would come out darker).
class TestResultRepaint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void repaintEqualsAFreshPaint_data();
    void repaintEqualsAFreshPaint();
};

namespace {

const QSize kSize(320, 200);
const QColor kFill(0xf1, 0xf1, 0xf1); // the list's background, as the document gives it

// A view laid out as before a frame (what the window's polish does).
class FramedView : public ResultView
{
public:
    explicit FramedView(CListModelCmdResult& model)
    {
        setModel(&model);
        setSize(kSize);
        setFillColor(kFill);
    }
    void layOut() { updatePolish(); }
};

// Paints `area` of the view into `image` as the scene graph does: clipped to the area when it
// is a part, with the view's render hints, over whatever the image holds (the picture before:
// an opaque view paints every pixel of what it repaints).
void paintInto(QImage& image, ResultView& view, const QRect& area)
{
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (area != image.rect())
        painter.setClipRect(area);
    view.paint(&painter);
}

// A new image as the scene graph makes one: filled with the view's fill colour.
QImage filledImage()
{
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(kFill);
    return image;
}

// Piece `n` of a log: four numbered lines, each wrapped once at the view's width.
QString piece(int n)
{
    QString text;
    for (int line = 0; line < 4; ++line)
        text += QStringLiteral("%1.%2 ").arg(n, 7, 10, QLatin1Char('0')).arg(line, 3, 10, QLatin1Char('0'))
                + QString(36, QLatin1Char(line % 2 ? 'o' : 'x')) + QLatin1Char('\n');
    return text;
}

} // namespace

void TestResultRepaint::initTestCase()
{
    endpoints().consoleUdpPort = 0; // the model's session binds any free port and sends nothing
}

void TestResultRepaint::repaintEqualsAFreshPaint_data()
{
    // Steps: "out N" appends N pieces, "scroll DY" scrolls, "find WORD" finds (a word found
    // once, so that a fresh view makes the same match current), "paint" repaints the whole view,
    // "part X Y W H" repaints that part. Each step is followed by the layout of a frame.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("the same frame again") << QStringList{"out 30", "paint", "paint"};
    QTest::newRow("output arriving at the end") << QStringList{"out 30", "paint", "out 1", "paint", "out 2", "paint"};
    QTest::newRow("a part of the same frame") << QStringList{"out 30", "paint", "part 0 50 300 40"};
    QTest::newRow("scrolled by fractions of a line")
        << QStringList{"out 30", "paint", "scroll -27.5", "paint", "scroll 9.25", "part 0 0 320 120"};
    QTest::newRow("scrolled up while output arrives")
        << QStringList{"out 30", "paint", "scroll -150", "paint", "out 3", "paint"};
    QTest::newRow("a word found, then the find cleared")
        << QStringList{"out 30", "paint", "find 0000021.002", "paint", "find", "paint"};
}

void TestResultRepaint::repaintEqualsAFreshPaint()
{
    QFETCH(QStringList, steps);
    CListModelCmdResult model;
    model.insertCommandRow(QStringLiteral("cat /var/log/big"), 1);
    FramedView view(model);
    view.layOut();
    QImage shown = filledImage();
    int pieces = 0;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString& verb = words.first();
        QRect area;
        if (verb == QLatin1String("out")) {
            for (int i = 0; i < words.at(1).toInt(); ++i)
                model.addResultText(piece(pieces++), 1);
        } else if (verb == QLatin1String("scroll")) {
            view.scrollBy(words.at(1).toDouble());
        } else if (verb == QLatin1String("find")) {
            view.setFindText(words.value(1));
        } else if (verb == QLatin1String("paint")) {
            area = shown.rect();
        } else if (verb == QLatin1String("part")) {
            area = QRect(words.at(1).toInt(), words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
        view.layOut();
        if (area.isNull())
            continue;
        paintInto(shown, view, area);

        FramedView fresh(model);
        fresh.setFindText(view.findText());
        fresh.layOut();
        fresh.setContentY(view.contentY());
        QCOMPARE(fresh.contentY(), view.contentY());
        QImage expected = filledImage();
        paintInto(expected, fresh, expected.rect());
        QVERIFY(expected != filledImage()); // the rows are drawn
        int differing = 0;
        QRect where;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shown.pixel(x, y) != expected.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("after \"%1\": %2 pixels differ from a fresh paint, in %3,%4 %5x%6")
                                                .arg(step).arg(differing).arg(where.x()).arg(where.y())
                                                .arg(where.width()).arg(where.height())));
    }
}

QTEST_MAIN(TestResultRepaint)
#include "tst_result_repaint.moc"
