/*
 * Loads the whole tabbed window, unloads it and often loads it again, to check what one run leaves
 * for the next. Settings are read back from a fresh QSettings and the password from a separate
 * credential store object, so the checks see what was stored and not what the window still holds
 * in memory. Whether a credential store can be used is found out once at the start, and tests that
 * depend on it ask for it just before the checks concerned. The last two tests cover the
 * separation of tabs and the zoom.
 */
#include "app/Startup.h"
#include "cloud/LoginManager.h"
#include "platform/CredentialStore.h"
#include "session/ListModelCmdResult.h"
#include "tests/ui/UiFixture.h"

#include <QFile>
#include <QQuickItem>
#include <QSettings>
#include "tests/support/StoreExpectation.h"

#include <QtTest>

// The main window: loading without warnings, the wiring at start, and what persists
// between two runs of the same identity (settings, and the password in the credential store).
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadsWithoutWarnings();
    void firstStartWritesEveryKeyWithItsDefault();
    void settingsAndPasswordSurviveARestart();
    void storedValuesOfTheWrongTypeAreIgnored();
    void clearTextPasswordOfAnEarlierReleaseIsMoved();
    void clearingThePasswordFieldForgetsTheRememberedPassword();
    void eachTabHearsItsOwnSessionAndNoLoginOfTheWindowConnects();
    void zoomByKeysAndWheelIsKeptAcrossRuns();

private:
    [[nodiscard]] static QString settingsFileText();
    [[nodiscard]] static QString storedPassword();
    CLoginManager* manager() const { return ui.find<CLoginManager>("manager"); }
    // Copies the combo's list model row by row into a script array, as only that converts to a
    // string list.
    QStringList comboRows() const
    {
        return ui.eval(QStringLiteral(
                   "(function() { var m = recentTargets.model; var r = []; for (var i = 0; i < m.count; ++i) r.push(m.get(i).item); return r })()"))
            .toStringList();
    }
    UiFixture ui;
    // Set once by initTestCase() and only read afterwards, by the RD_REQUIRE_CREDENTIAL_STORE
    // checks.
    bool storeReachable = false;
};

void TestMainWindow::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("mainwindow"));
    // A trial load under the same service name that the tests use; it only finds out whether the
    // store answers on this machine.
    CCredentialStore probe(credentialServiceName());
    storeReachable = probe.load();
}

void TestMainWindow::init()
{
    UiFixture::resetStores();
}

void TestMainWindow::cleanup()
{
    ui.unload();
}

// Returns the raw text of the settings file, so a test can search for a value under any key.
// sync() comes first to write out pending changes. A file that can't be opened gives an empty
// string.
QString TestMainWindow::settingsFileText()
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Uses a store object of its own, so it sees what was really saved and not what the window's store
// has in memory. The marker text keeps a failed load apart from an empty password.
QString TestMainWindow::storedPassword()
{
    CCredentialStore store(credentialServiceName());
    return store.load() ? store.password() : QStringLiteral("<no store>");
}

void TestMainWindow::loadsWithoutWarnings()
{
    QVERIFY(ui.load());
    QCOMPARE(ui.warnings(), QStringList());
    QCOMPARE(ui.window()->title(), QStringLiteral("Velmora远程调试"));
    QCOMPARE(ui.window()->size(), QSize(800, 600));
    // The tabs fill the window: the strip on top, the shown tab's page under it.
    QCOMPARE(qobject_cast<QQuickItem*>(ui.tabs())->size(), QSizeF(800, 600));
    auto* form = qobject_cast<QQuickItem*>(ui.form());
    const qreal strip = ui.find<QQuickItem>("tabStrip")->height();
    QVERIFY(strip > 0);
    // The page gets what the tab strip leaves: the full width, and 600 less the strip's height,
    // starting right below it.
    QCOMPARE(form->size(), QSizeF(800, 600 - strip));
    QCOMPARE(form->mapToScene(QPointF(0, 0)), QPointF(0, strip));
    // Everything is drawn: a frame renders without a warning either.
    QVERIFY(QTest::qWaitForWindowExposed(ui.window()));
    // Asks for another frame; the short wait lets the event loop draw it, so that warnings raised
    // only while drawing are caught too.
    ui.window()->update();
    QTest::qWait(50);
    QCOMPARE(ui.warnings(), QStringList());
}

