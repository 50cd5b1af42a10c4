/*
 * Drives the real QML window through simulated keys and clicks and checks what a user would see,
 * while a login service and a box, both on loopback, stand in for the outside world. A typical
 * test writes settings, loads the window with ui.load(), connects if it needs a session, then
 * sends input and compares QML properties, model rows and what the two servers received. The login
 * service lives for the whole run and is shared, so tests compare its request count with a value
 * read beforehand. The window and the box are made per test and dropped in cleanup(). Settings
 * must be written before the load and are read back after the unload.
 */
#include "cloud/LoginManager.h"
#include "platform/CredentialStore.h"
#include "session/ListModelCmdResult.h"
#include "tests/support/FakeBox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

// Brings the session up with a box on loopback.
#define CONNECT_TO_FAKE_BOX()                                                                                  \
    do {                                                                                                       \
        connectToFakeBox();                                                                                    \
        if (QTest::currentTestFailed())                                                                        \
            return;                                                                                            \
    } while (false)

// The main form: start-up from the settings, the recent-target list, the key handler of
// both faces, command line completion, history, the result list and the disconnect dialog.
class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows. The slots ending in _data are not tests; they fill the table for the
    // slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void startUpFillsTheFieldsFromTheSettings();
    void storeToComboList_data();
    void storeToComboList();
    void returnWithIncompleteLogin_data();
    void returnWithIncompleteLogin();
    void escapeOnTheConnectPanelDoesNotQuit();
    void returnWithCompleteLoginSignsInOnce_data();
    void returnWithCompleteLoginSignsInOnce();
    void successfulLoginConnectsAndStoresTheTargetAsEntered();

    void connectingSwitchesFaceTitleAndRecentList();
    void commandLineCompletesAndCyclesDirectories();
    void tabReplacesALongerLineEndingInASelectedToken();
    void upAndDownWalkTheHistory();
    void escapeWhileConnectedAsksAndCancelKeepsTheConnection();
    void confirmedDisconnectEmptiesTheListAndFocusesTheRoot();
    void exitDisconnectsAndFocusesTheTargetField();
    void doubleClickRecallsACommandRightClickSelectsAndCopies();
    void debugLogResultIsRenderedAndListScrollsToTheNewest();

private:
    QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    // Returned as a plain QObject because most uses only read properties; callers that click it or
    // ask for its focus cast it to QQuickItem.
    QObject* combo() const { return ui.find("comboConnectTo"); }
    // The text now standing in the editable target field, which need not be an entry of the recent
    // list.
    QString editText() const { return combo()->property("editText").toString(); }
    CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    CLoginManager* manager() const { return ui.find<CLoginManager>("manager"); }
    // The named input is a wrapper; the item that takes keys and holds the text is a descendant
    // called editText. The wrapper's name must exist, since the result of item() is dereferenced
    // unchecked.
    QQuickItem* field(const char* input) const
    {
        return item(input)->findChild<QQuickItem*>(QStringLiteral("editText"));
    }
    QString tipText() const { return item("mainToolTip")->property("text").toString(); }
    // Reads the script array behind the recent targets. comboRows() reads the rows of the list
    // model instead, and tests compare the two because a change has to reach both.
    QStringList recentList() const
    {
        return ui.eval(QStringLiteral("recentTargets.connectTo")).toStringList();
    }
    QStringList comboRows() const;
    void writeSettings(const QVariantMap& values);
    void connectToFakeBox();
    void typeCommand(const QString& text);

    void fillLogin(const QString& user, const QString& password, const QString& target);

    UiFixture ui;
    std::unique_ptr<FakeBox> box;
    // One server for all tests, so its request log keeps growing: take a count before acting, and
    // use constLast() only once the expected request has arrived.
    rdtest::HttpTestServer loginService{rdtest::HttpTestServer::Cert::Trusted};
};

// The login service has to be running before consoleHost is set, because the address contains its
// port. The endpoints are changed here once and hold for all tests in this process.
void TestMainForm::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("mainform"));
    // The cloud console's login service, on loopback.
    loginService.server().Get("/api/user/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"code":1,"msg":"ok"})", "application/json");
    });
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // against an address that was never set.
    QVERIFY(loginService.start());
    endpoints().consoleHost = QStringLiteral("127.0.0.1:%1").arg(loginService.port());
    endpoints().trustedCaFile = rdtest::pkiFile(QStringLiteral("ca.pem"));
}

