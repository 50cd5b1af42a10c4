#include "platform/AppIdentity.h"
#include "session/history/CommandHistory.h"
#include "session/ListModelCmdResult.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QFile>
#include <QQuickItem>
#include <QtTest>

// The kept command history in the real window, against a box on loopback that answers every
// command: kept across two runs of the window, Up from the session's commands on into it, Ctrl+R
// through it, and a command sent to several tabs kept once.
class TestHistoryUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsAreKeptAcrossRunsAndUpRecallsThem();
    void ctrlRFindsOlderMatchesAndReturnOrEscapeEndsIt();
    void upWalksTheSessionThenTheKeptHistoryAndBack();
    void aCommandSentToSeveralTabsIsKeptOnce();

private:
    [[nodiscard]] CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    [[nodiscard]] QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    [[nodiscard]] QString text(const char* name) const { return ui.find(name)->property("text").toString(); }
    [[nodiscard]] QString line() const { return text("editCommand"); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(ui.window(), key, modifiers);
    }
    // Loads the window and connects its shown tab to the box at `address`.
    [[nodiscard]] bool loadAndConnect();
    [[nodiscard]] bool connectShownTab(const QString& address) const;
    // Types a command line, key by key, sends it and waits for its answer.
    void send(const QString& typed);
    // The commands the history file holds, oldest first.
    [[nodiscard]] static QStringList keptInFile();
    // Leaves commands in the history as an earlier run would have (oldest first).
    static void keepFromEarlierRun(const QStringList& commands);

    UiFixture ui;
    rdtest::AcceptingLogin login; // every sign-in accepted: these tests are about the tab
    std::unique_ptr<FakeBox> box;
};

void TestHistoryUi::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("historyui"));
    QVERIFY(login.start());
}

void TestHistoryUi::init()
{
    UiFixture::resetStores();
    FakeBox::Options options;
    options.addresses = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    options.answering = FakeBox::Answering::Automatic;
    box = std::make_unique<FakeBox>(options);
    QVERIFY(box->start(endpoints().boxDebugPort));
}

void TestHistoryUi::cleanup()
{
    ui.unload();
    box.reset();
}

bool TestHistoryUi::loadAndConnect()
{
    return ui.load() && connectShownTab(QStringLiteral("127.0.0.1"));
}

bool TestHistoryUi::connectShownTab(const QString& address) const
{
    ui.eval(QStringLiteral("comboConnectTo.editText = '%1'; stbIp = '%1'").arg(address));
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), address);
    if (!QTest::qWaitFor([this] { return model()->isConnected(); }, 5000))
        return false;
    return QTest::qWaitFor([this] { return item("editCommand")->hasActiveFocus(); }, 5000);
}

void TestHistoryUi::send(const QString& typed)
{
    const int before = model()->rowCount();
    QTest::qWait(2); // command ids are milliseconds
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    ui.typeText(typed);
    QCOMPARE(line(), typed);
    press(Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), before + 2);
}

QStringList TestHistoryUi::keptInFile()
{
    QStringList out;
    CommandHistory kept(commandHistoryPath());
    for (int i = kept.count() - 1; i >= 0; --i)
        out << kept.at(i);
    return out;
}

void TestHistoryUi::keepFromEarlierRun(const QStringList& commands)
{
    CommandHistory kept(commandHistoryPath());
    for (const QString& command : commands)
        kept.add(command);
}

void TestHistoryUi::commandsAreKeptAcrossRunsAndUpRecallsThem()
{
    QVERIFY(loadAndConnect());
    send(QStringLiteral("uname -a"));
    send(QStringLiteral(" echo unkept")); // a leading blank: sent, not kept
    send(QStringLiteral("df"));
    send(QStringLiteral("uname -a"));      // again: moves to the newest place
    QCOMPARE(box->commands().size(), 4);
    ui.unload(); // the window closes before the write was due: it is written all the same
    QCOMPARE(keptInFile(), (QStringList{"df", "uname -a"}));

    // The next run: a fresh tab's Up goes straight into the kept commands, newest first, and
    // Down back out to the empty line.
    QVERIFY(loadAndConnect());
    QCOMPARE(line(), QStringLiteral("query vod/debuglog.html"));
    QStringList shown;
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        press(key);
        shown << line();
    }
    QCOMPARE(shown, (QStringList{"uname -a", "df", "df", "uname -a", ""}));
    QVERIFY(item("editCommand")->hasActiveFocus());
}

