#include "cloud/LoginManager.h"
#include "platform/Translations.h"
#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/FakeBox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <atomic>

// The console's tabs in the real window: the tab keys, sixteen tabs, the title, two tabs on two
// boxes of the fake box, a target already open, send to several, and closing a tab while its
// box streams. Every tab signs in with a login of its own at a login service on loopback.
class TestTabs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newTabHasTheConnectPanelWithTheRememberedLogin();
    void tabKeysSwitch_data();
    void tabKeysSwitch();
    void ctrlWClosesATabAskingWhenConnected();
    void ctrlWClosesTheWindowFromTheLastTabAfterExit();
    void offeredLineIsStillTypedOverAfterSwitchingBack();
    void closingTheWindowWithConnectedTabsAsksOnce();
    void sixteenTabsEachWithItsOwnSession();
    void windowTitleFollowsTheShownTabAndTheLanguage();
    void twoTabsConnectTwoBoxesEachWithItsOwnOutput();
    void openingAnOpenTargetGoesToItsTab_data();
    void openingAnOpenTargetGoesToItsTab();
    void sendToSeveralSendsToTheChosenTabsAndSkipsBusyOnes();
    void closingATabWhileItsBoxStreams();

private:
    [[nodiscard]] static CListModelCmdResult* modelOf(QObject* form)
    {
        return qobject_cast<CListModelCmdResult*>(UiFixture::findIn(form, "modelCmdResult"));
    }
    [[nodiscard]] static QQuickItem* itemOf(QObject* form, const char* name)
    {
        return qobject_cast<QQuickItem*>(UiFixture::findIn(form, name));
    }
    [[nodiscard]] static QString tipOf(QObject* form) { return itemOf(form, "mainToolTip")->property("text").toString(); }
    [[nodiscard]] static QString stateOf(QObject* form) { return form->property("connectionState").toString(); }
    [[nodiscard]] CLoginManager* manager() const { return ui.find<CLoginManager>("manager"); }
    [[nodiscard]] int shownIndex() const { return ui.forms().indexOf(ui.form()); }
    // Tab `index` of the strip as drawn (null while the strip has not made it).
    [[nodiscard]] QQuickItem* stripTab(int index) const
    {
        QQuickItem* tab = nullptr;
        QMetaObject::invokeMethod(ui.find("listTabs"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, index));
        return tab;
    }
    // The connected face's command rows and results of a tab, oldest first.
    [[nodiscard]] static QStringList rowsOf(QObject* form);

    // Loads the window with a remembered login, so that every tab's panel is filled in.
    [[nodiscard]] bool loadSignedIn();
    // Ctrl+T, and waits for the new tab to be shown.
    QObject* openTab();
    // Types a target into the shown tab's target field and presses Return; false when the
    // field did not have the keys.
    [[nodiscard]] bool enterTarget(const QString& target);
    // Signs the shown tab in to `target` and waits for the box to answer.
    [[nodiscard]] bool connectShownTab(const QString& target);
    // Types a command line into the shown tab and presses Return.
    void typeCommand(const QString& text);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Answers a question dialog (the shown tab's, or the window's) with its "Ok" or "Cancel" button.
    void clickDialog(const char* dialogId, const char* button) const
    {
        const bool ok = qstrcmp(button, "Ok") == 0;
        ui.eval(QStringLiteral("%1.answer(%2)").arg(QLatin1String(dialogId), ok ? QStringLiteral("true") : QStringLiteral("false")));
    }

    // The login service holds the answer to a login for these targets until released, so that
    // a tab stays signing in (or a rebooted box's tab stays waiting) as long as a test needs.
    void holdLoginsFor(const QString& target);
    void releaseLogins();

    UiFixture ui;
    std::unique_ptr<FakeBox> box;
    rdtest::HttpTestServer loginService{rdtest::HttpTestServer::Cert::Trusted};
    QMutex heldMutex;
    QSet<QString> heldTargets;
    std::atomic<bool> releaseHeld{false};
};

void TestTabs::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("tabs"));
    installTranslation(*qApp);
    loginService.server().Get("/api/user/login", [this](const httplib::Request& request, httplib::Response& response) {
        const QString target = QString::fromStdString(request.get_param_value("ip"));
        for (QElapsedTimer held; !releaseHeld; QThread::msleep(5)) {
            QMutexLocker lock(&heldMutex);
            if (!heldTargets.contains(target))
                break;
            if (!held.isValid())
                held.start();
            if (held.hasExpired(60000))
                break;
        }
        response.set_content(R"({"code":1,"msg":"ok"})", "application/json");
    });
    QVERIFY(loginService.start());
    endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(loginService.port());
    endpoints().trustedCaFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
}

