// The whole console end to end: the real main window, loaded by the start-up functions of the
// executable, against a real rd-sandbox process on free ports, driven like a person with key
// presses and clicks into the window. The test only reads state to check it; what reached the cloud and the
// boxes is read from the sandbox's log.
#include "app/Startup.h"
#include "app/view/ResultView.h"
#include "platform/CredentialStore.h"
#include "session/connect/ConnectionController.h"
#include "session/ListModelCmdResult.h"
#include "session/transport/DatagramHub.h"
#include "sim/SandboxEndpoints.h"
#include "tests/e2e/SandboxProcess.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QHostAddress>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>
#include <QUdpSocket>

#include <memory>

namespace {

const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo123");
const QString kTitle = QStringLiteral("Marvo远程调试");

// Every line the console writes while the tests run, with all of its debug categories on.
QStringList g_consoleOutput;
QtMessageHandler g_previousHandler = nullptr;

void recordOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_consoleOutput.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// "<console>" in a pattern stands for the UDP port the console's session took.
QRegularExpression re(QString pattern)
{
    return QRegularExpression(pattern.replace(QLatin1String("<console>"), QString::number(UiFixture::consolePortTaken())));
}

} // namespace

// What a person sees change, with the time it changed: tooltip texts and window titles.
class ScreenEvents : public QObject
{
    Q_OBJECT
public:
    struct Event {
        qint64 atMs = 0;
        QString text;
    };

    void watch(QQuickWindow* window, QObject* tooltip)
    {
        tips.clear();
        titles.clear();
        watchedTooltip = tooltip;
        connect(window, &QWindow::windowTitleChanged, this,
            [this](const QString& title) { titles.push_back({SandboxProcess::testClockMs(), title}); });
        const QMetaProperty text = tooltip->metaObject()->property(tooltip->metaObject()->indexOfProperty("text"));
        connect(tooltip, text.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("onTipText()")));
    }

    [[nodiscard]] QStringList tipTexts() const
    {
        QStringList texts;
        for (const Event& e : tips)
            texts << e.text;
        return texts;
    }

    QVector<Event> tips;
    QVector<Event> titles;

public slots:
    void onTipText() { tips.push_back({SandboxProcess::testClockMs(), watchedTooltip->property("text").toString()}); }

private:
    QObject* watchedTooltip = nullptr;
};

class TestConsoleE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void connectsByEachKindOfTargetAndExitReturnsToTheLoginPanel_data();
    void connectsByEachKindOfTargetAndExitReturnsToTheLoginPanel();
    void wrongPasswordShowsTheServersMessage();
    void silentBoxIsReportedAfterTheWaitOfItsRoute_data();
    void silentBoxIsReportedAfterTheWaitOfItsRoute();
    void outputOfManyDatagramsGrowsOneRow();
    void debugLogPageIsRenderedWithGrayTimeStampsAndEscapedText();
    void directoryShortcutReachesTheBoxExpanded();
    void relayRouteSendsKeepAliveTestsEveryFourSeconds();
    void rebootWaitsForTheBoxAndReconnects();
    void rebootWaitEndsInADisconnectAtItsBound();
    void slowLoginShowsProgressAndASecondReturnStartsNothing();
    void statusTurnsToNoAnswerWhileTheBoxIsSilentAndBack();
    void f5ReconnectsKeepingTheList();
    void statusLineSaysWhenRdExecGoesThroughThePort();
    void takenPortIsExplainedInsteadOfSigningIn();
    void tabCyclesTheLoginFieldsAndALongPasswordWorks();
    void restartKeepsRecentTargetsAndRememberedPassword();
    void sandboxDownShowsTheCloudFailure();
    void targetFieldTakesKeysWithoutAClick();
    void pullCopiesABoxFileThatItsOwnMd5sumConfirms();

private:
    // Starts the sandbox and points the console's endpoints at the ports it took.
    bool startSandbox();
    bool loadWindow();
    QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    QQuickItem* field(const char* input) const { return item(input)->findChild<QQuickItem*>(QStringLiteral("editText")); }
    QQuickItem* combo() const { return item("comboConnectTo"); }
    CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    QString comboText() const { return combo()->property("editText").toString(); }
    QStringList comboRows() const;
    QString commandLine() const { return item("editCommand")->property("text").toString(); }

    // Replaces the text of a field the way a person does: click, select all, type.
    void typeInto(QQuickItem* target, const QString& text);
    // Types the login data and presses Return in the target field.
    void signIn(const QString& user, const QString& password, const QString& target);
    // Signs in as demo and waits for the connection; returns the time it came up.
    qint64 connectTo(const QString& target);
    // Types a command into the command line and presses Return; returns when Return went in.
    qint64 sendLine(const QString& text);

    [[nodiscard]] int role(const char* name) const;
    [[nodiscard]] QString rowText(int row, const char* roleName = "content") const;
    [[nodiscard]] int rowCount() const { return model()->rowCount(); }
    [[nodiscard]] ResultView* view() const { return ui.find<ResultView>("listResult"); }
    // The text the list shows for a model row (a command with "# ", a debug-log page as plain lines).
    [[nodiscard]] QString shownText(int row) const { return view()->shownText(row); }
    // With RD_SCREENSHOT_DIR set (on a display), saves the window as <dir>/<name>.png.
    void screenshot(const char* name) const;
    // Waits for the answer to the newest command: the newest row is a result.
    bool waitForResult(int nTimeoutMs = 8000);

    std::unique_ptr<SandboxProcess> sandbox;
    std::unique_ptr<QTemporaryDir> home;
    UiFixture ui;
    ScreenEvents events;
};