void TestHistoryUi::ctrlRFindsOlderMatchesAndReturnOrEscapeEndsIt()
{
    keepFromEarlierRun({"ls -l /data", "cat /proc/uptime", "LS /system", "df -h"});
    QVERIFY(loadAndConnect());
    send(QStringLiteral("ls"));
    const int rows = model()->rowCount();
    const int received = box->commands().size();
    QQuickItem* bar = item("historyBar");
    QQuickItem* field = item("fieldHistory");
    QVERIFY(!bar->isVisible());

    // Ctrl+R opens the search over the command line; typing finds the newest command that holds
    // the text, whatever its case; Ctrl+R again an older one.
    ui.typeText(QStringLiteral("draft"));
    press(Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(text("textHistoryLabel"), QStringLiteral("反向搜索"));
    ui.typeText(QStringLiteral("ls "));
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("LS /system"));
    press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("ls -l /data"));
    press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("ls -l /data"));
    QCOMPARE(text("textHistoryOutcome"), QStringLiteral("没有更早的匹配"));
    press(Qt::Key_Down);
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("LS /system"));
    press(Qt::Key_Up);
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("ls -l /data"));
    QCOMPARE(line(), QStringLiteral("draft")); // the line is untouched meanwhile

    // Return puts the match on the line, and sends nothing.
    press(Qt::Key_Return);
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(line(), QStringLiteral("ls -l /data"));
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
    QCOMPARE(model()->rowCount(), rows);
    QCOMPARE(box->commands().size(), received);

    // No match says so and keeps the last one; Escape leaves the line as it was.
    press(Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(text("fieldHistory"), QString()); // a new search starts empty
    ui.typeText(QStringLiteral("upt"));
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("cat /proc/uptime"));
    ui.typeText(QStringLiteral("x"));
    QCOMPARE(text("textHistoryOutcome"), QStringLiteral("无匹配"));
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("cat /proc/uptime"));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(line(), QStringLiteral("ls -l /data"));
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
    QVERIFY(model()->isConnected()); // Escape went no further than the search

    // The match sent with a second Return is kept as the newest, and found first next time.
    press(Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), rows + 2);
    press(Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(field->hasActiveFocus());
    ui.typeText(QStringLiteral("ls"));
    QCOMPARE(text("textHistoryMatch"), QStringLiteral("ls -l /data"));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!bar->isVisible());
}

void TestHistoryUi::upWalksTheSessionThenTheKeptHistoryAndBack()
{
    keepFromEarlierRun({"old one", "new b", "old two"});
    QVERIFY(loadAndConnect());
    send(QStringLiteral("new a"));
    send(QStringLiteral("new b"));
    // The session's own first, then the kept ones it has not shown, then back out the same way.
    QStringList shown;
    const QList<Qt::Key> keys{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up,
                              Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};
    for (const Qt::Key key : keys) {
        press(key);
        shown << line();
    }
    QCOMPARE(shown, (QStringList{"new b", "new a", "old two", "old one", "old one",
                                 "old two", "new a", "new b", "", ""}));
}

void TestHistoryUi::aCommandSentToSeveralTabsIsKeptOnce()
{
    QVERIFY(loadAndConnect());
    QObject* first = ui.form();
    send(QStringLiteral("echo first"));
    press(Qt::Key_T, Qt::ControlModifier);
    QTRY_COMPARE(ui.forms().size(), 2);
    QObject* second = ui.form();
    QVERIFY(connectShownTab(QStringLiteral("127.0.0.2")));
    UiFixture::call(second, "startSendToSeveral",
                    {QVariant::fromValue(QVariantList{first->property("uid").toInt(), second->property("uid").toInt()})});
    send(QStringLiteral("uptime"));
    QTRY_COMPARE(box->commands(QStringLiteral("127.0.0.1")).size(), 2);
    QCOMPARE(box->commands(QStringLiteral("127.0.0.2")).size(), 1);
    // Up on the second tab: its own "uptime", then the first tab's command from the shared history.
    press(Qt::Key_Up);
    QCOMPARE(line(), QStringLiteral("uptime"));
    press(Qt::Key_Up);
    QCOMPARE(line(), QStringLiteral("echo first"));
    ui.unload();
    QCOMPARE(keptInFile(), (QStringList{"echo first", "uptime"}));
}

QTEST_MAIN(TestHistoryUi)
#include "tst_history_ui.moc"