void TestTabs::init()
{
    UiFixture::resetStores();
    releaseHeld = false;
    FakeBox::Options options;
    options.addresses = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"),
                         QStringLiteral("127.0.0.5")};
    options.answering = FakeBox::Answering::Automatic;
    box = std::make_unique<FakeBox>(options);
    QVERIFY(box->start(endpoints().boxDebugPort));
}

void TestTabs::cleanup()
{
    releaseLogins();
    ui.unload();
    box.reset();
}

void TestTabs::holdLoginsFor(const QString& target)
{
    QMutexLocker lock(&heldMutex);
    heldTargets.insert(target);
}

void TestTabs::releaseLogins()
{
    releaseHeld = true;
    QMutexLocker lock(&heldMutex);
    heldTargets.clear();
}

QStringList TestTabs::rowsOf(QObject* form)
{
    CListModelCmdResult* model = modelOf(form);
    QStringList out;
    for (int row = model->rowCount() - 1; row >= 0; --row)
        out << (model->rowItem(row)->isCmd ? QStringLiteral("# ") : QString()) + model->rowText(row);
    return out;
}

bool TestTabs::loadSignedIn()
{
    if (!ui.load())
        return false;
    manager()->setUserName(QStringLiteral("tech"));
    manager()->setUserPassword(QStringLiteral("pw"));
    return true;
}

void TestTabs::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(ui.window(), key, modifiers);
}

QObject* TestTabs::openTab()
{
    const int before = ui.forms().size();
    pressKey(Qt::Key_T, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return ui.forms().size() == before + 1; }, 5000))
        return nullptr;
    return ui.form() == ui.forms().constLast() ? ui.form() : nullptr;
}

bool TestTabs::enterTarget(const QString& target)
{
    if (!ui.find<QQuickItem>("comboConnectTo")->hasActiveFocus()) {
        qWarning("The target field of the shown tab does not have the keys");
        return false;
    }
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Backspace);
    ui.typeText(target);
    pressKey(Qt::Key_Return);
    return true;
}

bool TestTabs::connectShownTab(const QString& target)
{
    QObject* form = ui.form();
    if (!enterTarget(target))
        return false;
    if (!QTest::qWaitFor([&] { return modelOf(form)->isConnected(); }, 8000)) {
        qWarning("No connection to %s: %s", qPrintable(target), qPrintable(tipOf(form)));
        return false;
    }
    return QTest::qWaitFor([&] { return itemOf(form, "editCommand")->hasActiveFocus(); }, 5000);
}

void TestTabs::typeCommand(const QString& text)
{
    QTest::qWait(2); // command ids are milliseconds
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Backspace);
    ui.typeText(text);
    pressKey(Qt::Key_Return);
}

void TestTabs::newTabHasTheConnectPanelWithTheRememberedLogin()
{
    QVERIFY(loadSignedIn());
    QCOMPARE(ui.forms().size(), 1);
    QObject* first = ui.form();
    QObject* second = openTab();
    QVERIFY(second && second != first);
    QVERIFY(itemOf(second, "rectConnectPanel")->isVisible());
    QVERIFY(!itemOf(first, "rectConnectPanel")->isVisible()); // the first tab's page is hidden
    auto fieldText = [second](const char* input) {
        return itemOf(second, input)->findChild<QQuickItem*>(QStringLiteral("editText"))->property("text").toString();
    };
    QCOMPARE(fieldText("inputUser"), QStringLiteral("tech"));
    QCOMPARE(fieldText("inputPassword"), QStringLiteral("**"));
    QCOMPARE(itemOf(second, "comboConnectTo")->property("editText").toString(), QString());
    // The target field takes the keys at once; Escape there leaves the window and the tab alone.
    QVERIFY(itemOf(second, "comboConnectTo")->hasActiveFocus());
    QObject::disconnect(ui.engine(), &QQmlEngine::quit, qApp, nullptr);
    QSignalSpy quit(ui.engine(), &QQmlEngine::quit);
    pressKey(Qt::Key_Escape);
    ui.typeText(QStringLiteral("1x"));
    QCOMPARE(itemOf(second, "comboConnectTo")->property("editText").toString(), QStringLiteral("1x"));
    QCOMPARE(quit.count(), 0);
    QCOMPARE(ui.forms().size(), 2);
    QVERIFY(ui.window()->isVisible());
}