// Runs before each data row too, so one row's stored targets or user name can't leak into the next
// row's load.
void TestMainForm::init()
{
    UiFixture::resetStores();
}

// The window goes first, so that its session is gone before the box it may still be connected to
// is destroyed.
void TestMainForm::cleanup()
{
    ui.unload();
    box.reset();
}

// Rows of a QML list model are reached one at a time through get(i).item, so a small script copies
// them into an array, which then converts to a string list. Order is kept, with the top entry
// first.
QStringList TestMainForm::comboRows() const
{
    return ui.eval(QStringLiteral(
        "(function() { var m = recentTargets.model; var r = []; for (var i = 0; i < m.count; ++i) r.push(m.get(i).item); return r })()"))
        .toStringList();
}

// Keys are given without their group; all of them land under Destination. Call it before
// ui.load(), since the window takes its start values from there. The local QSettings writes its
// changes out at the latest when it is destroyed at the end of this function.
void TestMainForm::writeSettings(const QVariantMap& values)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Destination"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// The stored last target is deliberately not in the stored list, so the test can tell which of the
// two fills the edit field.
void TestMainForm::startUpFillsTheFieldsFromTheSettings()
{
    writeSettings({{QStringLiteral("stbIp"), QStringLiteral("10.0.0.7")},
                   {QStringLiteral("connectTo"), QStringList{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3")}},
                   {QStringLiteral("modifiedCount"), 3},
                   {QStringLiteral("user"), QStringLiteral("tech")}});
    QVERIFY(ui.load());
    QCOMPARE(ui.warnings(), QStringList());
    QCOMPARE(ui.window()->title(), QStringLiteral("Velmora远程调试"));
    QCOMPARE(recentList(), (QStringList{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3")}));
    QCOMPARE(comboRows(), recentList());
    QCOMPARE(editText(), QStringLiteral("10.0.0.7")); // the last target entered, not the list's first
    QCOMPARE(manager()->userName(), QStringLiteral("tech"));
    QCOMPARE(field("inputUser")->property("text").toString(), QStringLiteral("tech"));
    QCOMPARE(field("inputPassword")->property("echoMode").toInt(), 2); // TextInput.Password
    QVERIFY(ui.window()->activeFocusItem());
    QVERIFY(qobject_cast<QQuickItem*>(combo())->hasActiveFocus());
}

// Each row gives the list at start, the targets stored one after the other, the resulting list and
// how far the change counter must rise. The list holds at most five, newest first, and compares
// entries exactly, including case and blanks.
void TestMainForm::storeToComboList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("counterRise");

    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // After t5 the list is t5, t4, t3, t2, t1; t6 goes on top and pushes t1 out. Each of the six
    // calls changed the list, hence a rise of 6.
    QTest::newRow("six targets keep the five latest")
        << QStringList() << QStringList{"t1", "t2", "t3", "t4", "t5", "t6"}
        << QStringList{"t6", "t5", "t4", "t3", "t2"} << 6;
    // The target is already on top, so the list is unchanged and the counter must stand still.
    QTest::newRow("the first again changes nothing") << abc << QStringList{"a"} << abc << 0;
    QTest::newRow("the third moves to the top") << abc << QStringList{"c"} << QStringList{"c", "a", "b"} << 1;
    QTest::newRow("the second moves to the top") << abc << QStringList{"b"} << QStringList{"b", "a", "c"} << 1;
    QTest::newRow("case differs") << QStringList{"abc"} << QStringList{"ABC"} << QStringList{"ABC", "abc"} << 1;
    QTest::newRow("blanks differ") << QStringList{"abc"} << QStringList{" abc"} << QStringList{" abc", "abc"} << 1;
    QTest::newRow("a new one onto a full list drops the oldest")
        << QStringList{"1", "2", "3", "4", "5"} << QStringList{"6"} << QStringList{"6", "1", "2", "3", "4"} << 1;
}

// Follows one change through its three places: the script array, the combo's model, and the
// settings after the window is gone.
void TestMainForm::storeToComboList()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, after);
    QFETCH(int, counterRise);
    // With an empty list nothing is written, so that case also covers a start with no stored keys.
    // Otherwise the counter starts at 10, and the expected value is 10 plus the rise.
    if (!before.isEmpty())
        writeSettings({{QStringLiteral("connectTo"), before}, {QStringLiteral("modifiedCount"), 10}});
    QVERIFY(ui.load());
    QCOMPARE(recentList(), before);
    const int counter = ui.find("recentTargets")->property("modifiedCount").toInt();
    // An extra property set on the array object itself. It would be lost if the code assigned a
    // new array, so finding it later shows that the old one was altered.
    ui.eval(QStringLiteral("recentTargets.connectTo.marker = 'same array'"));
    for (const QString& target : stored)
        UiFixture::call(ui.form(), "storeToComboList", {target});
    QCOMPARE(recentList(), after);
    QCOMPARE(comboRows(), after);
    QCOMPARE(ui.find("recentTargets")->property("modifiedCount").toInt(), counter + counterRise);
    // Changed in place: the same array, refilled.
    QCOMPARE(ui.eval(QStringLiteral("recentTargets.connectTo.marker")).toString(), QStringLiteral("same array"));

    // The counter makes the settings write the list.
    ui.unload();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Destination"));
    QCOMPARE(settings.value(QStringLiteral("connectTo")).toStringList(), after);
    QCOMPARE(settings.value(QStringLiteral("modifiedCount")).toInt(), counter + counterRise);
}

// Each row leaves one field empty and names the item that has the focus when Return is pressed.
// The focus matters because the target field and the form treat the key differently, as the last
// two columns show.
void TestMainForm::returnWithIncompleteLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("stbIpAfter");

    // From a text field the form's handler does nothing for an empty target and leaves
    // stbIp alone; from the target field the message shows and stbIp follows the field.
    QTest::newRow("empty target, from the user field") << "tech" << "pw" << "" << QByteArray("inputUser") << false << "before";
    QTest::newRow("empty target, from the password field") << "tech" << "pw" << "" << QByteArray("inputPassword") << false << "before";
    QTest::newRow("empty target, from the target field") << "tech" << "pw" << "" << QByteArray("comboConnectTo") << true << "";
    QTest::newRow("empty password, from the target field") << "tech" << "" << "127.0.0.9" << QByteArray("comboConnectTo") << true << "127.0.0.9";
    QTest::newRow("empty password, from the user field") << "tech" << "" << "127.0.0.9" << QByteArray("inputUser") << true << "before";
    QTest::newRow("empty user, from the password field") << "" << "pw" << "127.0.0.9" << QByteArray("inputPassword") << true << "before";
}

// Presses Return on an incomplete login and checks the message, the stored target and that no
// request leaves.
void TestMainForm::returnWithIncompleteLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, target);
    QFETCH(QByteArray, focus);
    QFETCH(bool, message);
    QFETCH(QString, stbIpAfter);
    // A recognisable old value, so that a target left alone can be told from one overwritten with
    // an empty text.
    writeSettings({{QStringLiteral("stbIp"), QStringLiteral("before")}});
    QVERIFY(ui.load());
    QCOMPARE(ui.form()->property("stbIp").toString(), QStringLiteral("before"));
    // Requests of earlier tests are still counted by the shared service, so only the difference
    // from here on says anything.
    const int logins = loginService.requestCount();

    // fillLogin() ends with the focus in the target field; the click after it moves the focus to
    // where this row wants the key pressed.
    fillLogin(user, password, target);
    if (focus == "comboConnectTo")
        ui.click(qobject_cast<QQuickItem*>(combo()));
    else
        ui.click(field(focus.constData()));

    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(tipText(), message ? QStringLiteral("请输入完整的登录信息") : QString());
    QCOMPARE(item("mainToolTip")->state(), message ? QStringLiteral("show") : QString());
    QCOMPARE(ui.form()->property("stbIp").toString(), stbIpAfter);
    // A request would arrive asynchronously. The pause gives one sent by mistake time to be
    // counted before the comparison.
    QTest::qWait(100);
    QCOMPARE(loginService.requestCount(), logins); // nothing is sent
}