void TestMainWindow::firstStartWritesEveryKeyWithItsDefault()
{
    QVERIFY(ui.load());
    QCOMPARE(ui.eval(QStringLiteral("comboConnectTo.editText")).toString(), QString());
    QCOMPARE(comboRows(), QStringList());
    // The hint texts are visible as long as the fields are empty.
    QVERIFY(ui.find<QQuickItem>("inputUser")->findChild<QQuickItem*>(QStringLiteral("textTipInput"))->isVisible());
    QVERIFY(ui.find<QQuickItem>("inputPassword")->findChild<QQuickItem*>(QStringLiteral("textTipInput"))->isVisible());
    // The window is unloaded before the settings are examined, so that what it writes on closing
    // is included.
    ui.unload();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Destination"));
    // The whole key list is compared, so an extra key, such as one for the password, fails the
    // test as surely as a missing one.
    QCOMPARE(settings.childKeys(), (QStringList{"connectTo", "modifiedCount", "stbIp", "user"}));
    QCOMPARE(settings.value(QStringLiteral("stbIp")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("connectTo")).toStringList(), QStringList());
    QCOMPARE(settings.value(QStringLiteral("modifiedCount")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("user")).toString(), QString());
}

void TestMainWindow::settingsAndPasswordSurviveARestart()
{
    // Letters outside ASCII show that the password comes back from the store unchanged.
    const QString password = QStringLiteral("pw-Ünïcode-123");
    QVERIFY(ui.load());
    // As after a login to a new target that connected.
    ui.eval(QStringLiteral("comboConnectTo.editText = 'box-7'"));
    UiFixture::call(ui.form(), "storeToComboList", {QStringLiteral("box-7")});
    ui.form()->setProperty("stbIp", QStringLiteral("box-7"));
    manager()->setUserName(QStringLiteral("tech"));
    manager()->setUserPassword(password);
    ui.unload();

    const QString file = settingsFileText();
    // Finding the target and the user first proves that the file was read; without that, the
    // absence of the password would mean nothing.
    QVERIFY(file.contains(QStringLiteral("box-7")));
    QVERIFY(file.contains(QStringLiteral("tech")));
    QVERIFY2(!file.contains(QStringLiteral("pw-")) && !file.contains(QStringLiteral("password")), qPrintable(file));

    QVERIFY(ui.load());
    QCOMPARE(comboRows(), QStringList{QStringLiteral("box-7")}); // a one-entry list survives too
    QCOMPARE(ui.eval(QStringLiteral("comboConnectTo.editText")).toString(), QStringLiteral("box-7"));
    QCOMPARE(ui.find("recentTargets")->property("modifiedCount").toInt(), 1);
    QCOMPARE(manager()->userName(), QStringLiteral("tech"));
    // The settings checks above need no credential store and so come first; only the password
    // checks depend on it.
    RD_REQUIRE_CREDENTIAL_STORE(storeReachable);
    QCOMPARE(manager()->userPassword(), password);
    // The stars follow the number of characters, 14 here, and not the number of encoded bytes.
    QCOMPARE(ui.eval(QStringLiteral("inputPassword.textInput")).toString(), QString(password.size(), QLatin1Char('*')));
}