void TestTabs::tabKeysSwitch_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+Tab: the next") << 0 << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("Ctrl+Tab round the end") << 2 << int(Qt::Key_Tab) << ctrl << 0;
    QTest::newRow("Ctrl+Shift+Tab: the previous") << 1 << int(Qt::Key_Tab) << ctrlShift << 0;
    QTest::newRow("Ctrl+Shift+Backtab (X11) round the start") << 0 << int(Qt::Key_Backtab) << ctrlShift << 2;
    QTest::newRow("Ctrl+PgDown: the next") << 1 << int(Qt::Key_PageDown) << ctrl << 2;
    QTest::newRow("Ctrl+PgUp round the start") << 0 << int(Qt::Key_PageUp) << ctrl << 2;
    QTest::newRow("Alt+1") << 2 << int(Qt::Key_1) << int(Qt::AltModifier) << 0;
    QTest::newRow("Alt+3") << 0 << int(Qt::Key_3) << int(Qt::AltModifier) << 2;
    QTest::newRow("Alt+5 with three tabs: stays") << 1 << int(Qt::Key_5) << int(Qt::AltModifier) << 1;
}

void TestTabs::tabKeysSwitch()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    QVERIFY(loadSignedIn());
    QVERIFY(openTab());
    QVERIFY(openTab());
    const QList<QObject*> forms = ui.forms();
    QCOMPARE(forms.size(), 3);
    // The first tab on the connected face, to see that its command line gets the keys back.
    box->setResult(QStringLiteral("hostname"), QStringLiteral("box-1"));
    pressKey(Qt::Key_1, Qt::AltModifier);
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    pressKey(Qt::Key(Qt::Key_1 + from), Qt::AltModifier);
    QCOMPARE(shownIndex(), from);

    pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(shownIndex(), expected);
    for (int i = 0; i < forms.size(); ++i)
        QCOMPARE(qobject_cast<QQuickItem*>(forms[i])->isVisible(), i == expected);
    // The keys go to the shown tab: its command line, or its target field.
    if (expected == 0) {
        typeCommand(QStringLiteral("hostname"));
        QTRY_COMPARE(rowsOf(forms[0]), (QStringList{"# hostname", "box-1"}));
    } else {
        ui.typeText(QStringLiteral("42"));
        QCOMPARE(itemOf(forms[expected], "comboConnectTo")->property("editText").toString(), QStringLiteral("42"));
    }
}

void TestTabs::ctrlWClosesATabAskingWhenConnected()
{
    QVERIFY(loadSignedIn());
    QObject* connected = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QPointer<CListModelCmdResult> connectedModel = modelOf(connected);
    QObject* idle = openTab();
    QObject* last = openTab();
    QVERIFY(idle && last);

    // A tab on its connect panel closes at once; the one before it is shown, as the last went.
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(ui.forms(), (QList<QObject*>{connected, idle}));
    QCOMPARE(ui.form(), idle);
    QVERIFY(itemOf(idle, "comboConnectTo")->hasActiveFocus());

    // A connected tab asks as Escape does; Cancel keeps it connected.
    pressKey(Qt::Key_1, Qt::AltModifier);
    // A tab makes its dialogs on first use (an idle tab's memory).
    QVERIFY(!UiFixture::findIn(connected, "messageDlg"));
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(UiFixture::shownIn(connected, "messageDlg"));
    QObject* dialog = UiFixture::findIn(connected, "messageDlg");
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("确定要断开连接吗？"));
    clickDialog("messageDlg", "Cancel");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(ui.forms().size(), 2);
    QVERIFY(connectedModel->isConnected());
    ui.reactivate();

    // OK disconnects and closes it; the tab after it is shown.
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(dialog->property("visible").toBool());
    clickDialog("messageDlg", "Ok");
    QTRY_COMPARE(ui.forms(), QList<QObject*>{idle});
    QTRY_VERIFY(!connectedModel); // the tab's connection is gone with it
    ui.reactivate();
    QCOMPARE(ui.form(), idle);

    // Closing the last tab closes the window.
    QSignalSpy closing(ui.window(), SIGNAL(closing(QQuickCloseEvent*)));
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!ui.window()->isVisible());
    QCOMPARE(closing.count(), 1);
}