void TestConsoleE2e::initTestCase()
{
    // Installed here, after the test framework's own handler, which it passes every line on to.
    QLoggingCategory::setFilterRules(QStringLiteral("rd.*=true"));
    g_previousHandler = qInstallMessageHandler(recordOutput);
    // This build must talk to the sandbox on loopback by itself; the test moves only the ports,
    // to those its sandbox took.
    const Endpoints& e = endpoints();
    QVERIFY2(e.consoleHost.startsWith(QLatin1String("127.0.0.1:")), qPrintable(e.consoleHost));
    QCOMPARE(e.cloudServerHost, QStringLiteral("localhost"));
    QCOMPARE(e.relayHostName, QStringLiteral("localhost"));
    QVERIFY(QHostAddress(e.relayFallbackAddress).isLoopback());

    sandbox = std::make_unique<SandboxProcess>(QStringLiteral(RD_SANDBOX_EXE),
        QStringList{QStringLiteral("--config"), QStringLiteral(RD_E2E_CONFIG), QStringLiteral("--verbose")});
    QVERIFY2(startSandbox(), qPrintable(sandbox->error()));
}

void TestConsoleE2e::cleanupTestCase()
{
    ui.unload();
    // All logins done: the password appeared in no debug line of the console or the sandbox.
    for (const QString& line : qAsConst(g_consoleOutput))
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
    QVERIFY(sandbox->matching(re(QRegularExpression::escape(kPassword))).isEmpty());
    sandbox.reset();
}

void TestConsoleE2e::init()
{
    // A settings folder of this test alone; start-up finds it through the application identity.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home->path());
    // No password remembered from an earlier test (the store is the session's private one).
    CCredentialStore store(credentialServiceName());
    if (store.load(3000)) {
        store.setPassword(QString());
        store.flush();
    }
    if (!sandbox->isRunning())
        QVERIFY2(startSandbox(), qPrintable(sandbox->error()));
}

void TestConsoleE2e::cleanup()
{
    ui.unload();
    home.reset();
}

bool TestConsoleE2e::startSandbox()
{
    if (!sandbox->start())
        return false;
    useSandboxEndpoints(endpoints().trustedCaFile, sandbox->ports());
    return true;
}

void TestConsoleE2e::screenshot(const char* name) const
{
    const QString dir = qEnvironmentVariable("RD_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QTest::qWait(300); // let the last change be drawn
    const QImage image = ui.window()->grabWindow();
    if (!image.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")))
        qWarning("screenshot %s not saved", name);
}

bool TestConsoleE2e::loadWindow()
{
    if (!ui.load())
        return false;
    events.watch(ui.window(), item("mainToolTip"));
    return true;
}

QStringList TestConsoleE2e::comboRows() const
{
    QStringList rows;
    auto* rowModel = item("comboConnectTo")->property("model").value<QObject*>();
    const int count = rowModel ? rowModel->property("count").toInt() : 0;
    // The rows as the drop-down shows them (its text role is "item").
    for (int i = 0; i < count; ++i) {
        QString text;
        QMetaObject::invokeMethod(combo(), "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        rows << text;
    }
    return rows;
}

void TestConsoleE2e::typeInto(QQuickItem* target, const QString& text)
{
    ui.click(target);
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.window(), Qt::Key_Backspace);
    ui.typeText(text);
}

void TestConsoleE2e::signIn(const QString& user, const QString& password, const QString& target)
{
    typeInto(field("inputUser"), user);
    typeInto(field("inputPassword"), password);
    typeInto(combo(), target);
    QTest::keyClick(ui.window(), Qt::Key_Return);
}

qint64 TestConsoleE2e::connectTo(const QString& target)
{
    signIn(kUser, kPassword, target);
    if (!QTest::qWaitFor([this] { return model()->isConnected(); }, 10000)) {
        QTest::qFail(qPrintable(QStringLiteral("no connection to %1; tips: %2").arg(target, events.tipTexts().join(QLatin1Char(' ')))),
            __FILE__, __LINE__);
        return -1;
    }
    return events.titles.isEmpty() ? SandboxProcess::testClockMs() : events.titles.last().atMs;
}

qint64 TestConsoleE2e::sendLine(const QString& text)
{
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    ui.typeText(text);
    const qint64 at = SandboxProcess::testClockMs();
    QTest::keyClick(ui.window(), Qt::Key_Return);
    return at;
}

int TestConsoleE2e::role(const char* name) const
{
    return model()->roleNames().key(name, -1);
}

QString TestConsoleE2e::rowText(int row, const char* roleName) const
{
    return model()->data(model()->index(row, 0), role(roleName)).toString();
}

bool TestConsoleE2e::waitForResult(int nTimeoutMs)
{
    return QTest::qWaitFor([this] { return rowCount() > 0 && rowText(0, "cmdOrResult") == QLatin1String("result"); },
        nTimeoutMs);
}

void TestConsoleE2e::connectsByEachKindOfTargetAndExitReturnsToTheLoginPanel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("connectObject");
    QTest::addColumn<QString>("routeLine"); // what the sandbox logs for the connection test

    QTest::newRow("device number, relay route") << "300000002" << "300000002"
                                                << R"(relay: \d+ bytes 127\.0\.0\.1 <console> -> 300000002$)";
    QTest::newRow("127.0.0.1, direct route") << "127.0.0.1" << "127.0.0.1"
                                             << R"(box 300000001 connection test from 127\.0\.0\.1 <console>$)";
    QTest::newRow("MAC address, relay route") << "02:4D:56:01:02:03" << "600066051"
                                              << R"(relay: \d+ bytes 127\.0\.0\.1 <console> -> 600066051$)";
}

void TestConsoleE2e::connectsByEachKindOfTargetAndExitReturnsToTheLoginPanel()
{
    QFETCH(QString, typed);
    QFETCH(QString, connectObject);
    QFETCH(QString, routeLine);

    QVERIFY(loadWindow());
    const qint64 start = SandboxProcess::testClockMs();
    connectTo(typed);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sandbox->waitFor(re(routeLine), start, 5000));

    // The command face: title, the preset command line all selected, the list, the recent target.
    QCOMPARE(ui.window()->title(), kTitle + QStringLiteral(" - ") + typed); // the tab's target as typed
    QCOMPARE(events.tipTexts().value(0), QStringLiteral("连接成功"));
    QTRY_VERIFY(item("mainToolTip")->isVisible());
    QVERIFY(item("listResult")->isVisible());
    QVERIFY(!item("rectConnectPanel")->isVisible());
    QVERIFY(item("editCommand")->hasActiveFocus());
    QCOMPARE(commandLine(), QStringLiteral("query vod/debuglog.html"));
    QCOMPARE(item("editCommand")->property("selectedText").toString(), commandLine());
    QCOMPARE(ui.find("recentTargets")->property("connectTo").toStringList(), QStringList{typed});

    // The box named by the target is the one that answers.
    sendLine(QStringLiteral("uname -n"));
    QVERIFY(waitForResult());
    QCOMPARE(rowText(0), QStringLiteral("ktvbox-") + (connectObject == QLatin1String("127.0.0.1") ? QStringLiteral("300000001") : connectObject));
    QCOMPARE(rowText(1), QStringLiteral("uname -n"));
    QTRY_COMPARE(shownText(1), QStringLiteral("# uname -n"));
    QVERIFY(commandLine().isEmpty());

    // "exit": back to the login panel, the list empty, the target field ready for typing.
    sendLine(QStringLiteral("exit"));
    QTRY_VERIFY(!model()->isConnected());
    QCOMPARE(ui.window()->title(), kTitle);
    QVERIFY(item("rectConnectPanel")->isVisible());
    QVERIFY(!item("listResult")->isVisible());
    QVERIFY(!item("rectFooter")->isVisible());
    QCOMPARE(rowCount(), 0);
    QCOMPARE(item("listResult")->property("count").toInt(), 0);
    QTRY_VERIFY(combo()->hasActiveFocus());
    QCOMPARE(comboText(), typed);
    QCOMPARE(sandbox->matching(re(R"(exec -?\d+ exit$)"), start).size(), 0); // never sent
}

