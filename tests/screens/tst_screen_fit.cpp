#include "app/screen/UiScaling.h"
#include "app/Startup.h"
#include "app/UiScale.h"
#include "app/view/ResultView.h"
#include "session/ListModelCmdResult.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/UiFixture.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

QSize sizeFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// An item's rectangle in window coordinates, its own scale included.
QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString text(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// The real window on one screen of the table (tests/screens/CMakeLists.txt), started by
// on-screen.sh on an Xvfb of that size, physical size and scale, with no window manager: Qt must
// see the intended screen, the window must lie inside it, and the connect panel, the footer and
// the command line inside the window, as opened and at the window's minimum size.
class TestScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void qtSeesTheScreenOfTheRow();
    void windowFitsTheScreen();
    void bothFacesFitTheWindow_data();
    void bothFacesFitTheWindow();

private:
    [[nodiscard]] QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    [[nodiscard]] CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    [[nodiscard]] static int scaled(int nSize) { return UiScale::scaledUiSize(nSize); }
    [[nodiscard]] QRectF windowRect() const { return QRectF(0, 0, ui.window()->width(), ui.window()->height()); }
    void verifyInside(const char* name, const QRectF& bounds, const char* boundsName) const;
    void verifyLoginFace() const;
    void verifyConnectedFace();
    void saveScreenshot(const QString& face) const;

    UiFixture ui;
    FakeBox box{FakeBox::Answering::Automatic};
    rdtest::HttpTestServer boxWeb;
    rdtest::AcceptingLogin login;
    QString row;
};

void TestScreenFit::initTestCase()
{
    row = qEnvironmentVariable("RD_SCREEN_ROW");
    QVERIFY2(!row.isEmpty(), "run by tests/screens/on-screen.sh through CTest, which names the row");
    UiFixture::initProcess(QStringLiteral("screens ") + row);
    // Everything on loopback and on free ports: the console, the box's web service and its agent.
    endpoints().consoleUdpPort = 0;
    boxWeb.server().Get("/vod/remote_dbg.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    QVERIFY(boxWeb.start());
    endpoints().boxWebPort = boxWeb.port();
    QVERIFY(login.start());
    QVERIFY(box.start(endpoints().boxDebugPort));
    box.setResult(QStringLiteral("uname -a"), QStringLiteral("Linux karaoke-stb 4.9.118 #1 SMP PREEMPT armv7l GNU/Linux"));
    box.setResult(QStringLiteral("ls"), QStringLiteral("config\ndata\ndisk\nexe\nlog\n"));
}

void TestScreenFit::init()
{
    UiFixture::resetStores();
}

void TestScreenFit::cleanup()
{
    ui.unload();
}

void TestScreenFit::verifyInside(const char* name, const QRectF& bounds, const char* boundsName) const
{
    const QQuickItem* inner = item(name);
    QVERIFY2(inner, name);
    const QRectF r = sceneRect(inner);
    // Half a pixel for the fractions of a scaled panel.
    QVERIFY2(bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r),
             qPrintable(QStringLiteral("%1 (%2) runs past %3 (%4)").arg(QLatin1String(name), text(r),
                                                                         QLatin1String(boundsName), text(bounds))));
}

void TestScreenFit::qtSeesTheScreenOfTheRow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QSizeF mm = screen->physicalSize();
    const int sizeClass = screenClassForArea(physicalAreaMm2(mm.width(), mm.height()));
    qInfo("%s: %gx%g mm, devicePixelRatio %g, logical %dx%d, available %s, size class %d",
          qPrintable(row), mm.width(), mm.height(), screen->devicePixelRatio(), screen->size().width(),
          screen->size().height(), qPrintable(text(screen->availableGeometry())), sizeClass);
    QCOMPARE(mm.toSize(), sizeFromText(qEnvironmentVariable("RD_EXPECT_MM")));
    QVERIFY2(qAbs(screen->devicePixelRatio() - qEnvironmentVariable("RD_EXPECT_DPR").toDouble()) < 0.005,
             qPrintable(QString::number(screen->devicePixelRatio())));
    QCOMPARE(screen->size(), sizeFromText(qEnvironmentVariable("RD_EXPECT_LOGICAL")));
    QCOMPARE(sizeClass, qEnvironmentVariableIntValue("RD_EXPECT_CLASS"));
}

