#include "session/ListModelCmdResult.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QBuffer>
#include <QDir>
#include <QMimeData>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// File transfers in the real window, with a box on loopback whose shell knows none of the
// transfer's commands (it answers every command with "ok: <command>"): a transfer started here
// keeps running while its steps wait for answers, long enough for what the console does
// meanwhile. What a whole transfer copies is checked end to end (tst_console_e2e) and against
// real shells (tst_file_transfer_shell).
class TestTransferUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndKeysOfferATransferOnlyWhenOneCanStart();
    void pullProposesTheLocalNameFromTheRemoteOne_data();
    void pullProposesTheLocalNameFromTheRemoteOne();
    void pullRefusesWhatCannotBeCopied_data();
    void pullRefusesWhatCannotBeCopied();
    void pullAsksBeforeReplacingAFileAndACancelKeepsIt();
    void pushProposesTheRemotePathAndTheFoldersAreRemembered();
    void pushRefusesWhatCannotBeSent_data();
    void pushRefusesWhatCannotBeSent();
    void commandLineWaitsAndEscapeClosesFindThenCancelsThenAsks();
    void transferCommandsStayOutOfTheListAndTheHistory();
    void droppedFileOpensThePushDialogAndNothingIsSentBeforeReturn();
    void sendToSeveralNamesTheTabThatIsTransferring();

private:
    [[nodiscard]] CListModelCmdResult* model() const { return ui.find<CListModelCmdResult>("modelCmdResult"); }
    [[nodiscard]] QQuickItem* item(const char* name) const { return ui.find<QQuickItem>(name); }
    [[nodiscard]] QString text(const char* name) const { return ui.find(name)->property("text").toString(); }
    [[nodiscard]] QString tip() const { return text("mainToolTip"); }
    [[nodiscard]] QString dir(const QString& name = QString()) const
    {
        return name.isEmpty() ? temp.path() : temp.filePath(name);
    }
    // The folder proposals start from before any transfer.
    [[nodiscard]] static QString firstLocalFolder();
    // Commands the box received that are not the user's (everything after the connection).
    [[nodiscard]] int boxCommands() const { return box->commands().size(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(ui.window(), key, modifiers);
    }
    // Replaces a field's text as a person does: click, select all, type.
    void typeInto(const char* field, const QString& value) const;
    // Opens the dialog with its key and waits until it is open.
    bool openDialog(Qt::Key key);
    // Pulls `remote` to `local` through the dialog; true once the transfer runs.
    bool startPull(const QString& remote, const QString& local);
    // Cancels the running transfer; true once the tab can start another.
    bool cancelTransfer();
    // Sends a command from the command line and waits for its answer.
    void run(const QString& command);
    // Opens the right-click menu on the newest row.
    bool openMenu();
    // The right-click menu on the newest row: which of its pull and push items are enabled.
    QStringList menuOffers();
    // A drag of `urls` entering the window and dropped on it.
    void drop(const QList<QUrl>& urls) const;

    UiFixture ui;
    rdtest::AcceptingLogin login; // every sign-in accepted: these tests are about the tab
    std::unique_ptr<FakeBox> box;
    QTemporaryDir temp;
};

void TestTransferUi::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("transferui"));
    QVERIFY(login.start());
    QVERIFY(temp.isValid());
}

void TestTransferUi::init()
{
    UiFixture::resetStores();
    // A fresh folder for every test, inside the test's own.
    QDir(dir()).removeRecursively();
    QVERIFY(QDir().mkpath(dir()));
    QVERIFY(ui.load());
    FakeBox::Options options;
    options.addresses = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    options.answering = FakeBox::Answering::Automatic;
    box = std::make_unique<FakeBox>(options);
    QVERIFY(box->start(endpoints().boxDebugPort));
    QVERIFY(ui.eval(QStringLiteral("comboConnectTo.editText = '127.0.0.1'; stbIp = '127.0.0.1'")).isValid());
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
    item("editCommand")->setProperty("text", QString());
}

void TestTransferUi::cleanup()
{
    if (model())
        model()->cancelTransfer();
    ui.unload();
    box.reset();
}