void TestConsoleE2e::wrongPasswordShowsTheServersMessage()
{
    QVERIFY(loadWindow());
    const qint64 start = SandboxProcess::testClockMs();
    signIn(kUser, QStringLiteral("wrong-pw"), QStringLiteral("300000002"));
    QTRY_COMPARE_WITH_TIMEOUT(events.tipTexts(), QStringList{QStringLiteral("用户名或密码错误")}, 8000);
    QTRY_VERIFY(item("mainToolTip")->isVisible());
    QVERIFY(!model()->isConnected());
    QVERIFY(item("rectConnectPanel")->isVisible());
    // The refusal ended the attempt (no step left to take): nothing of it is still on its way.
    QCOMPARE(model()->property("connectionState").toString(), QStringLiteral("idle"));
    // The refused login switched nothing on and sent no datagram.
    QVERIFY(sandbox->waitFor(re("login refused: wrong user name or password"), start, 5000));
    QCOMPARE(sandbox->matching(re("remote command|-> 300000002"), start).size(), 0);
    QCOMPARE(events.tipTexts().size(), 1);
}

void TestConsoleE2e::silentBoxIsReportedAfterTheWaitOfItsRoute_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("testLine"); // the silent box logs the connection test as it drops it
    QTest::addColumn<int>("waitMs");       // from the test to "目标主机无响应"

    // Direct route: one expiry of 2000 ms after the test.
    QTest::newRow("direct route: 2 s after the test")
        << "127.0.0.5" << R"(box 300000005 dropped a datagram from 127\.0\.0\.1 <console> \(it is silent\))" << 2000;
    // Relay route: three expiries of 2000 ms after the test (it reaches the box from the relay).
    QTest::newRow("relay route: 6 s after the test")
        << "300000006" << R"(box 300000006 dropped a datagram from 127\.0\.0\.1 \d+ \(it is silent\))" << 6000;
}

void TestConsoleE2e::silentBoxIsReportedAfterTheWaitOfItsRoute()
{
    QFETCH(QString, typed);
    QFETCH(QString, testLine);
    QFETCH(int, waitMs);

    QVERIFY(loadWindow());
    const qint64 start = SandboxProcess::testClockMs();
    signIn(kUser, kPassword, typed);
    SandboxProcess::LogLine test;
    QVERIFY(sandbox->waitFor(re(testLine), start, 8000, &test));
    QTRY_VERIFY_WITH_TIMEOUT(events.tipTexts().contains(QStringLiteral("目标主机无响应")), waitMs + 3000);
    QTRY_VERIFY(item("mainToolTip")->isVisible());

    // Both times are stamped where the events happen: the box's stamp of the test's arrival, the
    // console's change of the tip.
    const qint64 shownAfter = events.tips.last().atMs - test.stampMs;
    qInfo("%s: \"目标主机无响应\" %lld ms after the box got the test (expected %d ms)", QTest::currentDataTag(),
        shownAfter, waitMs);
    // Qt's coarse timers may fire up to 5 % early, and the box gets the test a little after it
    // left (later still on a busy machine); a busy machine makes the tip late, but not by
    // another expiry of 2 s.
    QVERIFY2(shownAfter >= waitMs * 95 / 100 - 250, qPrintable(QString::number(shownAfter)));
    QVERIFY2(shownAfter <= waitMs + 1000, qPrintable(QString::number(shownAfter)));
    QCOMPARE(events.tipTexts(), QStringList{QStringLiteral("目标主机无响应")});
    QVERIFY(!model()->isConnected());
    QVERIFY(item("rectConnectPanel")->isVisible());
}