void TestScreenFit::windowFitsTheScreen()
{
    QVERIFY(ui.load());
    QQuickWindow* window = ui.window();
    const QRect available = window->screen()->availableGeometry();
    qInfo("window %s on %s", qPrintable(text(window->geometry())), qPrintable(text(available)));
    QVERIFY2(available.contains(window->geometry()), qPrintable(text(window->geometry())));
    QCOMPARE(window->minimumSize(), QSize(640, 480).boundedTo(available.size()));
    const QSize preferred(800, 600); // as main.qml declares it
    if (available.width() >= preferred.width() && available.height() >= preferred.height()) {
        QCOMPARE(window->size(), preferred);
    } else {
        // The largest size that fits, centred (an odd pixel left over goes to the right or bottom).
        const QRect geometry = window->geometry();
        QCOMPARE(window->size(), preferred.boundedTo(available.size()));
        QVERIFY(qAbs((geometry.left() - available.left()) - (available.right() - geometry.right())) <= 1);
        QVERIFY(qAbs((geometry.top() - available.top()) - (available.bottom() - geometry.bottom())) <= 1);
    }
    // The tabs fill the window; the shown tab's page is as wide as the window.
    QCOMPARE(qobject_cast<QQuickItem*>(ui.tabs())->size(), QSizeF(window->size()));
    QCOMPARE(qobject_cast<QQuickItem*>(ui.form())->width(), qreal(window->width()));
}

void TestScreenFit::bothFacesFitTheWindow_data()
{
    QTest::addColumn<bool>("atMinimum");
    QTest::newRow("as opened") << false;
    QTest::newRow("at the minimum size") << true;
}

void TestScreenFit::bothFacesFitTheWindow()
{
    QFETCH(bool, atMinimum);
    QVERIFY(ui.load());
    if (atMinimum) {
        ui.window()->resize(ui.window()->minimumSize());
        QTRY_COMPARE(qobject_cast<QQuickItem*>(ui.tabs())->size(), QSizeF(ui.window()->minimumSize()));
    }
    verifyLoginFace();
    if (QTest::currentTestFailed())
        return;
    if (!atMinimum)
        saveScreenshot(QStringLiteral("login"));
    verifyConnectedFace();
    if (QTest::currentTestFailed())
        return;
    if (!atMinimum)
        saveScreenshot(QStringLiteral("session"));
}

void TestScreenFit::verifyLoginFace() const
{
    QQuickItem* panel = item("rectConnectPanel");
    QVERIFY(panel && panel->isVisible());
    const QRectF area = sceneRect(item("rectResult"));
    // The tab's page, under the tab strip, down to the window's bottom; no footer below the
    // panel yet.
    const QRectF page = sceneRect(qobject_cast<QQuickItem*>(ui.form()));
    const QRectF strip = sceneRect(item("tabStrip"));
    QCOMPARE(strip.top(), windowRect().top());
    QCOMPARE(page, QRectF(windowRect().left(), strip.bottom(), windowRect().width(), windowRect().bottom() - strip.bottom()));
    QCOMPARE(area, page);
    verifyInside("rectConnectPanel", area, "the result area");
    const QRectF panelRect = sceneRect(panel);
    for (const char* name : {"inputUser", "inputPassword", "textConnectHost", "rectConnectHost", "comboConnectTo"})
        verifyInside(name, panelRect, "the connect panel");

    const QSizeF designed(scaled(428), scaled(258));
    qInfo("connect panel %gx%g as designed, %s drawn, in %gx%g", designed.width(), designed.height(),
          qPrintable(text(panelRect)), area.width(), area.height());
    QCOMPARE(QSizeF(panel->width(), panel->height()), designed);
    if (designed.width() <= area.width() && designed.height() <= area.height()) {
        QCOMPARE(panel->scale(), 1.0);
    } else {
        // Limited to the result area: as large as it allows, not smaller.
        QVERIFY2(qAbs(panelRect.width() - area.width()) < 1 || qAbs(panelRect.height() - area.height()) < 1,
                 qPrintable(text(panelRect)));
    }
}