QString TestTransferUi::firstLocalFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TestTransferUi::typeInto(const char* field, const QString& value) const
{
    ui.click(item(field));
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    ui.typeText(value);
}

bool TestTransferUi::openDialog(Qt::Key key)
{
    press(key, Qt::ControlModifier);
    return QTest::qWaitFor([this] {
        QObject* dialog = ui.shown("transferDialog");
        return dialog && dialog->property("opened").toBool();
    }, 5000);
}

bool TestTransferUi::startPull(const QString& remote, const QString& local)
{
    if (!openDialog(Qt::Key_D))
        return false;
    item("fieldRemote")->setProperty("text", remote);
    item("fieldLocal")->setProperty("text", local);
    item("fieldLocal")->forceActiveFocus();
    press(Qt::Key_Return);
    return QTest::qWaitFor([this] { return model()->transferRunning() && !ui.shown("transferDialog"); }, 5000);
}

bool TestTransferUi::cancelTransfer()
{
    model()->cancelTransfer();
    return QTest::qWaitFor([this] { return ui.form()->property("canTransfer").toBool(); }, 5000);
}

void TestTransferUi::run(const QString& command)
{
    const int before = model()->rowCount();
    QTest::qWait(2); // command ids are milliseconds
    item("editCommand")->setProperty("text", command);
    press(Qt::Key_Return);
    QTRY_COMPARE(model()->rowCount(), before + 2);
}

bool TestTransferUi::openMenu()
{
    auto* list = item("listResult");
    QRectF row;
    const bool laidOut = QTest::qWaitFor([&] {
        QMetaObject::invokeMethod(list, "rowRect", Q_RETURN_ARG(QRectF, row), Q_ARG(int, 0));
        return row.height() > 0;
    }, 5000);
    if (!laidOut)
        return false;
    ui.clickAt(list, QPointF(20, row.center().y()), Qt::RightButton);
    QObject* menu = ui.find("menuContext");
    return QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 5000);
}

QStringList TestTransferUi::menuOffers()
{
    if (!openMenu())
        return {QStringLiteral("(the menu did not open)")};
    QStringList offers;
    for (const char* name : {"menuItemPull", "menuItemPush"}) {
        if (ui.find(name)->property("enabled").toBool())
            offers << QLatin1String(name);
    }
    press(Qt::Key_Escape);
    QObject* menu = ui.find("menuContext");
    if (!QTest::qWaitFor([menu] { return !menu->property("visible").toBool(); }, 5000))
        offers << QStringLiteral("(the menu did not close)");
    // The keys go back where they were.
    if (!QTest::qWaitFor([this] { return item("editCommand")->hasActiveFocus(); }, 5000))
        offers << QStringLiteral("(the command line lost the keys)");
    return offers;
}

void TestTransferUi::drop(const QList<QUrl>& urls) const
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(int(ui.window()->width() / 2), int(ui.window()->height() / 2));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui.window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui.window(), &move);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui.window(), &dropped);
}