void TestTabs::ctrlWClosesTheWindowFromTheLastTabAfterExit()
{
    // Back on its connect panel after `exit`, the only tab closes as a fresh one does, and the
    // window with it.
    QVERIFY(loadSignedIn());
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QObject* form = ui.form();
    typeCommand(QStringLiteral("exit"));
    QTRY_VERIFY(!modelOf(form)->isConnected());
    QTRY_VERIFY(itemOf(form, "rectConnectPanel")->isVisible());
    QSignalSpy closing(ui.window(), SIGNAL(closing(QQuickCloseEvent*)));
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!ui.window()->isVisible());
    QCOMPARE(closing.count(), 1);
}

void TestTabs::offeredLineIsStillTypedOverAfterSwitchingBack()
{
    // A new connection's line offers the debug-log page, selected: typing replaces it, also
    // after a look at another tab.
    QVERIFY(loadSignedIn());
    QObject* first = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QQuickItem* line = itemOf(first, "editCommand");
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("query vod/debuglog.html"));
    QVERIFY(openTab());
    pressKey(Qt::Key_1, Qt::AltModifier);
    QTRY_VERIFY(line->hasActiveFocus());
    ui.typeText(QStringLiteral("ls -l"));
    QCOMPARE(line->property("text").toString(), QStringLiteral("ls -l"));

    // A line the user edited stays as it is.
    QVERIFY(openTab());
    pressKey(Qt::Key_1, Qt::AltModifier);
    QTRY_VERIFY(line->hasActiveFocus());
    ui.typeText(QStringLiteral(" /data"));
    QCOMPARE(line->property("text").toString(), QStringLiteral("ls -l /data"));
}

void TestTabs::closingTheWindowWithConnectedTabsAsksOnce()
{
    QVERIFY(loadSignedIn());
    QObject* first = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QObject* second = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    QVERIFY(openTab()); // on its connect panel

    QObject* question = ui.find("quitDlg");
    // One question for the window, none of the tabs' own.
    auto onlyTheWindowAsks = [&] {
        for (QObject* form : ui.forms()) {
            if (UiFixture::shownIn(form, "messageDlg"))
                return false;
        }
        return question->property("visible").toBool();
    };
    ui.window()->close();
    QTRY_VERIFY(question->property("visible").toBool());
    QVERIFY(onlyTheWindowAsks());
    QVERIFY(question->property("text").toString().startsWith(QStringLiteral("2 个标签页")));
    QVERIFY(ui.window()->isVisible());
    clickDialog("quitDlg", "Cancel"); // nothing changes
    QTRY_VERIFY(!question->property("visible").toBool());
    QVERIFY(modelOf(first)->isConnected() && modelOf(second)->isConnected());
    QVERIFY(ui.window()->isVisible());

    ui.reactivate();
    ui.window()->close();
    QTRY_VERIFY(question->property("visible").toBool());
    QVERIFY(onlyTheWindowAsks());
    clickDialog("quitDlg", "Ok");
    QTRY_VERIFY(!ui.window()->isVisible());
    QVERIFY(!modelOf(first)->isConnected() && !modelOf(second)->isConnected());
}