// Replaces the contents of all three fields and leaves the focus in the target field. An empty
// argument leaves its field empty, since the old text is selected and deleted before anything is
// typed.
void TestMainForm::fillLogin(const QString& user, const QString& password, const QString& target)
{
    // Typed into the real fields.
    for (const auto& [name, text] : {std::pair{"inputUser", user}, std::pair{"inputPassword", password}}) {
        ui.click(field(name));
        QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        ui.typeText(text);
        // Confirms that the clicks and keys reached this field, so that a later failure is not
        // just a lost keystroke.
        QCOMPARE(field(name)->property("text").toString(), text);
    }
    ui.click(qobject_cast<QQuickItem*>(combo()));
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.window(), Qt::Key_Backspace);
    ui.typeText(target);
    QCOMPARE(editText(), target);
}

void TestMainForm::returnWithCompleteLoginSignsInOnce_data()
{
    QTest::addColumn<QByteArray>("focus");
    QTest::newRow("from the user field") << QByteArray("inputUser");
    QTest::newRow("from the password field") << QByteArray("inputPassword");
    QTest::newRow("from the target field") << QByteArray("comboConnectTo");
}

// Return can be handled by the focused field and by the form around it. Whatever the focus, one
// key press must lead to exactly one login request.
void TestMainForm::returnWithCompleteLoginSignsInOnce()
{
    QFETCH(QByteArray, focus);
    QVERIFY(ui.load());
    const int before = loginService.requestCount();
    // The blank in the password shows that the query parameter is encoded and decoded without
    // loss.
    fillLogin(QStringLiteral("tech"), QStringLiteral("pw 1"), QStringLiteral("127.0.0.9"));
    if (focus == "comboConnectTo")
        ui.click(qobject_cast<QQuickItem*>(combo()));
    else
        ui.click(field(focus.constData()));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(ui.form()->property("stbIp").toString(), QStringLiteral("127.0.0.9"));
    // Waits for the first request; the fixed pause after it then leaves room for a second, which
    // the next comparison would catch.
    QTRY_COMPARE(loginService.requestCount(), before + 1);
    QTest::qWait(200);
    QCOMPARE(loginService.requestCount(), before + 1); // one login, not one per handler
    const rdtest::SeenRequest request = loginService.requests().constLast();
    QCOMPARE(request.params.value(QStringLiteral("account")), QStringLiteral("tech"));
    QCOMPARE(request.params.value(QStringLiteral("password")), QStringLiteral("pw 1"));
    QCOMPARE(request.params.value(QStringLiteral("ip")), QStringLiteral("127.0.0.9"));
    QCOMPARE(tipText(), QString());
    QTRY_COMPARE(manager()->userName(), QStringLiteral("tech")); // committed on success
    model()->disconnectHost(); // no box answers at 127.0.0.9
}