void TestTransferUi::menuAndKeysOfferATransferOnlyWhenOneCanStart()
{
    run(QStringLiteral("uptime")); // a row to open the menu on
    QCOMPARE(menuOffers(), (QStringList{"menuItemPull", "menuItemPush"}));
    QCOMPARE(text("menuItemPull"), QStringLiteral("拉取文件…\tCtrl+D"));
    QCOMPARE(text("menuItemPush"), QStringLiteral("推送文件…\tCtrl+P"));

    // The menu's items and the keys open the dialog of their direction; Escape closes only it.
    QVERIFY(openMenu());
    ui.click(item("menuItemPush"));
    QTRY_VERIFY(ui.shown("transferDialog"));
    QCOMPARE(ui.find("transferDialog")->property("direction").toString(), QStringLiteral("push"));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!ui.shown("transferDialog"));
    // The keys work from the command line, whatever its field takes for itself on the platform
    // (on X11 Ctrl+U empties a line), and leave the line as it was.
    QQuickItem* line = item("editCommand");
    line->setProperty("text", QStringLiteral("ls -l"));
    for (const auto& [key, direction] : {std::pair{Qt::Key_D, "pull"}, std::pair{Qt::Key_P, "push"}}) {
        QTRY_VERIFY(line->hasActiveFocus());
        QVERIFY2(openDialog(key), direction);
        QCOMPARE(ui.find("transferDialog")->property("direction").toString(), QLatin1String(direction));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown("transferDialog"));
        QCOMPARE(line->property("text").toString(), QStringLiteral("ls -l"));
    }
    line->setProperty("text", QString());
    QVERIFY(model()->isConnected());
    QVERIFY(!ui.shown("messageDlg"));
    QTRY_VERIFY(line->hasActiveFocus());

    // One transfer at a time: while it runs, neither the menu nor the keys start another.
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/notes.txt"), dir(QStringLiteral("notes.txt"))));
    QCOMPARE(menuOffers(), QStringList());
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_P}) {
        press(key, Qt::ControlModifier);
        QVERIFY(!ui.shown("transferDialog"));
    }
    QVERIFY(cancelTransfer());
    QCOMPARE(menuOffers(), (QStringList{"menuItemPull", "menuItemPush"}));

    // Nor while the console waits for a rebooted box.
    run(QStringLiteral("reboot"));
    QTRY_COMPARE(model()->connectionState(), QStringLiteral("waitingForBox"));
    QCOMPARE(menuOffers(), QStringList());
    press(Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!ui.shown("transferDialog"));
    QCOMPARE(model()->startPull(QStringLiteral("/a"), dir(QStringLiteral("a"))), QStringLiteral("正在等待设备重启"));

    // Nor on the connect panel.
    press(Qt::Key_Escape); // stops waiting: disconnected
    QTRY_VERIFY(!model()->isConnected());
    press(Qt::Key_D, Qt::ControlModifier);
    press(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!ui.shown("transferDialog"));
    QCOMPARE(model()->startPush(dir(), QStringLiteral("/a")), QStringLiteral("未连接设备"));
}

void TestTransferUi::pullProposesTheLocalNameFromTheRemoteOne_data()
{
    // The remote path as typed, and the name proposed for it ("" for the folder alone: names
    // that cannot be a local file's are not proposed, the user names it).
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("name");
    QTest::newRow("a file") << "/data/local/tmp/notes.txt" << "notes.txt";
    QTest::newRow("blanks in the name") << "/sdcard/My Log 1.txt" << "My Log 1.txt";
    QTest::newRow("a dot file") << "/data/.profile" << ".profile";
    QTest::newRow("a folder") << "/data/anr/" << "";
    QTest::newRow("the parent") << "/data/.." << "";
    QTest::newRow("the folder itself") << "/data/." << "";
    QTest::newRow("a backslash in the name") << "/data/a\\b.txt" << "";
    QTest::newRow("the root") << "/" << "";
}

void TestTransferUi::pullProposesTheLocalNameFromTheRemoteOne()
{
    QFETCH(QString, remote);
    QFETCH(QString, name);
    QVERIFY(openDialog(Qt::Key_D));
    // The first pull starts in /data/local/tmp/, to be saved in Documents (else home).
    const QString folder = firstLocalFolder() + QLatin1Char('/');
    QCOMPARE(text("fieldRemote"), QStringLiteral("/data/local/tmp/"));
    QCOMPARE(text("fieldLocal"), folder);
    QVERIFY(item("fieldRemote")->hasActiveFocus());

    typeInto("fieldRemote", remote);
    QCOMPARE(text("fieldLocal"), folder + name);

    // Once the user edits where it is saved, the remote path no longer changes it.
    typeInto("fieldLocal", dir(QStringLiteral("mine.txt")));
    typeInto("fieldRemote", QStringLiteral("/data/other.txt"));
    QCOMPARE(text("fieldLocal"), dir(QStringLiteral("mine.txt")));
    QCOMPARE(boxCommands(), 0); // nothing goes to the box before Return
}