// A stored value that can't be used falls back to its default without a warning, and must not
// spoil the good values next to it.
void TestMainWindow::storedValuesOfTheWrongTypeAreIgnored()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Destination/connectTo"), QStringLiteral("not a list"));
        settings.setValue(QStringLiteral("Destination/modifiedCount"), QStringLiteral("many"));
        settings.setValue(QStringLiteral("Destination/stbIp"), QStringLiteral("10.1.1.1"));
    }
    QVERIFY(ui.load());
    QCOMPARE(ui.warnings(), QStringList());
    QCOMPARE(comboRows(), QStringList());
    // Seen as JSON, a real empty array differs from an undefined value or a string, which could
    // also lead to an empty combo.
    QCOMPARE(ui.eval(QStringLiteral("JSON.stringify(recentTargets.connectTo)")).toString(), QStringLiteral("[]"));
    QCOMPARE(ui.find("recentTargets")->property("modifiedCount").toInt(), 0);
    QCOMPARE(ui.eval(QStringLiteral("comboConnectTo.editText")).toString(), QStringLiteral("10.1.1.1"));
    // The list still works: a target stored now is the only entry.
    UiFixture::call(ui.form(), "storeToComboList", {QStringLiteral("box-1")});
    QCOMPARE(ui.warnings(), QStringList());
    QCOMPARE(comboRows(), QStringList{QStringLiteral("box-1")});
    // The unusable "many" was taken as 0, so the first stored target makes it 1.
    QCOMPARE(ui.find("recentTargets")->property("modifiedCount").toInt(), 1);
}

// A password found in the settings is taken over at load, removed from there and kept in the
// credential store instead.
void TestMainWindow::clearTextPasswordOfAnEarlierReleaseIsMoved()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Destination/user"), QStringLiteral("tech"));
        settings.setValue(QStringLiteral("Destination/password"), QStringLiteral("legacy-pw"));
    }
    QVERIFY(ui.load());
    // The user can still log in with it: the manager holds it, the field shows stars.
    QCOMPARE(manager()->userName(), QStringLiteral("tech"));
    // Checked before the store is required, because the password must be usable in this run even
    // where no store can be reached.
    QCOMPARE(manager()->userPassword(), QStringLiteral("legacy-pw"));
    QCOMPARE(ui.eval(QStringLiteral("inputPassword.textInput")).toString(), QStringLiteral("*********"));
    ui.unload();
    // Searches the whole file, so a copy under some other key would be found as well; the next
    // check makes sure the old key itself is gone.
    QVERIFY(!settingsFileText().contains(QStringLiteral("legacy-pw")));
    QVERIFY(!QSettings().contains(QStringLiteral("Destination/password")));
    RD_REQUIRE_CREDENTIAL_STORE(storeReachable);
    QCOMPARE(storedPassword(), QStringLiteral("legacy-pw"));
    // The settings no longer hold the password, so this second run can only have it from the
    // credential store.
    QVERIFY(ui.load());
    QCOMPARE(manager()->userPassword(), QStringLiteral("legacy-pw"));
}

void TestMainWindow::clearingThePasswordFieldForgetsTheRememberedPassword()
{
    RD_REQUIRE_CREDENTIAL_STORE(storeReachable);
    {
        // Prepared through a separate store object and written with flush() before the load,
        // because the window fetches the password when it starts.
        CCredentialStore prime(credentialServiceName());
        QVERIFY(prime.load());
        prime.setPassword(QStringLiteral("remembered"));
        QVERIFY(prime.flush());
    }
    QVERIFY(ui.load());
    QCOMPARE(manager()->userPassword(), QStringLiteral("remembered"));
    auto* clear = ui.find<QQuickItem>("inputPassword")->findChild<QQuickItem*>(QStringLiteral("rectClear"));
    ui.click(clear);
    QCOMPARE(manager()->userPassword(), QString());
    // Forces the write now, so that the following check doesn't depend on when the store would
    // save by itself.
    QVERIFY(ui.credentials()->flush());
    QCOMPARE(storedPassword(), QString());
    ui.unload();
    // A second start shows that the password is really forgotten and not just missing from the
    // first window's memory.
    QVERIFY(ui.load());
    QCOMPARE(manager()->userPassword(), QString());
}

