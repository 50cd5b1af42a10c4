/*
 * Tests the steps of UI scaling: a physical screen size becomes a class from 0 to 2, a size is
 * scaled by class and screen, and a screen is chosen after one was removed. The first two are
 * table-driven: each _data slot fills the rows that Qt Test feeds to the slot it is named after.
 */
#include "app/screen/UiScaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

class TestUiScaling : public QObject
{
    Q_OBJECT
private slots:
    void screenClass_data();
    void screenClass();
    void scale_data();
    void scale();
    void screenAfterRemoval();
};

void TestUiScaling::screenClass_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<int>("screenClass");
    QTest::newRow("21999") << 21999.0 << 1.0 << 0;
    QTest::newRow("22000") << 220.0 << 100.0 << 1;
    QTest::newRow("66735") << 66735.0 << 1.0 << 1;
    QTest::newRow("66736") << 66736.0 << 1.0 << 2;
    // 219999 x 0.1 is 21999.9; cut to 21999 it stays in class 0, while rounding to 22000 would
    // give class 1.
    QTest::newRow("fraction truncated: 21999.9") << 219999.0 << 0.1 << 0;
    QTest::newRow("unknown size (0 x 0)") << 0.0 << 0.0 << 0;
    QTest::newRow("not a number") << qQNaN() << 10.0 << 0;
    // The product is beyond the range of a double, yet it must still land in the top class.
    QTest::newRow("enormous") << 1e300 << 1e300 << 2;
}

void TestUiScaling::screenClass()
{
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(int, screenClass);
    QCOMPARE(screenClassForArea(physicalAreaMm2(widthMm, heightMm)), screenClass);
}

void TestUiScaling::scale_data()
{
    QTest::addColumn<int>("nSize");
    QTest::addColumn<int>("screenClass");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("expected");
    QTest::newRow("1920x1080 class 2") << 20 << 2 << QSize(1920, 1080) << 20;
    QTest::newRow("1920x1080 class 1") << 20 << 1 << QSize(1920, 1080) << 35;
    QTest::newRow("1920x1080 class 0") << 20 << 0 << QSize(1920, 1080) << 41;
    QTest::newRow("portrait class 2 uses short side") << 20 << 2 << QSize(1080, 1920) << 20;
    QTest::newRow("portrait class 1 uses long side") << 20 << 1 << QSize(1080, 1920) << 35;
    // Mirrors the class 1 row above: 20 gives 35, so -20 must give -35. Rounding down would turn
    // any fraction into -36.
    QTest::newRow("negative truncates toward zero") << -20 << 1 << QSize(1920, 1080) << -35;
    QTest::newRow("huge size clamps, no overflow") << INT_MAX << 0 << QSize(100000, 100000) << INT_MAX;
}

void TestUiScaling::scale()
{
    QFETCH(int, nSize);
    QFETCH(int, screenClass);
    QFETCH(QSize, screen);
    QFETCH(int, expected);
    QCOMPARE(scaleUiSize(nSize, screenClass, screen), expected);
}

void TestUiScaling::screenAfterRemoval()
{
    // The :: in the calls below picks the free function; without it the name would find this slot
    // itself.
    QScreen* only = QGuiApplication::primaryScreen();
    QVERIFY(only);
    // Another screen went away: keep the stored one.
    QCOMPARE(::screenAfterRemoval(only, nullptr, {only}), only);
    // The stored screen went away and nothing else is left: no screen (sizes stay unscaled).
    QCOMPARE(::screenAfterRemoval(only, only, {only}), static_cast<QScreen*>(nullptr));
    QCOMPARE(::screenAfterRemoval(only, only, {}), static_cast<QScreen*>(nullptr));
    // The stored screen went away while another remains: take the remaining one.
    QCOMPARE(::screenAfterRemoval(nullptr, nullptr, {nullptr, only}), only);
}

QTEST_MAIN(TestUiScaling)
#include "tst_ui_scaling.moc"