void TestTransferUi::pullRefusesWhatCannotBeCopied_data()
{
    // "<dir>" stands for a folder of the test.
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("error");
    QTest::newRow("no remote path") << "" << "<dir>/a" << "没有远程路径";
    QTest::newRow("a relative remote path") << "data/a.txt" << "<dir>/a" << "远程路径必须是绝对路径（以 / 开头）：data/a.txt";
    QTest::newRow("a remote folder") << "/data/anr/" << "<dir>/a" << "请填写远程文件名：/data/anr/ 是一个目录";
    QTest::newRow("no local path") << "/data/a.txt" << "  " << "没有本地文件名";
    QTest::newRow("a folder and no name for the file") << "/data/.." << "<dir>/" << "请填写本地文件名";
    QTest::newRow("a missing local folder") << "/data/a.txt" << "<dir>/missing/a.txt" << "本地文件夹不存在：<dir>/missing";
    QTest::newRow("the file's name is a folder") << "/data/sub" << "<dir>" << "<dir>/sub 是一个文件夹";
}

void TestTransferUi::pullRefusesWhatCannotBeCopied()
{
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(QString, error);
    QVERIFY(QDir().mkpath(dir(QStringLiteral("sub"))));
    local.replace(QLatin1String("<dir>"), dir());
    error.replace(QLatin1String("<dir>"), dir());
    const int rows = model()->rowCount();

    QVERIFY(openDialog(Qt::Key_D));
    item("fieldRemote")->setProperty("text", remote);
    item("fieldLocal")->setProperty("text", local);
    press(Qt::Key_Return);
    // Said in red in the dialog, which stays open; nothing starts.
    QCOMPARE(text("textTransferError"), error);
    QCOMPARE(ui.find("textTransferError")->property("color").value<QColor>(), QColor(QStringLiteral("#c62828")));
    QVERIFY(ui.shown("transferDialog"));
    QVERIFY(!model()->transferRunning());
    QCOMPARE(model()->rowCount(), rows);
    QCOMPARE(boxCommands(), 0);
}

void TestTransferUi::pullAsksBeforeReplacingAFileAndACancelKeepsIt()
{
    const QString mine = dir(QStringLiteral("notes.txt"));
    {
        QFile file(mine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("my own notes\n"), qint64(13));
    }
    QVERIFY(openDialog(Qt::Key_D));
    typeInto("fieldRemote", QStringLiteral("/data/local/tmp/notes.txt"));
    typeInto("fieldLocal", mine);
    press(Qt::Key_Return);
    QCOMPARE(text("textTransferError"), QStringLiteral("本地文件已存在，拉取会替换它。再按回车替换。"));
    QCOMPARE(ui.find("textTransferError")->property("color").value<QColor>(), QColor(QStringLiteral("#e65100")));
    QVERIFY(ui.shown("transferDialog"));
    QVERIFY(!model()->transferRunning());

    // Return again replaces it: the transfer starts as the list's newest row.
    press(Qt::Key_Return);
    QTRY_VERIFY(model()->transferRunning());
    QTRY_VERIFY(!ui.shown("transferDialog"));
    QVERIFY(model()->rowItem(0)->transfer);
    QCOMPARE(model()->rowText(0).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("拉取 /data/local/tmp/notes.txt → %1").arg(mine));
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());

    // Cancelled, the file is as it was and nothing is left beside it.
    QVERIFY(cancelTransfer());
    QCOMPARE(model()->rowText(0), QStringLiteral("已取消拉取 /data/local/tmp/notes.txt → %1").arg(mine));
    QTRY_COMPARE(tip(), QStringLiteral("已取消拉取 notes.txt"));
    QFile file(mine);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("my own notes\n"));
    QCOMPARE(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});

    // A local folder takes the remote file's name; a changed path asks again.
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/other.log"), dir()));
    QCOMPARE(model()->rowText(0).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("拉取 /data/local/tmp/other.log → %1").arg(dir(QStringLiteral("other.log"))));
}