void TestTabs::sixteenTabsEachWithItsOwnSession()
{
    QVERIFY(loadSignedIn());
    for (int i = 1; i < 16; ++i)
        QVERIFY(openTab());
    const QList<QObject*> forms = ui.forms();
    QCOMPARE(forms.size(), 16);
    QSet<CListModelCmdResult*> models;
    for (QObject* form : forms)
        models.insert(modelOf(form));
    QCOMPARE(models.size(), 16);

    // The shown tab stays in view in the strip, whichever it is.
    auto* strip = ui.find<QQuickItem>("listTabs");
    auto shownTabInView = [&] {
        QQuickItem* tab = stripTab(shownIndex());
        if (!tab)
            return false;
        const QRectF inStrip = tab->mapRectToItem(strip, QRectF(0, 0, tab->width(), tab->height()));
        return inStrip.left() >= -0.5 && inStrip.right() <= strip->width() + 0.5;
    };
    QCOMPARE(shownIndex(), 15);
    QTRY_VERIFY(shownTabInView());
    pressKey(Qt::Key_9, Qt::AltModifier);
    QCOMPARE(shownIndex(), 8);
    pressKey(Qt::Key_1, Qt::AltModifier);
    QTRY_VERIFY(shownTabInView());
    pressKey(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(shownIndex(), 15);
    QTRY_VERIFY(shownTabInView());

    // The sixteenth connects while the others stay on their panels.
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    for (int i = 0; i < 15; ++i)
        QCOMPARE(stateOf(forms[i]), QStringLiteral("idle"));
    QCOMPARE(ui.warnings(), QStringList());
}

void TestTabs::windowTitleFollowsTheShownTabAndTheLanguage()
{
    const bool english = qgetenv("RD_EXPECTED_LANGUAGE") == "en";
    // The window's first title until a tab's connection first changes, then the form's own.
    const QString first = english ? QStringLiteral("Velmora Remote Debugger") : QStringLiteral("Velmora远程调试");
    const QString name = english ? QStringLiteral("Marvo Remote Debugger") : QStringLiteral("Marvo远程调试");
    QVERIFY(loadSignedIn());
    QCOMPARE(ui.window()->title(), first);
    QVERIFY(connectShownTab(QStringLiteral(" 127.0.0.1 ")));
    QCOMPARE(ui.window()->title(), name + QStringLiteral(" - 127.0.0.1"));
    QVERIFY(openTab());
    QCOMPARE(ui.window()->title(), first);
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    QCOMPARE(ui.window()->title(), name + QStringLiteral(" - 127.0.0.2"));
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(ui.window()->title(), name + QStringLiteral(" - 127.0.0.1"));
    // The tab strip names both with the mark of a connected tab.
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY(stripTab(i));
        QCOMPARE(stripTab(i)->property("label").toString(), QStringLiteral("\u25cf 127.0.0.%1").arg(i + 1));
    }
}

void TestTabs::twoTabsConnectTwoBoxesEachWithItsOwnOutput()
{
    QVERIFY(loadSignedIn());
    QObject* first = ui.form();
    const int logins = loginService.requestCount();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QObject* second = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    // One login per tab, each for its own box; the second did not move the first.
    QCOMPARE(loginService.requestCount(), logins + 2);
    QCOMPARE(loginService.requests().at(logins).params.value(QStringLiteral("ip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(loginService.requests().at(logins + 1).params.value(QStringLiteral("ip")), QStringLiteral("127.0.0.2"));
    QCOMPARE(modelOf(first)->connectObject(), QStringLiteral("127.0.0.1"));
    QCOMPARE(modelOf(second)->connectObject(), QStringLiteral("127.0.0.2"));
    QTRY_COMPARE(manager()->userName(), QStringLiteral("tech"));

    // A line half typed stays where it is while another tab is shown.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    ui.typeText(QStringLiteral("ls /tm"));
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(ui.form(), second);
    QCOMPARE(itemOf(second, "editCommand")->property("text").toString(), QStringLiteral("ls /tm"));
    QVERIFY(itemOf(second, "editCommand")->hasActiveFocus());
    typeCommand(QStringLiteral("echo two"));
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(ui.form(), first);
    QVERIFY(itemOf(first, "editCommand")->hasActiveFocus());
    typeCommand(QStringLiteral("echo one"));
    QTRY_COMPARE(rowsOf(first), (QStringList{"# echo one", "ok: echo one"}));
    QTRY_COMPARE(rowsOf(second), (QStringList{"# echo two", "ok: echo two"}));
    auto commandsAt = [this](const char* address) {
        QStringList texts;
        for (const FakeBox::Received& r : box->commands(QLatin1String(address)))
            texts << r.json.value(QStringLiteral("cmd")).toString();
        return texts;
    };
    QCOMPARE(commandsAt("127.0.0.1"), QStringList{QStringLiteral("echo one")});
    QCOMPARE(commandsAt("127.0.0.2"), QStringList{QStringLiteral("echo two")});
    // Each tab's Up walks its own commands first, then the kept history all tabs share.
    pressKey(Qt::Key_Up);
    QCOMPARE(itemOf(first, "editCommand")->property("text").toString(), QStringLiteral("echo one"));
    pressKey(Qt::Key_Up);
    QCOMPARE(itemOf(first, "editCommand")->property("text").toString(), QStringLiteral("echo two"));
    pressKey(Qt::Key_Up);
    QCOMPARE(itemOf(first, "editCommand")->property("text").toString(), QStringLiteral("echo two"));
}

void TestTabs::openingAnOpenTargetGoesToItsTab_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameBox");

    QTest::newRow("the same address, with blanks") << "127.0.0.1" << " 127.0.0.1 " << true;
    // A device number on the relay route, still connecting, and its MAC address.
    QTest::newRow("a device number and its MAC") << "600066051" << "02:4d:56:01:02:03" << true;
    QTest::newRow("another box") << "127.0.0.1" << "127.0.0.2" << false;
}

void TestTabs::openingAnOpenTargetGoesToItsTab()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameBox);
    QVERIFY(loadSignedIn());
    QObject* firstTab = ui.form();
    const int logins = loginService.requestCount();
    QVERIFY(enterTarget(first));
    QTRY_VERIFY(stateOf(firstTab) != QLatin1String("idle"));
    QTRY_COMPARE(loginService.requestCount(), logins + 1);
    QObject* secondTab = openTab();
    QVERIFY(secondTab);
    QVERIFY(enterTarget(second));
    if (!sameBox) {
        QCOMPARE(ui.form(), secondTab);
        QTRY_COMPARE(loginService.requestCount(), logins + 2);
        return;
    }
    QCOMPARE(ui.form(), firstTab);
    QCOMPARE(tipOf(firstTab), second.trimmed() + QStringLiteral(" 已在此标签页中打开"));
    QCOMPARE(stateOf(secondTab), QStringLiteral("idle"));
    QCOMPARE(ui.forms().size(), 2); // the new tab stays, on its panel, with what was typed
    QCOMPARE(itemOf(secondTab, "comboConnectTo")->property("editText").toString(), second);
    QTest::qWait(100);
    QCOMPARE(loginService.requestCount(), logins + 1);
}

