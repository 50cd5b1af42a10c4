/*
 * Checks the pure arithmetic that shrinks and centres a window on a screen's available geometry,
 * and the one that limits its minimum size. Each _data slot fills a table and Qt Test runs the
 * slot of the same name once per row, so a new case needs only a new row.
 */
#include "app/screen/WindowFit.h"

#include <QtTest>

// Where the window goes on a screen that does or does not hold it, in device-independent pixels.
class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void minimumSize_data();
    void minimumSize();
};

void TestWindowFit::geometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected"); // none: the window is left as it is
    const QSize window(800, 600);
    QTest::newRow("1080p at 150 %: held, left where the platform puts it")
        << window << QRect(0, 0, 1280, 720) << QRect();
    // The boundary case: a window equal to the available size still counts as held, while one
    // pixel less, as in the 599 row below, moves it.
    QTest::newRow("exactly the available size: held") << window << QRect(0, 0, 800, 600) << QRect();
    QTest::newRow("1080p at 200 % (a scale rounded up): too tall, centred across")
        << window << QRect(0, 0, 960, 540) << QRect(80, 0, 800, 540);
    QTest::newRow("1366x768 at 150 %: too tall by 88")
        << window << QRect(0, 0, 911, 512) << QRect(55, 0, 800, 512);
    QTest::newRow("too wide and too tall: the whole available geometry")
        << window << QRect(0, 0, 700, 500) << QRect(0, 0, 700, 500);
    // 1093 - 800 leaves 293 pixels across, and half of that rounded down gives the left edge 146.
    QTest::newRow("a taskbar at the bottom: one pixel short")
        << window << QRect(0, 0, 1093, 599) << QRect(146, 0, 800, 599);
    QTest::newRow("a taskbar on the left and a panel on top: centred inside them")
        << window << QRect(48, 32, 1000, 500) << QRect(148, 32, 800, 500);
    // The centring starts from the screen's own origin: 1920 + (1024 - 800) / 2 = 2032.
    QTest::newRow("a second screen to the right: stays on it")
        << window << QRect(1920, 0, 1024, 540) << QRect(2032, 0, 800, 540);
    QTest::newRow("odd room: rounds towards the top left")
        << window << QRect(0, 0, 801, 575) << QRect(0, 0, 800, 575);
    QTest::newRow("no geometry reported: left alone") << window << QRect() << QRect();
}

void TestWindowFit::geometry()
{
    QFETCH(QSize, size);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    // No value means the window stays as it is; it becomes a null rectangle to match the rows
    // without an expected one.
    const QRect fitted = fittedGeometry(size, available).value_or(QRect());
    QCOMPARE(fitted, expected);
    // The null check comes first because no geometry contains a null rectangle.
    QVERIFY(fitted.isNull() || available.contains(fitted));
}

void TestWindowFit::minimumSize_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("room for 640x480: kept") << QRect(0, 0, 1280, 720) << QSize(640, 480);
    // Each dimension is limited by itself: 384 replaces 480 while the width keeps its 640.
    QTest::newRow("less height than 480: the available height") << QRect(0, 0, 683, 384) << QSize(640, 384);
    QTest::newRow("less width than 640: the available width") << QRect(0, 0, 600, 1024) << QSize(600, 480);
    QTest::newRow("no geometry reported: kept") << QRect() << QSize(640, 480);
}

void TestWindowFit::minimumSize()
{
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    QCOMPARE(fittedMinimumSize(QSize(640, 480), available), expected);
}

QTEST_GUILESS_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
