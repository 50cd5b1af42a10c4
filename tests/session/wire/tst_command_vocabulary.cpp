/*
 * Checks how typed command lines are read before they are sent: which ones the console handles
 * itself, how a directory token after "cd" becomes a full path, and how long a command may wait
 * for its response. The functions under test are called statically on plain strings, so no
 * session, box or network takes part. Each table pairs an accepted spelling with near misses that
 * must pass through unchanged or get the default.
 */
#include "session/wire/CommandVocabulary.h"

#include <QtTest>

using Meaning = CommandVocabulary::LocalMeaning;
// Lets the enum travel through the QVariant-based columns of QTest. It must stand at global scope
// and before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(CommandVocabulary::LocalMeaning)

// The words of the command line with a meaning of their own: what the console does itself, the
// box's directories and their expansion, the response waits.
class TestCommandVocabulary : public QObject
{
    Q_OBJECT
private slots:
    void localMeaning_data();
    void localMeaning();
    void directoriesCycleInTheOrderTheyExpand();
    void shortcutExpansion_data();
    void shortcutExpansion();
    void responseInterval_data();
    void responseInterval();
};

void TestCommandVocabulary::localMeaning_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Meaning>("meaning");
    QTest::newRow("exit") << "exit" << Meaning::Disconnect;
    // Blanks and tabs around the word are ignored, while the letter case, as "Exit" below shows,
    // is not.
    QTest::newRow("quit with blanks") << "  quit\t" << Meaning::Disconnect;
    QTest::newRow("reboot") << "reboot" << Meaning::Reboot;
    // The whole line must be the word. Anything behind it turns the line into an ordinary command
    // for the box.
    QTest::newRow("reboot with an argument goes to the box") << "reboot -f" << Meaning::None;
    QTest::newRow("exit inside a line") << "echo exit" << Meaning::None;
    QTest::newRow("other letter case") << "Exit" << Meaning::None;
    QTest::newRow("empty") << "" << Meaning::None;
}

void TestCommandVocabulary::localMeaning()
{
    QFETCH(QString, line);
    QFETCH(Meaning, meaning);
    QCOMPARE(CommandVocabulary::localMeaningOf(line), meaning);
    // Both functions must agree on every line: a line is a single-box command exactly when it has
    // a local meaning.
    QCOMPARE(CommandVocabulary::isSingleBoxCommand(line), meaning != Meaning::None);
}

void TestCommandVocabulary::directoriesCycleInTheOrderTheyExpand()
{
    // The command line's Tab cycle and the expansion read the same list.
    const QStringList shortcuts = CommandVocabulary::directoryShortcuts();
    // The order is part of the contract, since it also decides which token wins when a line holds
    // two.
    QCOMPARE(shortcuts, (QStringList{"<exe>", "<config>", "<disk>", "<data>"}));
    for (const QString& token : shortcuts) {
        const QString expanded = CommandVocabulary::expandShortcut(QStringLiteral("cd ") + token);
        // Only the common root is checked here; the full path of each token is in the expansion
        // table.
        QVERIFY2(expanded.startsWith(QLatin1String("cd /system/bin/marvoKtv")), qPrintable(expanded));
    }
    QCOMPARE(CommandVocabulary::debugLogPageCommand(), QStringLiteral("query vod/debuglog.html"));
}

void TestCommandVocabulary::shortcutExpansion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QString exe = QStringLiteral("cd /system/bin/marvoKtv");
    const QString config = QStringLiteral("cd /system/bin/marvoKtv/sdcard/marvoKtv");
    const QString disk = QStringLiteral("cd /system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks");
    const QString data = QStringLiteral("cd /system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data");
    QTest::newRow("<exe>") << "cd <exe>" << exe;
    // The expansion replaces the whole line, so "/sub/dir" behind the token is dropped.
    QTest::newRow("<config> and a further path") << "cd <config>/sub/dir" << config;
    QTest::newRow("<disk>") << "cd <disk>" << disk;
    QTest::newRow("<data>") << "cd <data>" << data;
    QTest::newRow("two blanks") << "cd  <config>" << config;
    // The token need not directly follow the blank; the "x" in front of it disappears with the
    // rest.
    QTest::newRow("token after text") << "cd x<disk>" << disk;
    // <exe> comes before <data> in the list, so it wins although it is typed second.
    QTest::newRow("order of the table wins") << "cd <data> <exe>" << exe;
    // Without a blank after "cd" the line is not taken as a directory change and is returned as
    // typed.
    QTest::newRow("no blank after cd") << "cd<config>" << "cd<config>";
    QTest::newRow("ordinary path") << "cd /tmp" << "cd /tmp";
    QTest::newRow("unknown token") << "cd <home>" << "cd <home>";
    QTest::newRow("unclosed token") << "cd <exe" << "cd <exe";
    QTest::newRow("other letter case") << "CD <exe>" << "CD <exe>";
    QTest::newRow("other command") << "ls <exe>" << "ls <exe>";
}

void TestCommandVocabulary::shortcutExpansion()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(CommandVocabulary::expandShortcut(typed), sent);
}

void TestCommandVocabulary::responseInterval_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("direct");
    QTest::addColumn<int>("relay");
    // The default wait is 2000 ms direct and 5000 ms through a relay.
    QTest::newRow("ls") << "ls" << 2000 << 5000;
    // Slow commands get 12000 ms on either route, so the relay adds nothing here.
    QTest::newRow("top with arguments") << "top -n 1" << 12000 << 12000;
    // "top" needs something behind it to count as slow; alone it keeps the default.
    QTest::newRow("bare top") << "top" << 2000 << 5000;
    QTest::newRow("pm install") << "pm install /sdcard/a.apk" << 12000 << 12000;
    // A plain prefix test for "pm install" would also match "pm installer". The word must end
    // there for the long wait to apply.
    QTest::newRow("pm installer") << "pm installer" << 2000 << 5000;
    QTest::newRow("Top") << "Top -n 1" << 2000 << 5000;
}

void TestCommandVocabulary::responseInterval()
{
    QFETCH(QString, command);
    QFETCH(int, direct);
    QFETCH(int, relay);
    QCOMPARE(CommandVocabulary::responseIntervalMs(command, false), direct);
    // The second argument chooses the route: false is direct, true is through a relay.
    QCOMPARE(CommandVocabulary::responseIntervalMs(command, true), relay);
}

QTEST_MAIN(TestCommandVocabulary)
#include "tst_command_vocabulary.moc"
