#include "session/ListModelCmdResult.h"
#include "session/log/SessionLogSettings.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

// A tab's session log in the real window: one file per connection holding what the list shows,
// the same file across F5, "打开日志文件夹" handing the folder to the file manager, and a folder
// that cannot be written said once in the tab while the session goes on.
class TestSessionLogUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachConnectionHasALogThatFollowsTheList();
    void coloursAreKeptAsReceivedUnlessTheSettingStripsThem();
    void menuOpensTheLogFolder();
    void unwritableFolderIsSaidOnceAndTheSessionGoesOn();

private:
    CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    QString tipText() const { return ui.find("mainToolTip")->property("text").toString(); }
    void connectToBox();
    void send(const QString& command);
    [[nodiscard]] static QStringList logs()
    {
        return QDir(UiFixture::sessionLogDir()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    }
    [[nodiscard]] static QByteArray contents(const QString& name)
    {
        QFile file(QDir(UiFixture::sessionLogDir()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    UiFixture ui;
    rdtest::AcceptingLogin login; // every sign-in accepted: these tests are about the tab
    std::unique_ptr<FakeBox> box;
};

void TestSessionLogUi::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("tst_session_log_ui"));
    QVERIFY(login.start());
}

void TestSessionLogUi::init()
{
    UiFixture::resetStores();
    QDir(UiFixture::sessionLogDir()).removeRecursively();
    box = std::make_unique<FakeBox>(FakeBox::Answering::Automatic);
    QVERIFY(box->start(endpoints().boxDebugPort));
}

void TestSessionLogUi::cleanup()
{
    ui.unload();
    box.reset();
    CListModelCmdResult::setFolderOpener(nullptr);
}

void TestSessionLogUi::connectToBox()
{
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
}

void TestSessionLogUi::send(const QString& command)
{
    const int rows = model()->rowCount();
    model()->sendCommand(command);
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), rows + 2, 5000); // the command and its answer
}

void TestSessionLogUi::eachConnectionHasALogThatFollowsTheList()
{
    QVERIFY(ui.load());
    connectToBox();
    QTRY_COMPARE(logs().size(), 1);
    const QString first = logs().first();
    QVERIFY2(first.startsWith(QStringLiteral("127.0.0.1-")), qPrintable(first));
    send(QStringLiteral("uname"));
    const QByteArray answer = model()->rowText(0).toUtf8();
    const QByteArray entries = "] # uname\n[" + model()->rowItem(0)->time.toUtf8() + "]\n" + answer;
    QTRY_VERIFY2(contents(first).contains(entries), contents(first).constData());

    // F5 keeps the connection, and the log.
    model()->reconnect();
    QTRY_VERIFY_WITH_TIMEOUT(model()->connectionState() == QLatin1String("connected"), 5000);
    send(QStringLiteral("uptime"));
    QTRY_VERIFY(contents(first).contains("] # uptime\n"));
    QCOMPARE(logs().size(), 1);

    // "exit" ends the connection and the log; the next connection has a log of its own.
    model()->sendCommand(QStringLiteral("exit"));
    QTRY_VERIFY(!model()->isConnected());
    const QByteArray ended = contents(first);
    connectToBox();
    send(QStringLiteral("date"));
    QTRY_COMPARE(logs().size(), 2);
    QCOMPARE(contents(first), ended);
    QTRY_VERIFY(contents(logs().at(1)).contains("] # date\n"));
    QVERIFY(!contents(logs().at(1)).contains("uname"));
}

void TestSessionLogUi::coloursAreKeptAsReceivedUnlessTheSettingStripsThem()
{
    const QString coloured = QStringLiteral("\x1b[1;31mFAIL\x1b[0m mount \x1b[K/data\n");
    box->setResult(QStringLiteral("check"), coloured);
    QVERIFY(ui.load());
    connectToBox();
    send(QStringLiteral("check"));
    const QString first = logs().first();
    QTRY_VERIFY(contents(first).contains(coloured.toUtf8()));
    model()->sendCommand(QStringLiteral("exit"));
    QTRY_VERIFY(!model()->isConnected());

    // The setting is read as the next connection opens its log: colours go, the other escape
    // sequence stays (it is not a colour, and the log keeps what the box sent).
    QSettings().setValue(QLatin1String(SessionLogSettings::kWithoutColoursKey), true);
    connectToBox();
    send(QStringLiteral("check"));
    QTRY_COMPARE(logs().size(), 2);
    const QString second = logs().at(logs().first() == first ? 1 : 0);
    QTRY_VERIFY2(contents(second).contains("]\nFAIL mount \x1b[K/data\n"), contents(second).constData());
}

void TestSessionLogUi::menuOpensTheLogFolder()
{
    QList<QUrl> opened;
    CListModelCmdResult::setFolderOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    QVERIFY(ui.load());
    connectToBox();
    QObject* item = ui.find("menuItemLogFolder");
    QVERIFY(item);
    QCOMPARE(item->property("text").toString(), QStringLiteral("打开日志文件夹"));
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(UiFixture::sessionLogDir())});

    // Moved by the settings: that folder, made when missing.
    const QString moved = QDir(UiFixture::settingsDir()).filePath(QStringLiteral("moved/logs"));
    QSettings().setValue(QLatin1String(SessionLogSettings::kFolderKey), moved);
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(moved));
    QVERIFY(QFileInfo(moved).isDir());
    QCOMPARE(tipText(), QStringLiteral("连接成功"));
}

void TestSessionLogUi::unwritableFolderIsSaidOnceAndTheSessionGoesOn()
{
    const QString plainFile = QDir(UiFixture::settingsDir()).filePath(QStringLiteral("not-a-folder"));
    QFile plain(plainFile);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QSettings().setValue(QLatin1String(SessionLogSettings::kFolderKey), plainFile);
    QVERIFY(ui.load());
    QStringList tips;
    QObject::connect(model(), &CListModelCmdResult::messageTip, this, [&tips](const QString& text) { tips << text; });
    connectToBox();
    send(QStringLiteral("uname"));
    send(QStringLiteral("uptime"));
    const QString said = QStringLiteral("无法写入会话日志：%1（不是文件夹）").arg(QDir::toNativeSeparators(plainFile));
    QCOMPARE(tips.count(said), 1);
    QVERIFY(model()->isConnected());
    QVERIFY(logs().isEmpty());
}

QTEST_MAIN(TestSessionLogUi)
#include "tst_session_log_ui.moc"