// Takes the whole path from the Return key through the login service to a connected box, and
// checks which form of the target and password is used where. The request carries the trimmed
// target and the real password; the recent list and stbIp keep the target with its blanks.
void TestMainForm::successfulLoginConnectsAndStoresTheTargetAsEntered()
{
    // The box must be listening before Return is pressed, because the connection attempt follows
    // the login without further input.
    box = std::make_unique<FakeBox>(FakeBox::Answering::Automatic);
    QVERIFY(box->start(endpoints().boxDebugPort));
    {
        // The braces end the QSettings object's life, and so write the user name, before the
        // window is loaded.
        QSettings settings;
        settings.setValue(QStringLiteral("Destination/user"), QStringLiteral("tech"));
    }
    QVERIFY(ui.load());
    manager()->setUserPassword(QStringLiteral("secret"));
    // One star for each of the six characters of the password.
    QCOMPARE(field("inputPassword")->property("text").toString(), QStringLiteral("******"));
    // The remembered password stays as its stars in the field; blanks around the target stay too.
    ui.click(qobject_cast<QQuickItem*>(combo()));
    ui.typeText(QStringLiteral(" 127.0.0.1 "));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    // The wait covers both the login request and the connection to the box, so it is longer than
    // the one in connectToFakeBox().
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 8000);
    const rdtest::SeenRequest request = loginService.requests().constLast();
    // The stars are only for display: the request must carry the password held by the manager, not
    // the text of the field.
    QCOMPARE(request.params.value(QStringLiteral("password")), QStringLiteral("secret"));
    QCOMPARE(request.params.value(QStringLiteral("ip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(ui.window()->title(), QStringLiteral("Marvo远程调试 - 127.0.0.1"));
    QCOMPARE(recentList(), QStringList{QStringLiteral(" 127.0.0.1 ")});
    QCOMPARE(ui.form()->property("stbIp").toString(), QStringLiteral(" 127.0.0.1 "));
    // The message may come slightly after the session reports itself connected, so it is waited
    // for.
    QTRY_COMPARE(tipText(), QStringLiteral("连接成功"));
}

// Shows that something did not happen, which needs proof that the key was handled at all; the
// Return sent afterwards gives it through its visible message.
void TestMainForm::escapeOnTheConnectPanelDoesNotQuit()
{
    QVERIFY(ui.load());
    // Observe a request to quit without ending this test process's event loop.
    QObject::disconnect(ui.engine(), &QQmlEngine::quit, qApp, nullptr);
    QSignalSpy quit(ui.engine(), &QQmlEngine::quit);
    // The old string syntax is used because QQuickCloseEvent is a private Qt Quick type, which a
    // function pointer to this signal would need.
    QSignalSpy closing(ui.window(), SIGNAL(closing(QQuickCloseEvent*)));
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    // A sentinel after it: the next key reaches the same panel.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(tipText(), QStringLiteral("请输入完整的登录信息"));
    QCOMPARE(quit.count(), 0);
    QCOMPARE(closing.count(), 0);
    QVERIFY(ui.window()->isVisible());
    QVERIFY(item("rectConnectPanel")->isVisible());
    QVERIFY(!ui.shown("messageDlg"));
}

// Calls the session directly instead of typing a login, for tests that only need a connection. The
// checks in here leave just this function when they fail, so tests call it through
// CONNECT_TO_FAKE_BOX(), which then leaves the test as well.
void TestMainForm::connectToFakeBox()
{
    box = std::make_unique<FakeBox>(FakeBox::Answering::Automatic);
    QVERIFY(box->start(endpoints().boxDebugPort));
    // connectTo() is given the address as an argument, so the target field is filled separately to
    // match what a typed login would leave. An assignment yields its value in script; an invalid
    // result means the expression failed.
    QVERIFY(ui.eval(QStringLiteral("comboConnectTo.editText = '127.0.0.1'")).isValid());
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
}

// Replaces the whole command line and does not send it; the caller presses Return. The command
// line must have the focus, because the keys go to the window.
void TestMainForm::typeCommand(const QString& text)
{
    // Command ids are milliseconds: keep two commands out of the same one, as typing would.
    QTest::qWait(2);
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.window(), Qt::Key_Backspace);
    ui.typeText(text);
}

// Compares the two faces of the form before and after connecting, then sends the first command.
void TestMainForm::connectingSwitchesFaceTitleAndRecentList()
{
    // Two older targets, so the test can see the new one go on top and the others keep their order
    // below it.
    writeSettings({{QStringLiteral("connectTo"), QStringList{QStringLiteral("x1"), QStringLiteral("x2")}}});
    QVERIFY(ui.load());
    QVERIFY(item("rectConnectPanel")->isVisible());
    QVERIFY(!item("rectFooter")->isVisible());
    QVERIFY(!item("listResult")->isVisible());
    // The height is read while the footer is hidden. Once connected, the result area must give up
    // exactly the footer's height.
    const qreal formHeight = qobject_cast<QQuickItem*>(ui.form())->height();
    QCOMPARE(item("rectResult")->height(), formHeight); // fills the form
    const int counter = ui.find("recentTargets")->property("modifiedCount").toInt();
    CONNECT_TO_FAKE_BOX();

    QCOMPARE(ui.window()->title(), QStringLiteral("Marvo远程调试 - 127.0.0.1"));
    QVERIFY(item("editCommand")->hasActiveFocus());
    QCOMPARE(item("editCommand")->property("text").toString(), QStringLiteral("query vod/debuglog.html"));
    // The preset line is selected as a whole, so Return sends it as it is and typing replaces it.
    QCOMPARE(item("editCommand")->property("selectedText").toString(), QStringLiteral("query vod/debuglog.html"));
    QVERIFY(item("rectFooter")->isVisible());
    QVERIFY(!item("rectConnectPanel")->isVisible());
    QVERIFY(item("listResult")->isVisible());
    QCOMPARE(item("rectResult")->height(), formHeight - item("rectFooter")->height());
    QCOMPARE(recentList(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("x1"), QStringLiteral("x2")}));
    QCOMPARE(ui.find("recentTargets")->property("modifiedCount").toInt(), counter + 1);

    // Typing replaces the selected line; Return sends it and empties the line.
    ui.typeText(QStringLiteral("ls"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(item("editCommand")->property("text").toString(), QString());
    QTRY_COMPARE(box->commandTexts(), QStringList{QStringLiteral("ls")});
    // Each command makes two rows, one for the command and one for its result.
    QTRY_COMPARE(model()->rowCount(), 2);
    // An empty line is not sent.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTest::qWait(100);
    QCOMPARE(model()->rowCount(), 2);
}

// A typed < after cd is completed to the first directory token, which stays selected so that Tab
// can swap it for the next one.
void TestMainForm::commandLineCompletesAndCyclesDirectories()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    QQuickItem* line = item("editCommand");
    typeCommand(QStringLiteral("cd <"));
    QCOMPARE(line->property("text").toString(), QStringLiteral("cd <exe>"));
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("<exe>"));
    // Starting from <exe>, four presses go through the other three tokens and back to the start,
    // which shows that the cycle wraps round.
    for (const char* token : {"<config>", "<disk>", "<data>", "<exe>"}) {
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QCOMPARE(line->property("text").toString(), QStringLiteral("cd ") + QLatin1String(token));
        QCOMPARE(line->property("selectedText").toString(), QLatin1String(token));
        // Position 3 is just behind "cd ": only the token is selected, not the command before it.
        QCOMPARE(line->property("selectionStart").toInt(), 3);
        // Tab normally moves the focus to another item, so the command line has to consume the
        // key.
        QVERIFY(line->hasActiveFocus());
    }
    // Deleting the selected token leaves "cd "; typing "<" completes again.
    QTest::keyClick(ui.window(), Qt::Key_Backspace);
    QCOMPARE(line->property("text").toString(), QStringLiteral("cd "));
    ui.typeText(QStringLiteral("<"));
    QCOMPARE(line->property("text").toString(), QStringLiteral("cd <exe>"));
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("<exe>"));
    // The token is sent as typed; the session turns it into the directory change.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_COMPARE(box->commands().size(), 1);
    QVERIFY(box->commandTexts().first().startsWith(QStringLiteral("cd ")));
    // New rows are put in at index 0, so the last row is the first command whether or not its
    // result has arrived. The history keeps the typed token, not the directory that was sent to
    // the box.
    QCOMPARE(model()->data(model()->index(model()->rowCount() - 1), CListModelCmdResult::ContentRole).toString(),
             QStringLiteral("cd <exe>"));
}