void TestTabs::sendToSeveralSendsToTheChosenTabsAndSkipsBusyOnes()
{
    QVERIFY(loadSignedIn());
    QObject* one = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QObject* two = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    // A tab waiting for its rebooted box (its next login held), and one still signing in.
    QObject* rebooting = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.3")));
    holdLoginsFor(QStringLiteral("127.0.0.3"));
    typeCommand(QStringLiteral("reboot"));
    QTRY_COMPARE(stateOf(rebooting), QStringLiteral("waitingForBox"));
    QObject* signingIn = openTab();
    holdLoginsFor(QStringLiteral("127.0.0.4"));
    QVERIFY(enterTarget(QStringLiteral("127.0.0.4")));
    QTRY_COMPARE(stateOf(signingIn), QStringLiteral("connecting"));

    // Ctrl+B on the first tab: the connected tabs are ticked; tick the two busy ones too.
    pressKey(Qt::Key_1, Qt::AltModifier);
    pressKey(Qt::Key_B, Qt::ControlModifier);
    QObject* picker = UiFixture::findIn(one, "severalPicker");
    QVERIFY(picker);
    QTRY_VERIFY(picker->property("opened").toBool());
    auto ticked = [one] {
        QList<bool> out;
        for (int i = 0; i < 4; ++i) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(UiFixture::findIn(one, "repeaterSeveral"), "itemAt",
                                      Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            out << (row && row->property("checked").toBool());
        }
        return out;
    };
    QCOMPARE(ticked(), (QList<bool>{true, true, false, false}));
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Space);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Space);
    QCOMPARE(ticked(), (QList<bool>{true, true, true, true}));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(!picker->property("visible").toBool());
    QVERIFY(itemOf(one, "rectSeveral")->isVisible());
    QCOMPARE(itemOf(one, "textSeveral")->property("text").toString(),
             QStringLiteral("\u21c9 发送到 4 个标签页：127.0.0.1、127.0.0.2、127.0.0.3、127.0.0.4"));
    QTRY_VERIFY(itemOf(one, "editCommand")->hasActiveFocus());

    // A tab opened and connected later is not among them.
    QObject* later = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.5")));
    pressKey(Qt::Key_1, Qt::AltModifier);
    QTRY_VERIFY(itemOf(one, "editCommand")->hasActiveFocus());

    typeCommand(QStringLiteral("uptime"));
    QTRY_COMPARE(rowsOf(one), (QStringList{"# uptime", "ok: uptime"}));
    QTRY_COMPARE(rowsOf(two), (QStringList{"# uptime", "ok: uptime"}));
    for (QObject* form : {one, two}) {
        QVERIFY(modelOf(form)->rowItem(1)->sentToSeveral);
        QVERIFY(!modelOf(form)->rowItem(0)->sentToSeveral);
    }
    QCOMPARE(itemOf(one, "editCommand")->property("text").toString(), QString());
    QCOMPARE(tipOf(one), QStringLiteral("已发送到 2 个标签页，跳过：127.0.0.3（等待设备重启）、127.0.0.4（正在连接）"));
    QCOMPARE(tipOf(rebooting), QStringLiteral("未发送到此标签页：uptime（等待设备重启）"));
    QCOMPARE(tipOf(signingIn), QStringLiteral("未发送到此标签页：uptime（正在连接）"));
    QCOMPARE(rowsOf(later), QStringList());

    // The words for one box are refused with a message; the line keeps them, nothing is sent.
    for (const QString& word : {QStringLiteral("exit"), QStringLiteral("quit"), QStringLiteral("reboot")}) {
        typeCommand(word);
        QCOMPARE(tipOf(one), word + QStringLiteral(" 只发送到单台设备：请先关闭发送到多台（Ctrl+B）"));
        QCOMPARE(itemOf(one, "editCommand")->property("text").toString(), word);
        QVERIFY(modelOf(one)->isConnected() && modelOf(two)->isConnected());
    }
    typeCommand(QStringLiteral("echo sentinel"));
    QTRY_COMPARE(rowsOf(two).size(), 4);
    QTRY_COMPARE(rowsOf(one).size(), 4);
    QStringList atOneAndTwo;
    for (const FakeBox::Received& r : box->commands(QStringLiteral("127.0.0.1")) + box->commands(QStringLiteral("127.0.0.2")))
        atOneAndTwo << r.json.value(QStringLiteral("cmd")).toString();
    QCOMPARE(atOneAndTwo, (QStringList{"uptime", "echo sentinel", "uptime", "echo sentinel"}));
    QCOMPARE(box->commands(QStringLiteral("127.0.0.5")).size(), 0);

    // Ctrl+B again switches it off: the line is the tab's own again.
    pressKey(Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!itemOf(one, "rectSeveral")->isVisible());
    typeCommand(QStringLiteral("pwd"));
    QTRY_COMPARE(rowsOf(one).size(), 6);
    QVERIFY(!modelOf(one)->rowItem(1)->sentToSeveral);
    QCOMPARE(rowsOf(two).size(), 4);
}