void TestConsoleE2e::outputOfManyDatagramsGrowsOneRow()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("300000002"));
    if (QTest::currentTestFailed())
        return;
    const qint64 sent = sendLine(QStringLiteral("dmesg"));
    // 3000 lines, about 180 KB: the box sends it in many datagrams; they all land in one row.
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0).count(QLatin1Char('\n')), 2999, 20000);
    // (The box logs each datagram after sending it: its last lines may still be on their way.)
    const QRegularExpression piece(QStringLiteral(R"(box 300000002 sent \d+ bytes to)"));
    QTRY_VERIFY(sandbox->matching(piece, sent).size() > 1);
    QCOMPARE(rowCount(), 2);
    QCOMPARE(item("listResult")->property("count").toInt(), 2);
    QCOMPARE(rowText(1, "cmdOrResult"), QStringLiteral("cmd"));
    QCOMPARE(rowText(1), QStringLiteral("dmesg"));
    QVERIFY(rowText(0).startsWith(QLatin1String("[    0.")));
    QTRY_COMPARE(shownText(0), rowText(0));

    // The next command and its answer get rows of their own, below.
    sendLine(QStringLiteral("echo after dmesg"));
    QTRY_COMPARE(rowText(0), QStringLiteral("after dmesg"));
    QCOMPARE(rowCount(), 4);
    QCOMPARE(rowText(2).count(QLatin1Char('\n')), 2999);
    // The newest row is shown at the bottom edge of the list, the long output above it out of view.
    ResultView* list = view();
    auto gapBelowNewest = [&] { return list->height() - list->rowRect(0).bottom(); };
    QTRY_VERIFY2(qAbs(gapBelowNewest()) < 8, qPrintable(QString::number(gapBelowNewest())));
    QVERIFY(list->atEnd());
    QVERIFY(list->contentHeight() > 10 * list->height());
    QVERIFY(list->rowRect(2).top() < 0);
    // Scrolled to the top, the dmesg output opens the view; back at the end, the newest row again.
    list->scrollToTop();
    QVERIFY(!list->atEnd());
    QCOMPARE(list->rowAt(list->rowRect(3).center().y()), 3);
    QVERIFY(list->rowRect(3).top() >= 0 && list->rowRect(2).top() < list->height());
    QVERIFY(list->shownLines(2).first().startsWith(QLatin1String("[    0.")));
    list->scrollToEnd();
    QTRY_VERIFY(list->atEnd());
    QVERIFY(qAbs(gapBelowNewest()) < 8);
}