// Tab looks at the selected text, not at the start of the line. A selected token at the end makes
// it rewrite the whole line, even one that is not a cd command.
void TestMainForm::tabReplacesALongerLineEndingInASelectedToken()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    QQuickItem* line = item("editCommand");
    ui.eval(QStringLiteral("editCommand.text = 'ls /tmp/<data>'"));
    // "ls /tmp/" is 8 characters long and <data> is 6, so 8 to 14 selects just the token at the
    // end. The token after <data> is <exe>.
    ui.eval(QStringLiteral("editCommand.select(8, 14)"));
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("<data>"));
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QCOMPARE(line->property("text").toString(), QStringLiteral("cd <exe>"));
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("<exe>"));

    // Any other selection: Tab changes nothing.
    ui.eval(QStringLiteral("editCommand.text = 'ls /tmp'"));
    // Characters 3 to 7 are /tmp, which also ends the line but is not one of the tokens.
    ui.eval(QStringLiteral("editCommand.select(3, 7)"));
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QCOMPARE(line->property("text").toString(), QStringLiteral("ls /tmp"));
    QCOMPARE(line->property("selectedText").toString(), QStringLiteral("/tmp"));
}

// Sends two commands and walks back and forth through them, past both ends.
void TestMainForm::upAndDownWalkTheHistory()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    // Each result before the next command, as at a human's pace (ids are milliseconds).
    for (const char* command : {"A1", "B2"}) {
        const int rows = model()->rowCount();
        typeCommand(QLatin1String(command));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QTRY_COMPARE(model()->rowCount(), rows + 2);
    }
    QQuickItem* line = item("editCommand");
    // After A1 and then B2, Up gives B2, then A1, and a third Up stays on A1, the oldest. Down
    // returns to B2, and one more Down past the newest empties the line.
    const QStringList expected{"B2", "A1", "A1", "B2", ""};
    const QList<Qt::Key> keys{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down};
    for (int i = 0; i < keys.size(); ++i) {
        QTest::keyClick(ui.window(), keys.at(i));
        QCOMPARE(line->property("text").toString(), expected.at(i));
        QVERIFY(line->hasActiveFocus());
    }
}