void TestScreenFit::verifyConnectedFace()
{
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 10000);
    QQuickItem* footer = item("rectFooter");
    QTRY_VERIFY(footer->isVisible());
    QVERIFY(!item("rectConnectPanel")->isVisible());

    const QRectF window = windowRect();
    verifyInside("rectFooter", window, "the window");
    const QRectF footerRect = sceneRect(footer);
    QCOMPARE(footerRect.bottom(), window.bottom());
    QCOMPARE(footerRect.width(), window.width());
    // The command line's 56 and the status line's 28 design pixels.
    QCOMPARE(footer->height(), qreal(scaled(56) + scaled(28)));
    verifyInside("editCommand", footerRect, "the footer");
    verifyInside("rectStatus", footerRect, "the footer");
    QCOMPARE(item("editCommand")->property("font").value<QFont>().pixelSize(), scaled(20));
    verifyInside("listResult", window, "the window");
    QVERIFY(sceneRect(item("listResult")).bottom() <= footerRect.top());

    // A command's id is the millisecond it is sent in: one per millisecond, or two would share a row.
    int rows = 0;
    for (const QString& command : {QStringLiteral("uname -a"), QStringLiteral("ls")}) {
        const auto sentBefore = elapsedMs();
        QTRY_VERIFY(elapsedMs() > sentBefore);
        QVERIFY(QMetaObject::invokeMethod(model(), "sendCommand", Q_ARG(QString, command)));
        rows += 2;
        QTRY_COMPARE(model()->rowCount(QModelIndex()), rows);
    }
    // The newest output is shown in full above the command line.
    auto* list = qobject_cast<ResultView*>(item("listResult"));
    QVERIFY(list);
    const auto newestRow = [list] { return list->mapRectToScene(list->rowRect(0)); };
    QTRY_VERIFY(!newestRow().isEmpty());
    // A row taller than the list (large scaled fonts in the smallest window) shows its end, the
    // newest lines, just above the command line.
    const auto newestShown = [&] {
        const QRectF view = sceneRect(list).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QRectF newest = newestRow();
        if (newest.height() <= view.height())
            return view.contains(newest);
        return view.contains(QPointF(newest.center().x(), newest.bottom() - 1)) && newest.top() < view.top();
    };
    QTRY_VERIFY2(newestShown(), qPrintable(text(newestRow()) + QStringLiteral(" in ") + text(sceneRect(list))));
    QVERIFY(list->atEnd());
    qInfo("footer %s, command line %s, newest row %s", qPrintable(text(footerRect)),
          qPrintable(text(sceneRect(item("editCommand")))), qPrintable(text(newestRow())));
}

// With RD_SCREENSHOT_DIR set, the whole screen of each face as opened (scripts/screens-screenshots.sh).
void TestScreenFit::saveScreenshot(const QString& face) const
{
    const QString dir = qEnvironmentVariable("RD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    if (face == QLatin1String("login")) {
        // What a returning technician sees: the remembered user and the last target.
        ui.find("manager")->setProperty("userName", QStringLiteral("demo"));
        ui.find("comboConnectTo")->setProperty("editText", QStringLiteral("300000002"));
    }
    QTest::qWait(600); // the scroll timer and the highlight's movement
    const QString path = QDir(dir).filePath(QStringLiteral("screen-%1-%2.png").arg(row, face));
    QVERIFY2(ui.window()->screen()->grabWindow(0).save(path), qPrintable(path));
    qInfo("saved %s", qPrintable(path));
}

int main(int argc, char** argv)
{
    // As the executable starts (app/main.cpp).
    applyHighDpiPolicy();
    QGuiApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen_fit.moc"