void TestTransferUi::pushProposesTheRemotePathAndTheFoldersAreRemembered()
{
    const QString firmware = dir(QStringLiteral("fw.bin"));
    {
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(3000, 'x')), qint64(3000));
    }
    QVERIFY(openDialog(Qt::Key_P));
    QCOMPARE(text("textTransferTitle"), QStringLiteral("推送文件"));
    QCOMPARE(text("fieldLocal"), QString());
    QCOMPARE(text("fieldRemote"), QStringLiteral("/data/local/tmp/"));
    QVERIFY(item("fieldLocal")->hasActiveFocus());

    // The remote path follows the local file's name until the user edits it.
    typeInto("fieldLocal", firmware);
    QCOMPARE(text("fieldRemote"), QStringLiteral("/data/local/tmp/fw.bin"));
    typeInto("fieldRemote", QStringLiteral("/sdcard/update/"));
    typeInto("fieldLocal", dir(QStringLiteral("other.bin")));
    QCOMPARE(text("fieldRemote"), QStringLiteral("/sdcard/update/"));
    typeInto("fieldLocal", firmware);

    // A remote path ending in "/" is a folder: the file keeps its name there.
    press(Qt::Key_Return);
    QTRY_VERIFY(model()->transferRunning());
    QTRY_VERIFY(!ui.shown("transferDialog"));
    QTRY_COMPARE(model()->rowText(0).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("推送 %1 → /sdcard/update/fw.bin").arg(firmware));
    QVERIFY(boxCommands() > 0);
    QVERIFY(cancelTransfer());

    // The next dialogs start from the folders of this transfer, on both sides.
    QVERIFY(openDialog(Qt::Key_D));
    QCOMPARE(text("fieldRemote"), QStringLiteral("/sdcard/update/"));
    QCOMPARE(text("fieldLocal"), dir() + QLatin1Char('/'));
    ui.typeText(QStringLiteral("boot.log"));
    QCOMPARE(text("fieldLocal"), dir(QStringLiteral("boot.log")));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!ui.shown("transferDialog"));
    QVERIFY(openDialog(Qt::Key_P));
    QCOMPARE(text("fieldRemote"), QStringLiteral("/sdcard/update/"));
}

void TestTransferUi::pushRefusesWhatCannotBeSent_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("error");
    QTest::newRow("no local file") << "" << "/data/local/tmp/" << "没有本地文件";
    QTest::newRow("a missing file") << "<dir>/nope.bin" << "/data/local/tmp/" << "本地文件不存在：<dir>/nope.bin";
    QTest::newRow("a folder") << "<dir>" << "/data/local/tmp/" << "<dir> 是一个文件夹：一次只能推送一个文件";
    QTest::newRow("a relative remote path") << "<dir>/fw.bin" << "tmp/fw.bin" << "远程路径必须是绝对路径（以 / 开头）：tmp/fw.bin";
    QTest::newRow("no remote path") << "<dir>/fw.bin" << "" << "没有远程路径";
}