// Escape must not cut the connection by itself: it only opens the question, and the answer
// decides.
void TestMainForm::escapeWhileConnectedAsksAndCancelKeepsTheConnection()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    QVERIFY(!ui.shown("messageDlg"));
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(ui.shown("messageDlg"));
    QObject* dialog = ui.find("messageDlg");
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("确定要断开连接吗？"));
    // Answers through the dialog's own function, false for Cancel and true for the confirmation,
    // so no button has to be found and clicked.
    ui.eval(QStringLiteral("messageDlg.answer(false)"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(model()->isConnected());
    ui.reactivate();
    QVERIFY(item("editCommand")->hasActiveFocus()); // Cancel changes nothing
    QCOMPARE(ui.window()->title(), QStringLiteral("Marvo远程调试 - 127.0.0.1"));
}

// A confirmed disconnect brings back the connect panel with an empty result list, and the focus
// goes to the form itself rather than to a field.
void TestMainForm::confirmedDisconnectEmptiesTheListAndFocusesTheRoot()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    QTest::keyClick(ui.window(), Qt::Key_Return); // sends the preset line
    QTRY_COMPARE(model()->rowCount(), 2);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_VERIFY(ui.shown("messageDlg"));
    ui.eval(QStringLiteral("messageDlg.answer(true)"));
    QTRY_VERIFY(!model()->isConnected());
    QCOMPARE(ui.window()->title(), QStringLiteral("Marvo远程调试"));
    QCOMPARE(model()->rowCount(), 0);
    QVERIFY(item("rectConnectPanel")->isVisible());
    // The dialog is a window of its own; as a window manager would, give the main window back
    // its activation, and with it the focus the form set.
    ui.reactivate();
    QTRY_VERIFY(item("mainForm")->hasActiveFocus());
    // Return still reaches the form's handler: with no user name it asks for the login data.
    manager()->setUserName(QString()); // the connection's login was remembered
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QCOMPARE(tipText(), QStringLiteral("请输入完整的登录信息"));
}

