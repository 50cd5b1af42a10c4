#include "tests/ui/UiFixture.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QtTest>

// The message tip of the main form: shows up about 100 ms after show(), stays 2000 ms,
// fades out in 400 ms, or at once when clicked.
class TestTooltip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsAfterFadeInStaysTwoSecondsThenFadesOut();
    void secondMessageRestartsTheTwoSeconds();
    void clickFadesOutAtOnceAndTheTimerStaysQuiet();
    void showDuringFadeOutReturnsWithoutHiding();
    void hideWhenNeverShownStaysInvisible();
    void longTextIsNotWrapped();

private:
    QQuickItem* tip() const { return ui.find<QQuickItem>("mainToolTip"); }
    QObject* timer() const { return ui.find("timerHide"); }
    void showMessage(const QString& text) { UiFixture::call(ui.form(), "showToolTip", {text}); }
    UiFixture ui;
};

void TestTooltip::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("tooltip"));
}

void TestTooltip::init()
{
    UiFixture::resetStores();
    QVERIFY(ui.load());
    QVERIFY(tip());
    QVERIFY(!tip()->isVisible());
    QCOMPARE(tip()->opacity(), 0.0);
}

void TestTooltip::cleanup()
{
    ui.unload();
}

void TestTooltip::showsAfterFadeInStaysTwoSecondsThenFadesOut()
{
    QCOMPARE(timer()->property("interval").toInt(), 2000);
    QSignalSpy hideTimerFired(timer(), SIGNAL(triggered()));
    QElapsedTimer clock;
    clock.start();
    showMessage(QStringLiteral("连接成功"));
    QCOMPARE(tip()->property("text").toString(), QStringLiteral("连接成功"));
    QVERIFY(!tip()->isVisible()); // still fading in, invisible
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 1000);
    const qint64 shownAfter = clock.elapsed();
    QVERIFY2(shownAfter >= 90, qPrintable(QString::number(shownAfter)));
    QCOMPARE(tip()->opacity(), 1.0);
    QVERIFY(timer()->property("running").toBool());

    QTRY_VERIFY_WITH_TIMEOUT(tip()->opacity() < 1.0, 10000);
    // It stayed its two seconds (at least: a loaded machine only makes it longer), and it was the
    // hide timer that ended them.
    const qint64 stayed = clock.elapsed() - shownAfter;
    QVERIFY2(stayed >= 1950, qPrintable(QString::number(stayed)));
    QCOMPARE(hideTimerFired.count(), 1);
    QVERIFY(tip()->isVisible()); // fading out, still visible
    QTRY_VERIFY_WITH_TIMEOUT(!tip()->isVisible(), 1500);
    const qint64 fadedIn = clock.elapsed() - shownAfter - stayed;
    QVERIFY2(fadedIn >= 350, qPrintable(QString::number(fadedIn)));
    QCOMPARE(tip()->opacity(), 0.0);
}

void TestTooltip::secondMessageRestartsTheTwoSeconds()
{
    QSignalSpy hideTimerFired(timer(), SIGNAL(triggered()));
    showMessage(QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 1000);
    QTest::qWait(500);
    QCOMPARE(hideTimerFired.count(), 0);
    QElapsedTimer clock;
    clock.start();
    showMessage(QStringLiteral("second"));
    QCOMPARE(tip()->property("text").toString(), QStringLiteral("second"));
    QCOMPARE(tip()->opacity(), 1.0); // no new fade-in
    QTRY_VERIFY_WITH_TIMEOUT(tip()->opacity() < 1.0, 10000);
    // Two seconds from the second message, and the timer fired once: it was restarted, not
    // left to end the first message's two seconds.
    const qint64 stayed = clock.elapsed();
    QVERIFY2(stayed >= 1950, qPrintable(QString::number(stayed)));
    QCOMPARE(hideTimerFired.count(), 1);
}

void TestTooltip::clickFadesOutAtOnceAndTheTimerStaysQuiet()
{
    showMessage(QStringLiteral("目标主机无响应"));
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 1000);
    QSignalSpy hideTimerFired(timer(), SIGNAL(triggered()));
    ui.click(tip());
    QVERIFY(!timer()->property("running").toBool());
    QCOMPARE(tip()->state(), QStringLiteral("hide"));
    // Gone by the click's own fade-out, not by the timer, which is stopped: nothing can show
    // the tip again.
    QTRY_VERIFY_WITH_TIMEOUT(!tip()->isVisible(), 5000);
    QCOMPARE(hideTimerFired.count(), 0);
    QVERIFY(!timer()->property("running").toBool());
    QCOMPARE(tip()->opacity(), 0.0);
}

void TestTooltip::showDuringFadeOutReturnsWithoutHiding()
{
    showMessage(QStringLiteral("one"));
    QTRY_VERIFY_WITH_TIMEOUT(tip()->isVisible(), 1000);
    QMetaObject::invokeMethod(tip(), "hide");
    QTRY_VERIFY_WITH_TIMEOUT(tip()->opacity() < 0.8, 1000);
    showMessage(QStringLiteral("two"));
    // The abandoned fade-out never hides the tip; it returns to full opacity, then the timer runs.
    QTRY_VERIFY_WITH_TIMEOUT(timer()->property("running").toBool(), 1000);
    QVERIFY(tip()->isVisible());
    QCOMPARE(tip()->opacity(), 1.0);
    QTest::qWait(500);
    QVERIFY(tip()->isVisible());
    QCOMPARE(tip()->opacity(), 1.0);
}

void TestTooltip::hideWhenNeverShownStaysInvisible()
{
    QMetaObject::invokeMethod(tip(), "hide");
    QTest::qWait(150);
    QVERIFY(!tip()->isVisible());
    QCOMPARE(tip()->opacity(), 0.0);
    QTest::qWait(400);
    QVERIFY(!tip()->isVisible());
}

void TestTooltip::longTextIsNotWrapped()
{
    const QString longText = QString(200, QLatin1Char('W'));
    showMessage(QStringLiteral("short"));
    const qreal shortHeight = tip()->height();
    showMessage(longText);
    QVERIFY(tip()->width() > ui.window()->width());
    QCOMPARE(tip()->height(), shortHeight); // one line
    // One line as wide as the text in the tip's font, a margin of one line height plus 10 px,
    // two line heights tall.
    auto* text = ui.find<QQuickItem>("textTip");
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    QVERIFY(qAbs(text->width() - metrics.horizontalAdvance(longText)) < 1.0);
    QVERIFY(qAbs(text->height() - metrics.height()) < 2.0);
    QCOMPARE(tip()->width(), text->width() + text->height() + 10);
    QCOMPARE(tip()->height(), text->height() * 2);
}

QTEST_MAIN(TestTooltip)
#include "tst_tooltip.moc"