void TestTransferUi::pushRefusesWhatCannotBeSent()
{
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, error);
    {
        QFile file(dir(QStringLiteral("fw.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    local.replace(QLatin1String("<dir>"), dir());
    error.replace(QLatin1String("<dir>"), dir());
    QVERIFY(openDialog(Qt::Key_P));
    item("fieldLocal")->setProperty("text", local);
    item("fieldRemote")->setProperty("text", remote);
    ui.click(ui.find<QQuickItem>("buttonTransferStart"));
    QCOMPARE(text("textTransferError"), error);
    QVERIFY(ui.shown("transferDialog"));
    QVERIFY(!model()->transferRunning());
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(boxCommands(), 0);
}

void TestTransferUi::commandLineWaitsAndEscapeClosesFindThenCancelsThenAsks()
{
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/notes.txt"), dir(QStringLiteral("notes.txt"))));
    // The command line waits and says so; the status line names the transfer.
    QQuickItem* line = item("editCommand");
    QTRY_VERIFY(line->hasActiveFocus());
    QVERIFY(line->property("readOnly").toBool());
    QVERIFY(item("textTransferWait")->isVisible());
    QCOMPARE(text("textTransferWait"), QStringLiteral("正在传输文件，完成后可输入命令（Esc 取消传输）"));
    QVERIFY(text("textStatus").startsWith(QStringLiteral("已连接 · 正在拉取 notes.txt（")));
    const int commands = boxCommands();
    const int rows = model()->rowCount();
    ui.typeText(QStringLiteral("ls"));
    press(Qt::Key_Return);
    QCOMPARE(model()->rowCount(), rows);
    QVERIFY(!box->commandTexts().contains(QStringLiteral("ls")));
    QVERIFY(boxCommands() >= commands);

    // Escape: the find bar first...
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(item("findBar")->isVisible());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!item("findBar")->isVisible());
    QVERIFY(model()->transferRunning());
    // ... then the transfer, and only it ...
    press(Qt::Key_Escape);
    QTRY_VERIFY(!item("textTransferWait")->isVisible());
    QVERIFY(!model()->transferRunning());
    QVERIFY(model()->rowText(0).startsWith(QStringLiteral("已取消拉取 ")));
    QVERIFY(model()->isConnected());
    QVERIFY(!ui.shown("messageDlg"));
    QVERIFY(!line->property("readOnly").toBool());
    QCOMPARE(text("textStatus").indexOf(QStringLiteral("正在拉取")), -1);
    // ... then the question.
    press(Qt::Key_Escape);
    QTRY_VERIFY(ui.shown("messageDlg"));
    QCOMPARE(text("messageDlg"), QStringLiteral("确定要断开连接吗？"));
    ui.eval(QStringLiteral("messageDlg.answer(false)"));
    QTRY_VERIFY(!ui.shown("messageDlg"));
    ui.reactivate();

    // Closing the tab mid-transfer asks with the transfer named; Cancel leaves it running.
    QTRY_VERIFY(line->hasActiveFocus());
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/notes.txt"), dir(QStringLiteral("notes.txt"))));
    press(Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(ui.shown("messageDlg"));
    QCOMPARE(text("messageDlg"), QStringLiteral("文件传输尚未完成，断开连接会中止传输。确定要断开连接吗？"));
    ui.eval(QStringLiteral("messageDlg.answer(false)"));
    QTRY_VERIFY(!ui.shown("messageDlg"));
    QVERIFY(model()->transferRunning());
    QVERIFY(model()->isConnected());
}

void TestTransferUi::transferCommandsStayOutOfTheListAndTheHistory()
{
    run(QStringLiteral("uptime"));
    const int userCommands = boxCommands();
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/notes.txt"), dir(QStringLiteral("notes.txt"))));
    QTRY_VERIFY(boxCommands() > userCommands); // the transfer's first step went out, and was answered
    const FakeBox::Received firstStep = box->commands().at(userCommands);
    QCOMPARE(model()->rowCount(), 3); // uptime, its output, the transfer
    QVERIFY(model()->rowItem(0)->transfer);
    QVERIFY(cancelTransfer());

    // An answer to the transfer that comes after it ended belongs to nobody: no row.
    box->answerPiece(QStringLiteral("a late answer"), firstStep.json.value(QLatin1String("id")).toInt());
    run(QStringLiteral("echo done")); // answered after the late one, on the same route
    QStringList contents;
    for (int row = model()->rowCount() - 1; row >= 0; --row)
        contents << model()->rowText(row);
    QCOMPARE(contents.size(), 5);
    QCOMPARE(contents.at(0), QStringLiteral("uptime"));
    QCOMPARE(contents.at(1), QStringLiteral("ok: uptime"));
    QVERIFY(contents.at(2).startsWith(QStringLiteral("已取消拉取 ")));
    QCOMPARE(contents.at(3), QStringLiteral("echo done"));
    QCOMPARE(contents.at(4), QStringLiteral("ok: echo done"));

    // The history holds what the user typed.
    QQuickItem* line = item("editCommand");
    for (const char* expected : {"echo done", "uptime", "uptime"}) {
        press(Qt::Key_Up);
        QCOMPARE(line->property("text").toString(), QLatin1String(expected));
    }
    // And the transcript, the transfer's row but none of its commands.
    QBuffer transcript;
    QVERIFY(transcript.open(QIODevice::WriteOnly));
    QVERIFY(model()->writeTranscript(transcript));
    QVERIFY(transcript.data().contains("已取消拉取 /data/local/tmp/notes.txt"));
    QVERIFY2(!transcript.data().contains(firstStep.json.value(QLatin1String("cmd")).toString().toUtf8()),
             transcript.data().constData());
}

void TestTransferUi::droppedFileOpensThePushDialogAndNothingIsSentBeforeReturn()
{
    const QString dropped = dir(QStringLiteral("drop me.bin"));
    for (const QString& path : {dropped, dir(QStringLiteral("second.bin"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Over the tab, the drop is announced; dropped, the push dialog opens with the file.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint middle(int(ui.window()->width() / 2), int(ui.window()->height() / 2));
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui.window(), &enter);
    QTRY_VERIFY(item("rectDropHint")->isVisible());
    QDropEvent onTab(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui.window(), &onTab);
    QTRY_VERIFY(ui.shown("transferDialog"));
    QVERIFY(!item("rectDropHint")->isVisible());
    QCOMPARE(ui.find("transferDialog")->property("direction").toString(), QStringLiteral("push"));
    QCOMPARE(text("fieldLocal"), dropped);
    QCOMPARE(text("fieldRemote"), QStringLiteral("/data/local/tmp/drop me.bin"));
    QVERIFY(item("fieldRemote")->hasActiveFocus());
    QCOMPARE(boxCommands(), 0);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!ui.shown("transferDialog"));
    QCOMPARE(boxCommands(), 0);

    // Only local files, one at a time.
    drop({QUrl(QStringLiteral("http://127.0.0.1:9/x.bin"))});
    QCOMPARE(tip(), QStringLiteral("只能推送本机的文件"));
    QVERIFY(!ui.shown("transferDialog"));
    drop({QUrl::fromLocalFile(dir(QStringLiteral("second.bin"))), QUrl::fromLocalFile(dropped)});
    QTRY_VERIFY(ui.shown("transferDialog"));
    QCOMPARE(tip(), QStringLiteral("一次只能推送一个文件：已选第一个"));
    QCOMPARE(text("fieldLocal"), dir(QStringLiteral("second.bin")));

    // Return pushes it.
    press(Qt::Key_Return);
    QTRY_VERIFY(model()->transferRunning());
    QCOMPARE(model()->rowText(0).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("推送 %1 → /data/local/tmp/second.bin").arg(dir(QStringLiteral("second.bin"))));
    // While it runs, a drop says why nothing opens.
    drop({QUrl::fromLocalFile(dropped)});
    QCOMPARE(tip(), QStringLiteral("现在不能推送文件：已有文件传输正在进行"));
    QVERIFY(!ui.shown("transferDialog"));
}

void TestTransferUi::sendToSeveralNamesTheTabThatIsTransferring()
{
    QObject* first = ui.form();
    const int firstUid = first->property("uid").toInt();
    QVERIFY(startPull(QStringLiteral("/data/local/tmp/notes.txt"), dir(QStringLiteral("notes.txt"))));

    press(Qt::Key_T, Qt::ControlModifier);
    QTRY_COMPARE(ui.forms().size(), 2);
    QObject* second = ui.form();
    QVERIFY(second != first);
    QVERIFY(ui.eval(QStringLiteral("comboConnectTo.editText = '127.0.0.2'; stbIp = '127.0.0.2'")).isValid());
    model()->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.2"));
    QTRY_VERIFY_WITH_TIMEOUT(model()->isConnected(), 5000);
    QTRY_VERIFY(item("editCommand")->hasActiveFocus());
    UiFixture::call(second, "startSendToSeveral",
                    {QVariant::fromValue(QVariantList{firstUid, second->property("uid").toInt()})});
    QTest::qWait(2); // command ids are milliseconds
    item("editCommand")->setProperty("text", QStringLiteral("uptime"));
    press(Qt::Key_Return);
    QCOMPARE(tip(), QStringLiteral("已发送到 1 个标签页，跳过：127.0.0.1（正在传输文件）"));
    QCOMPARE(UiFixture::findIn(first, "mainToolTip")->property("text").toString(),
             QStringLiteral("未发送到此标签页：uptime（正在传输文件）"));

    // The window goes while the first tab's transfer runs (under the sanitizers: nothing of the
    // ending transfer reaches a connection half gone); nothing is left where it was going.
    ui.unload();
    QCOMPARE(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestTransferUi)
#include "tst_transfer_ui.moc"