// The typed command disconnects without a question, and unlike the dialog's way it puts the focus
// in the target field, ready for the next target.
void TestMainForm::exitDisconnectsAndFocusesTheTargetField()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    typeCommand(QStringLiteral("exit"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!model()->isConnected());
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(ui.window()->title(), QStringLiteral("Marvo远程调试"));
    QVERIFY(qobject_cast<QQuickItem*>(combo())->hasActiveFocus());
    QVERIFY(!item("rectFooter")->isVisible());
}

// A point near the left edge of model row `row` of the list, in the list's coordinates.
static QPointF rowPoint(QQuickItem* list, int row)
{
    // Stays an empty rectangle if the call fails, since the result of invokeMethod is not checked.
    QRectF area;
    QMetaObject::invokeMethod(list, "rowRect", Q_RETURN_ARG(QRectF, area), Q_ARG(int, row));
    // Measured from the row's top and not its middle, so the point doesn't depend on how many
    // lines the row has.
    return QPointF(20, area.top() + 14);
}

// Gives the text as the list shows it, which can differ from the model's: a command row has "# "
// in front, and a debug log page is rendered.
static QString shownText(QQuickItem* list, int row)
{
    QString text;
    QMetaObject::invokeMethod(list, "shownText", Q_RETURN_ARG(QString, text), Q_ARG(int, row));
    return text;
}