void TestConsoleE2e::debugLogPageIsRenderedWithGrayTimeStampsAndEscapedText()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("127.0.0.1"));
    if (QTest::currentTestFailed())
        return;
    // The command line starts with the debug-log query, all selected: Return sends it.
    QCOMPARE(commandLine(), QStringLiteral("query vod/debuglog.html"));
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QVERIFY(waitForResult());
    QTRY_VERIFY_WITH_TIMEOUT(rowText(0).contains(QLatin1String("quoted")), 8000);

    // The model's rich text: one line per entry, a gray "hh:mm:ss" time stamp, two blanks, the
    // text escaped once.
    const QString page = rowText(0);
    const QStringList lines = page.split(QStringLiteral("<br>\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 3, qPrintable(page));
    const QRegularExpression line(QStringLiteral(R"(^<font color="gray">(\d\d:\d\d:\d\d)</font>  [^<>"]*$)"));
    for (const QString& l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    QCOMPARE(page.count(QLatin1String("a &amp; b &lt;tag&gt; &quot;quoted&quot;")), 1);
    QVERIFY(!page.contains(QLatin1String("&amp;amp;")));
    QVERIFY(!page.contains(QLatin1String("<html>")) && !page.contains(QLatin1String("debuglog</title>")));

    // The list shows the same entries as plain lines: the same time stamps, the text as the box
    // wrote it, no markup, one shown line per entry.
    ResultView* list = view();
    QStringList shown;
    QTRY_VERIFY((shown = list->shownLines(0)).size() == lines.size());
    QCOMPARE(shownText(0), shown.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(shown[i].startsWith(line.match(lines[i]).captured(1) + QStringLiteral("  ")), qPrintable(shown[i]));
    QCOMPARE(shownText(0).count(QLatin1String("a & b <tag> \"quoted\"")), 1);
    QVERIFY(!shownText(0).contains(QLatin1String("&amp;")) && !shownText(0).contains(QLatin1String("<br>"))
            && !shownText(0).contains(QLatin1String("<font")));

    // As drawn: the time stamps in gray (nothing darker), the texts in black.
    if (ui.window()->grabWindow().isNull())
        QSKIP("this platform cannot grab the window; tst_console_e2e_xvfb checks the drawing");
    // The list settles at its newest row (laid out, nothing left to lay out), and the tip of the
    // connection, drawn over the list, has faded out.
    QQuickItem* tip = item("mainToolTip");
    QTRY_VERIFY_WITH_TIMEOUT(tip->property("state").toString() == QLatin1String("hide") && !tip->isVisible(), 5000);
    // A frame drawn after the list is at its end has run every layout pending before it.
    const auto drawnAtEnd = [&] {
        QSignalSpy drawn(ui.window(), &QQuickWindow::frameSwapped);
        ui.window()->update();
        return drawn.wait(5000) && list->atEnd();
    };
    QTRY_VERIFY(drawnAtEnd());
    const QImage shot = ui.window()->grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(list->property("resultPixelSize").toInt());
    const QFontMetricsF metrics(font);
    const qreal stampWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    // The row's text area: inside its inset and margin, one line per entry.
    const qreal inset = list->property("rowInset").toInt() + list->property("textMargin").toInt();
    const QRectF area = list->rowRect(0).adjusted(inset, inset, -inset, -inset);
    const qreal lineHeight = area.height() / lines.size();
    auto darkest = [&](qreal x0, qreal x1, qreal y0, qreal y1) {
        int d = 255;
        const QPointF a = list->mapToScene(area.topLeft() + QPointF(x0, y0)) * dpr;
        const QPointF b = list->mapToScene(area.topLeft() + QPointF(x1, y1)) * dpr;
        for (int y = qMax(0, int(a.y())); y < qMin(shot.height(), int(b.y())); ++y)
            for (int x = qMax(0, int(a.x())); x < qMin(shot.width(), int(b.x())); ++x)
                d = qMin(d, qGray(shot.pixel(x, y)));
        return d;
    };
    const int checked = qMin(lines.size(), 4); // the newest lines are at the bottom, surely on screen
    for (int i = lines.size() - checked; i < lines.size(); ++i) {
        const qreal y0 = i * lineHeight, y1 = (i + 1) * lineHeight;
        const int stamp = darkest(0, stampWidth, y0, y1);
        const int rest = darkest(stampWidth + metrics.horizontalAdvance(QStringLiteral("  ")), area.width(), y0, y1);
        QVERIFY2(stamp >= 100 && stamp <= 180, qPrintable(QStringLiteral("line %1: time stamp %2").arg(i).arg(stamp)));
        QVERIFY2(rest < 80, qPrintable(QStringLiteral("line %1: text %2").arg(i).arg(rest)));
    }
}

void TestConsoleE2e::directoryShortcutReachesTheBoxExpanded()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("127.0.0.1"));
    if (QTest::currentTestFailed())
        return;
    const qint64 start = SandboxProcess::testClockMs();
    // "cd <" completes to "cd <exe>" with the token selected; Tab moves on to "<config>".
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    ui.typeText(QStringLiteral("cd <"));
    QCOMPARE(commandLine(), QStringLiteral("cd <exe>"));
    QCOMPARE(item("editCommand")->property("selectedText").toString(), QStringLiteral("<exe>"));
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QCOMPARE(commandLine(), QStringLiteral("cd <config>"));
    QVERIFY(item("editCommand")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QVERIFY(waitForResult());
    QCOMPARE(rowText(1), QStringLiteral("cd <config>")); // listed as typed
    QCOMPARE(rowText(0), QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv"));
    QVERIFY(sandbox->waitFor(re(R"(box 300000001 exec -?\d+ cd /system/bin/marvoKtv/sdcard/marvoKtv$)"), start, 5000));

    sendLine(QStringLiteral("pwd"));
    QTRY_COMPARE(rowText(1), QStringLiteral("pwd"));
    QVERIFY(waitForResult());
    QCOMPARE(rowText(0), QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv"));
    sendLine(QStringLiteral("ls"));
    QTRY_COMPARE(rowText(1), QStringLiteral("ls"));
    QVERIFY(waitForResult());
    QVERIFY2(rowText(0).contains(QLatin1String("config.ini")), qPrintable(rowText(0)));
}

void TestConsoleE2e::relayRouteSendsKeepAliveTestsEveryFourSeconds()
{
    QVERIFY(loadWindow());
    const qint64 connected = connectTo(QStringLiteral("300000008"));
    if (QTest::currentTestFailed())
        return;
    // Idle for two intervals: a connection test leaves 4 s after the connection, and again 4 s
    // later. The times are the box's stamps of their arrival; the connection's own test came
    // before the connection.
    const QRegularExpression test(QStringLiteral(R"(box 300000008 connection test from )"));
    auto keepAlives = [&] {
        QVector<qint64> at;
        for (const SandboxProcess::LogLine& line : sandbox->matching(test))
            if (line.stampMs > connected)
                at << line.stampMs - connected;
        return at;
    };
    QVERIFY(QTest::qWaitFor([&] { return keepAlives().size() >= 2; }, 2 * 4000 + 4000));
    const QVector<qint64> at = keepAlives();
    QStringList shown;
    for (const qint64 ms : at)
        shown << QString::number(ms);
    qInfo("keep-alive tests at %s ms after the connection", qPrintable(shown.join(QStringLiteral(", "))));
    // The console's 1 s ticks are coarse timers (up to 5 % early); a busy machine makes a test
    // late, but by less than a tick: a test a tick early or late is a fault.
    for (int k = 1; k <= 2; ++k) {
        const qint64 due = k * 4000;
        QVERIFY2(at[k - 1] >= due * 95 / 100 && at[k - 1] <= due + 800, qPrintable(shown.join(' ')));
    }
    // They are answered and change nothing on screen.
    QVERIFY(model()->isConnected());
    QCOMPARE(events.tipTexts(), QStringList{QStringLiteral("连接成功")});
    QCOMPARE(rowCount(), 0);
}

void TestConsoleE2e::rebootWaitsForTheBoxAndReconnects()
{
    // The box is silent for 3 s after "reboot" and comes back with remote debugging off: the
    // console waits, signs in again after 5 s, activates the box and goes on, the list intact.
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("300000007"));
    if (QTest::currentTestFailed())
        return;
    sendLine(QStringLiteral("pwd"));
    QVERIFY(waitForResult());
    const qint64 start = SandboxProcess::testClockMs();
    const int titlesBefore = events.titles.size();
    sendLine(QStringLiteral("reboot"));
    QVERIFY(waitForResult(1700));
    QVERIFY(rowText(0).startsWith(QLatin1String("reboot:")));
    QTRY_COMPARE(model()->property("connectionState").toString(), QStringLiteral("waitingForBox"));
    QVERIFY(item("editCommand")->property("readOnly").toBool());
    QTRY_VERIFY(item("textStatus")->property("text").toString().startsWith(QStringLiteral("等待设备重启… 剩余 ")));
    QVERIFY(item("buttonCancelWait")->isVisible());
    screenshot("waiting-for-box");
    const int rows = rowCount();

    QTRY_COMPARE_WITH_TIMEOUT(model()->property("connectionState").toString(), QStringLiteral("connected"), 20000);
    QVERIFY(model()->isConnected());
    // Never back on the login panel meanwhile, and nothing of the list lost.
    for (int i = titlesBefore; i < events.titles.size(); ++i)
        QVERIFY2(events.titles[i].text != kTitle, "the console disconnected during the wait");
    QCOMPARE(rowCount(), rows);
    QVERIFY(sandbox->waitFor(re("login ok: user demo user_id 300000007"), start, 5000));
    QVERIFY(sandbox->waitFor(re("300000007.*(switched on|activated)"), start, 5000));
    QVERIFY(!item("editCommand")->property("readOnly").toBool());
    sendLine(QStringLiteral("pwd"));
    QVERIFY(waitForResult());
}

void TestConsoleE2e::rebootWaitEndsInADisconnectAtItsBound()
{
    endpoints().rebootWaitMs = 2500; // shorter than the box's 3 s reboot and the first try at 5 s
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("300000010"));
    if (QTest::currentTestFailed())
        return;
    const qint64 pressed = sendLine(QStringLiteral("reboot"));
    QTRY_COMPARE(model()->property("connectionState").toString(), QStringLiteral("waitingForBox"));
    QTRY_VERIFY_WITH_TIMEOUT(!model()->isConnected(), 6000);
    endpoints().rebootWaitMs = 180000;
    // Both stamped where they happen: Return, and the title's change. The wait ends at its
    // bound (a coarse timer fires up to 5 % early), before the first try to reconnect.
    const qint64 after = events.titles.last().atMs - pressed;
    QCOMPARE(events.titles.last().text, kTitle);
    QVERIFY2(after >= 2500 * 95 / 100 && after < ConnectionController::kRetryAfterMs, qPrintable(QString::number(after)));
    QVERIFY(item("rectConnectPanel")->isVisible());
    QCOMPARE(rowCount(), 0);
    QCOMPARE(model()->property("connectionState").toString(), QStringLiteral("idle"));
}

void TestConsoleE2e::slowLoginShowsProgressAndASecondReturnStartsNothing()
{
    // A second sandbox whose cloud is slow: 1.5 s per login, 1 s per activation.
    SandboxProcess slow(QStringLiteral(RD_SANDBOX_EXE),
        {QStringLiteral("--config"), QStringLiteral(RD_E2E_CONFIG), QStringLiteral("--any-ports"),
         QStringLiteral("--login-delay-ms"), QStringLiteral("1500"), QStringLiteral("--activation-delay-ms"),
         QStringLiteral("1000")});
    QVERIFY2(slow.start(), qPrintable(slow.error()));
    useSandboxEndpoints(endpoints().trustedCaFile, slow.ports());
    // Back to the suite's sandbox however this ends: a failure here must not leave the later
    // cases signing in at a sandbox that is gone.
    const auto backToTheSuitesSandbox = qScopeGuard([this] {
        ui.unload();
        useSandboxEndpoints(endpoints().trustedCaFile, sandbox->ports());
    });
    QVERIFY(loadWindow());
    QQuickItem* progress = item("textProgress");
    QVERIFY(!item("rowProgress")->isVisible());

    signIn(kUser, kPassword, QStringLiteral("300000002"));
    QTRY_VERIFY(item("rowProgress")->isVisible());
    QVERIFY(item("busyConnect")->property("running").toBool());
    QVERIFY(progress->property("text").toString().startsWith(QStringLiteral("正在登录…")));
    screenshot("connecting");
    QTest::keyClick(ui.window(), Qt::Key_Return); // again, while the first login is on its way
    // Each step is shown for at least the sandbox's delay; the bounds only say when to give up
    // (a sanitizer build beside other tests took 4.2 s to the second step).
    QTRY_VERIFY_WITH_TIMEOUT(progress->property("text").toString().startsWith(QStringLiteral("正在开启设备调试服务…")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(progress->property("text").toString().startsWith(QStringLiteral("正在通过中转服务器测试连接…")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 15000);
    QVERIFY(!item("rowProgress")->isVisible());
    QCOMPARE(slow.matching(QRegularExpression("login ok: user demo")).size(), 1);
}

void TestConsoleE2e::statusTurnsToNoAnswerWhileTheBoxIsSilentAndBack()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("127.0.0.1"));
    if (QTest::currentTestFailed())
        return;
    QQuickItem* status = item("textStatus");
    QTRY_VERIFY(status->property("text").toString().startsWith(QStringLiteral("已连接 · 127.0.0.1 · 直连")));
    const qint64 silenced = sendLine(QStringLiteral("silence 8"));
    QVERIFY(waitForResult());
    sendLine(QStringLiteral("ls")); // unanswered: 3 waits of 2 s on the direct route
    QTRY_COMPARE_WITH_TIMEOUT(model()->property("connectionState").toString(), QStringLiteral("noAnswer"), 9000);
    QVERIFY(status->property("text").toString().startsWith(QStringLiteral("无应答")));
    QCOMPARE(item("rectStatus")->property("color").value<QColor>(), QColor(QStringLiteral("#c62828")));
    screenshot("no-answer");
    QVERIFY(events.tipTexts().contains(QStringLiteral("目标主机无响应")));
    // The tip hides after 2 s; its text stays on the status line.
    QTRY_VERIFY_WITH_TIMEOUT(!item("mainToolTip")->isVisible(), 4000);
    QCOMPARE(item("textLastMessage")->property("text").toString(), QStringLiteral("目标主机无响应"));

    // The box answers again once its silence is over.
    QVERIFY(sandbox->waitFor(re("box 300000001 answers again"), silenced, 15000));
    sendLine(QStringLiteral("pwd"));
    QTRY_COMPARE_WITH_TIMEOUT(model()->property("connectionState").toString(), QStringLiteral("connected"), 8000);
    QVERIFY(status->property("text").toString().startsWith(QStringLiteral("已连接")));
}

void TestConsoleE2e::statusLineSaysWhenRdExecGoesThroughThePort()
{
    DatagramHub::lendPortsToLocalRuns(); // as the console's main does, before its first tab
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("127.0.0.1"));
    if (QTest::currentTestFailed())
        return;
    QQuickItem* status = item("textStatus");
    const QString lent = QStringLiteral("命令行 rd-exec 正在使用本端口");
    QVERIFY(!status->property("text").toString().contains(lent));

    // rd-exec on another box, through the console's port while the window runs.
    QProcess exec;
    exec.start(QStringLiteral(RD_EXEC_EXE),
               QStringList{"--test-speed-up", "10", "--user", "demo", "--password-stdin", "--console-port",
                           QString::number(model()->udpLocalPort()), "--ports", sandbox->ports().readyLine(), "--target",
                           "300000002", "--", "top -n 4 -d 1"});
    QVERIFY(exec.waitForStarted(5000));
    exec.write(kPassword.toUtf8() + '\n');
    exec.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(status->property("text").toString().endsWith(QStringLiteral(" · ") + lent), 20000);
    screenshot("rd-exec-beside");
    QTRY_VERIFY_WITH_TIMEOUT(exec.state() == QProcess::NotRunning, 60000);
    QVERIFY2(exec.exitCode() == 0, exec.readAllStandardError().constData());
    QVERIFY(exec.readAllStandardOutput().contains("PID PR CPU%"));
    QTRY_VERIFY_WITH_TIMEOUT(!status->property("text").toString().contains(lent), 10000);
}

void TestConsoleE2e::f5ReconnectsKeepingTheList()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("300000011"));
    if (QTest::currentTestFailed())
        return;
    sendLine(QStringLiteral("pwd"));
    QVERIFY(waitForResult());
    screenshot("connected-status");
    const int rows = rowCount();
    const qint64 start = SandboxProcess::testClockMs();
    QTest::keyClick(ui.window(), Qt::Key_F5);
    QCOMPARE(model()->property("connectionState").toString(), QStringLiteral("connecting"));
    QVERIFY(model()->isConnected());
    QTRY_VERIFY(item("textStatus")->property("text").toString().startsWith(QStringLiteral("正在重新连接…")));
    QTRY_COMPARE_WITH_TIMEOUT(model()->property("connectionState").toString(), QStringLiteral("connected"), 10000);
    QCOMPARE(rowCount(), rows);
    QVERIFY(sandbox->waitFor(re("login ok: user demo user_id 300000011"), start, 5000));
    sendLine(QStringLiteral("pwd"));
    QVERIFY(waitForResult());
    QCOMPARE(rowCount(), rows + 2);
}