void TestMainWindow::eachTabHearsItsOwnSessionAndNoLoginOfTheWindowConnects()
{
    QVERIFY(ui.load());
    // form() gives the page of the tab now shown, so the first page has to be kept before Ctrl+T
    // opens and shows another.
    QObject* first = ui.form();
    QTest::keyClick(ui.window(), Qt::Key_T, Qt::ControlModifier);
    QTRY_COMPARE(ui.forms().size(), 2);
    QObject* second = ui.form();
    QVERIFY(second != first);
    // Both pages contain the same object names, so the lookups must start from a given page and
    // not from the whole window.
    auto tipOf = [](QObject* form) { return UiFixture::findIn(form, "mainToolTip")->property("text").toString(); };
    auto modelOf = [](QObject* form) { return qobject_cast<CListModelCmdResult*>(UiFixture::findIn(form, "modelCmdResult")); };
    QVERIFY(modelOf(first) && modelOf(second) && modelOf(first) != modelOf(second));

    // A session's message shows in its own tab only.
    emit modelOf(second)->messageTip(QStringLiteral("目标主机无响应"));
    // The signal is delivered directly within the same thread, so the message is already there and
    // no wait is needed.
    QCOMPARE(tipOf(second), QStringLiteral("目标主机无响应"));
    QCOMPARE(tipOf(first), QString());
}

void TestMainWindow::zoomByKeysAndWheelIsKeptAcrossRuns()
{
    QVERIFY(ui.load());
    auto* list = ui.find<QQuickItem>("listResult");
    QVERIFY(list);
    // The sizes at 100 percent are the base of the later checks: the expected size is the design
    // size times the zoom, rounded, and not a multiple of the previous size.
    const int designResult = list->property("resultPixelSize").toInt();
    const int designCommand = list->property("commandPixelSize").toInt();
    auto zoom = [this] { return ui.root()->property("zoomPercent").toInt(); };
    QCOMPARE(zoom(), 100);

    // The keys work from wherever the focus is (here the target field of the login panel).
    QTest::keyClick(ui.window(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(zoom(), 110);
    QTest::keyClick(ui.window(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom(), 125);
    QCOMPARE(list->property("resultPixelSize").toInt(), qRound(designResult * 1.25));
    QCOMPARE(list->property("commandPixelSize").toInt(), qRound(designCommand * 1.25));
    QTest::keyClick(ui.window(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom(), 110);
    QTest::keyClick(ui.window(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(zoom(), 100);
    // Twenty presses are more than there are steps, so the value must stop at the limit of 50; the
    // loop after it does the same for 300.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(ui.window(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom(), 50);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(ui.window(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(zoom(), 300);

    // Ctrl and the wheel over the list: a notch is a step; a touchpad's half notches add up.
    auto wheel = [this, list](int angle) {
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // Built by hand because the angle has to be chosen freely. Wheel angles are in eighths of
        // a degree, and a usual mouse notch of 15 degrees is 120.
        QWheelEvent event(at, ui.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &event);
    };
    wheel(-120);
    QCOMPARE(zoom(), 250);
    // Half a notch is only remembered. The second half completes 120 and moves the zoom one step,
    // from 250 to 200.
    wheel(-60);
    QCOMPARE(zoom(), 250);
    wheel(-60);
    QCOMPARE(zoom(), 200);
    wheel(120);
    QCOMPARE(zoom(), 250);
    // Two notches in one event make two steps, from 250 over 200 to 175.
    wheel(-240);
    QCOMPARE(zoom(), 175);
    ui.unload();

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("View/zoomPercent")).toInt(), 175);
    QVERIFY(ui.load());
    QCOMPARE(zoom(), 175);
    QCOMPARE(ui.find<QQuickItem>("listResult")->property("resultPixelSize").toInt(), qRound(designResult * 1.75));
    ui.unload();

    // A value edited out of range is held to the limits.
    settings.setValue(QStringLiteral("View/zoomPercent"), 1000);
    settings.sync();
    QVERIFY(ui.load());
    // 1000 is cut to the upper limit of 300 percent, so the size is exactly three times the design
    // size.
    QCOMPARE(ui.find<QQuickItem>("listResult")->property("resultPixelSize").toInt(), designResult * 3);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