// Row 0 is the result and row 1 the command that caused it, as the newest row has index 0. The
// test works through double click, copy and clear on these two rows.
void TestMainForm::doubleClickRecallsACommandRightClickSelectsAndCopies()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    // The answer is registered before the command is sent, because the box replies on its own as
    // soon as the command arrives.
    box->setResult(QStringLiteral("uptime"), QStringLiteral("up 3 days"));
    typeCommand(QStringLiteral("uptime"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), 2);
    auto* list = item("listResult");
    // The view takes over new rows in its own time, so its count is waited for as well as the
    // model's before positions are computed.
    QTRY_COMPARE(list->property("count").toInt(), 2);
    QCOMPARE(shownText(list, 1), QStringLiteral("# uptime"));
    QCOMPARE(list->property("currentIndex").toInt(), -1);

    // A double click on a result row changes nothing but the current row.
    QCOMPARE(item("editCommand")->property("text").toString(), QString());
    ui.doubleClickAt(list, rowPoint(list, 0));
    QCOMPARE(item("editCommand")->property("text").toString(), QString());
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    // On a command row it recalls the command without its "# "; nothing is sent.
    ui.doubleClickAt(list, rowPoint(list, 1));
    QCOMPARE(item("editCommand")->property("text").toString(), QStringLiteral("uptime"));
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    // Still only the command typed at the start: recalling a command puts it on the line but
    // doesn't send it.
    QCOMPARE(box->commands().size(), 1);

    // A right click selects the row first; copy takes that row.
    QObject* menu = ui.find("menuContext");
    ui.clickAt(list, rowPoint(list, 0), Qt::RightButton);
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    // The menu has to be open before its item can be clicked.
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(ui.find("menuItemClear")->property("enabled").toBool());
    // Emptied first, so that text left on the clipboard from before can't satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    ui.click(ui.find<QQuickItem>("menuItemCopy"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("up 3 days"));

    // Clear empties the list; then it is disabled.
    ui.clickAt(list, rowPoint(list, 1), Qt::RightButton);
    QTRY_VERIFY(menu->property("opened").toBool());
    ui.click(ui.find<QQuickItem>("menuItemClear"));
    QTRY_COMPARE(model()->rowCount(), 0);
    QVERIFY(!ui.find("menuItemClear")->property("enabled").toBool());
    // Clearing concerns only the rows; the session goes on.
    QVERIFY(model()->isConnected());
}

// Checks first how a debug log page is displayed, then that sending a command scrolls the list
// back to its newest row.
void TestMainForm::debugLogResultIsRenderedAndListScrollsToTheNewest()
{
    QVERIFY(ui.load());
    CONNECT_TO_FAKE_BOX();
    // The sign is reversed in a POSIX TZ value, so CST-8 is eight hours ahead of UTC. 1700000000
    // is 22:13:20 UTC, shown as 06:13:20 of the next day whatever the machine's own zone is.
    qputenv("TZ", "CST-8");
    // Each entry is a time in seconds, a tab, the text and <br>. The second has an unescaped tag,
    // ampersand and quotes in its text, which must be shown as they are and not taken for markup.
    const QString page = QStringLiteral(
        "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<title>debuglog</title>\n</head>\n<body>\n"
        "1700000000\tboot ok<br>\n1700000001\tfan <b> & \"hot\"<br>\n</body></html>");
    box->setResult(QStringLiteral("query vod/debuglog.html"), page);
    QTest::keyClick(ui.window(), Qt::Key_Return); // the preset line
    QTRY_COMPARE(model()->rowCount(), 2);
    auto* list = item("listResult");
    // The page is shown rendered: one line per entry, its time, then its text as written.
    QTRY_COMPARE(shownText(list, 0), QStringLiteral("06:13:20  boot ok\n06:13:21  fan <b> & \"hot\"\n"));
    // The model marks the row as a debug log page, which sets it apart from an ordinary result.
    QVERIFY(model()->data(model()->index(0), CListModelCmdResult::DebugLogRole).toBool());

    // Many rows: once scrolled to the oldest, a new command brings the view back to the newest.
    for (int i = 0; i < 12; ++i) {
        typeCommand(QStringLiteral("echo %1").arg(i));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        // The page left 2 rows, so the first echo makes 4 and the twelfth, with i at 11, makes 26.
        // Waiting each time keeps the commands and their results in order.
        QTRY_COMPARE(model()->rowCount(), 4 + 2 * i);
    }
    // Finds the row 5 pixels above the list's lower edge. The newest row sits at the bottom, so 0
    // means the view is at the newest; -1 remains if the call fails.
    auto bottomRow = [list] {
        int row = -1;
        QMetaObject::invokeMethod(list, "rowAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, list->height() - 5));
        return row;
    };
    QTRY_COMPARE(bottomRow(), 0);
    QMetaObject::invokeMethod(list, "scrollToTop");
    // Makes sure the list really has moved away; with too few rows to scroll, the last check would
    // pass without proving anything.
    QVERIFY(bottomRow() != 0);
    typeCommand(QStringLiteral("echo last"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), 28);
    QTRY_COMPARE(bottomRow(), 0);
}

// Supplies main() and the application object. The include after it brings in the meta-object code,
// which a class with Q_OBJECT declared in a .cpp file needs.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