void TestConsoleE2e::takenPortIsExplainedInsteadOfSigningIn()
{
    // Another console holds the UDP port this one wants.
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::AnyIPv4), quint16(0)));
    ui.consolePort = other.localPort();
    const bool loaded = loadWindow();
    ui.consolePort = 0;
    QVERIFY(loaded);
    const QString expected = QStringLiteral("UDP端口 %1 已被占用，可能另一个控制台正在运行").arg(other.localPort());
    QVERIFY(item("rowProgress")->isVisible());
    QCOMPARE(item("textProgress")->property("text").toString(), expected);
    const qint64 start = SandboxProcess::testClockMs();
    signIn(kUser, kPassword, QStringLiteral("300000002"));
    QTRY_COMPARE(events.tipTexts().value(events.tipTexts().size() - 1), expected);
    // Refused before signing in: the attempt is over, nothing of it on its way to the cloud.
    QCOMPARE(model()->property("connectionState").toString(), QStringLiteral("idle"));
    QCOMPARE(sandbox->matching(re("login"), start).size(), 0);
    QVERIFY(!model()->isConnected());
}

void TestConsoleE2e::tabCyclesTheLoginFieldsAndALongPasswordWorks()
{
    QVERIFY(loadWindow());
    QTRY_VERIFY(combo()->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTRY_VERIFY(field("inputUser")->hasActiveFocus());
    ui.typeText(QStringLiteral("long-password"));
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTRY_VERIFY(field("inputPassword")->hasActiveFocus());
    const QString password = QStringLiteral("a-password-of-30-characters!!!");
    ui.typeText(password);
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTRY_VERIFY(combo()->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(field("inputPassword")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(field("inputUser")->hasActiveFocus());
    QCOMPARE(item("inputPassword")->property("textInput").toString(), password);
    // Return in the user field signs in with all 30 characters.
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTRY_VERIFY(combo()->hasActiveFocus());
    ui.typeText(QStringLiteral("300000002"));
    QTest::keyClick(ui.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(ui.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(field("inputUser")->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 10000);
    QVERIFY(sandbox->waitFor(re("login ok: user long-password user_id 300000002"), 0, 5000));
}

void TestConsoleE2e::restartKeepsRecentTargetsAndRememberedPassword()
{
    CCredentialStore probe(credentialServiceName());
    // private-session.sh always makes a store of its own, or fails.
    QVERIFY2(probe.load(3000), "no credential store reachable (Secret Service): the remembered password cannot be checked");

    // First run: a login that connects, then "exit".
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("300000002"));
    if (QTest::currentTestFailed())
        return;
    sendLine(QStringLiteral("exit"));
    QTRY_VERIFY(!model()->isConnected());
    ui.unload();

    // Nothing of the password in the settings file.
    QSettings settings;
    QFile file(settings.fileName());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(settings.fileName()));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("300000002"));
    QVERIFY(!stored.contains(kPassword.toUtf8()));

    // Second run of the same identity in the same home.
    QVERIFY(loadWindow());
    QCOMPARE(comboRows(), QStringList{QStringLiteral("300000002")});
    QCOMPARE(comboText(), QStringLiteral("300000002"));
    QCOMPARE(field("inputUser")->property("text").toString(), kUser);
    QCOMPARE(field("inputPassword")->property("text").toString(), QString(kPassword.size(), QLatin1Char('*')));
    // Return in the target field signs in with the remembered password and connects. (The
    // click puts the caret there; see targetFieldTakesKeysWithoutAClick.)
    ui.click(combo());
    QTest::keyClick(ui.window(), Qt::Key_End);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QVERIFY2(QTest::qWaitFor([this] { return model()->isConnected(); }, 10000),
        qPrintable(events.tipTexts().join(QLatin1Char(' '))));
    QCOMPARE(ui.window()->title(), kTitle + QStringLiteral(" - 300000002"));
}

void TestConsoleE2e::sandboxDownShowsTheCloudFailure()
{
    sandbox->stop();
    QVERIFY(loadWindow());
    signIn(kUser, kPassword, QStringLiteral("300000002"));
    QTRY_COMPARE_WITH_TIMEOUT(events.tipTexts(), QStringList{QStringLiteral("连接云服务器失败！")}, 8000);
    // The failed request is reported on the debug output, without the query that holds the password.
    const QStringList failures = g_consoleOutput.filter(QStringLiteral("http err("));
    QVERIFY(!failures.isEmpty());
    for (const QString& line : failures)
        QVERIFY2(!line.contains(kPassword) && !line.contains(QLatin1String("password")), qPrintable(line));
    QTRY_VERIFY(item("mainToolTip")->isVisible());
    QVERIFY(!model()->isConnected());
    QVERIFY(item("rectConnectPanel")->isVisible());
    // Nothing remembered from a login that never reached the cloud.
    QCOMPARE(ui.find("recentTargets")->property("connectTo").toStringList(), QStringList());
    QVERIFY2(startSandbox(), qPrintable(sandbox->error()));
}

void TestConsoleE2e::targetFieldTakesKeysWithoutAClick()
{
    // The target field has the focus at start and after "exit": a person types the target, or
    // presses Return on the one shown, without clicking into the field first.
    QSettings settings;
    settings.setValue(QStringLiteral("Destination/stbIp"), QStringLiteral("300000002"));
    settings.setValue(QStringLiteral("Destination/user"), kUser);
    settings.sync();
    QVERIFY(loadWindow());
    QCOMPARE(comboText(), QStringLiteral("300000002"));
    QVERIFY(combo()->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_End);
    ui.typeText(QStringLiteral("9"));
    QCOMPARE(comboText(), QStringLiteral("3000000029"));
}

void TestConsoleE2e::pullCopiesABoxFileThatItsOwnMd5sumConfirms()
{
    QVERIFY(loadWindow());
    connectTo(QStringLiteral("127.0.0.1"));
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString remote = QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data/songlist.txt");
    const QString local = folder.filePath(QStringLiteral("songlist.txt"));

    // Ctrl+D, the box's file, where it goes, Return: the transfer runs as one row of the list.
    QTest::keyClick(ui.window(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("transferDialog") && ui.find("transferDialog")->property("opened").toBool());
    typeInto(item("fieldRemote"), remote);
    QCOMPARE(item("fieldLocal")->property("text").toString().section(QLatin1Char('/'), -1), QStringLiteral("songlist.txt"));
    typeInto(item("fieldLocal"), local);
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!ui.shown("transferDialog"));
    QCOMPARE(rowCount(), 1);
    QVERIFY(model()->rowItem(0)->transfer);
    // Ended when the tab can start another (its row holds the outcome by then).
    QTRY_VERIFY_WITH_TIMEOUT(ui.form()->property("canTransfer").toBool(), 120000);

    // The row ends with the outcome: both paths, the size and the sum of the bytes now here.
    const QString outcome = rowText(0);
    QVERIFY2(outcome.startsWith(QStringLiteral("已拉取 %1 → %2\n").arg(remote, local)), qPrintable(outcome));
    QFile file(local);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pulled = file.readAll();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(pulled, QCryptographicHash::Md5).toHex());
    QVERIFY2(outcome.contains(QStringLiteral("（%1 字节）  MD5 %2").arg(pulled.size()).arg(md5)), qPrintable(outcome));
    QVERIFY(pulled.size() > 100000); // many chunks
    // The tip follows the row's outcome: it may come a moment after the tab is free again.
    QTRY_COMPARE(events.tipTexts().constLast(), QStringLiteral("已拉取 songlist.txt"));
    QTRY_COMPARE(shownText(0), outcome);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("songlist.txt")});

    // The box's own md5sum, typed on the command line (open again), sums its file the same.
    QVERIFY(!item("editCommand")->property("readOnly").toBool());
    sendLine(QStringLiteral("md5sum ") + remote);
    QVERIFY(waitForResult());
    QCOMPARE(rowText(0).trimmed(), md5 + QStringLiteral("  ") + remote);
    // The transfer's own commands made no row: the transfer, md5sum and its output.
    QCOMPARE(rowCount(), 3);
}

int main(int argc, char** argv)
{
    // Never the user's own remembered password: without the private session of
    // private-session.sh, the credential store is out of reach.
    if (qEnvironmentVariableIsEmpty("RD_E2E_PRIVATE_STORE")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/rd-e2e-no-bus");
        qunsetenv("DISPLAY");
    }
    // As the executable starts (app/main.cpp).
    applyHighDpiPolicy();
    QGuiApplication app(argc, argv);
    applyApplicationIdentity();
    registerQmlTypes();
    SandboxProcess::testClockMs();
    TestConsoleE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console_e2e.moc"