void TestTabs::closingATabWhileItsBoxStreams()
{
    QVERIFY(loadSignedIn());
    QObject* streaming = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.1")));
    QObject* other = openTab();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    pressKey(Qt::Key_1, Qt::AltModifier);
    typeCommand(QStringLiteral("logcat"));
    QTRY_COMPARE(modelOf(streaming)->rowCount(), 2);
    const qint32 cmdId = modelOf(streaming)->rowItem(1)->cmdId;
    QPointer<CListModelCmdResult> closedModel = modelOf(streaming);

    // The box at 127.0.0.1 streams from a thread of its own, paced, on and on.
    std::atomic<bool> stop{false};
    const quint32 header = box->answerHeader();
    QVERIFY(box->startBurst([&](int n) -> std::optional<FakeBox::Outgoing> {
        if (stop || n >= 20000)
            return std::nullopt;
        QThread::usleep(200);
        const QByteArray message = QJsonDocument(QJsonObject{{"query", "execResult"},
                                                             {"result", QStringLiteral("line %1\n").arg(n)},
                                                             {"cmd_id", cmdId}})
                                       .toJson(QJsonDocument::Compact);
        return FakeBox::Outgoing{packDatagram(message, 0, header), QHostAddress()};
    }));
    QTRY_VERIFY(closedModel->rowItem(0)->text.lineCount() > 50);

    pressKey(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(UiFixture::shownIn(streaming, "messageDlg"));
    clickDialog("messageDlg", "Ok");
    QTRY_COMPARE(ui.forms(), QList<QObject*>{other});
    QTRY_VERIFY(!closedModel);
    ui.reactivate();
    QVERIFY(box->burstRunning()); // still streaming at the console's port

    // The tab left works on: its command and answer, nothing of the stream.
    typeCommand(QStringLiteral("echo still here"));
    QTRY_COMPARE(rowsOf(other), (QStringList{"# echo still here", "ok: echo still here"}));
    stop = true;
    QTRY_VERIFY(!box->burstRunning());
    QCOMPARE(rowsOf(other).size(), 2);
    QCOMPARE(ui.warnings(), QStringList());
}

QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
