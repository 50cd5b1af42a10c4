#include "session/history/CommandHistory.h"
#include "session/history/CommandHistoryFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The kept command history: what is kept and in which order, the file it lives in (its format,
// its mode, how it is replaced) and what a damaged or foreign file yields.
class TestCommandHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void keepsTheNewestThousandEachOnce();
    void whatIsKept_data();
    void whatIsKept();
    void anyCommandRoundTrips();
    void fileIsPrivateAndItsNewFolderToo();
    void writesCoalesceAndNothingIsLostWhenTheStoreGoes();
    void aWriteReplacesTheFileWhole();
    void damagedOrForeignFileLoadsWhatItCan_data();
    void damagedOrForeignFileLoadsWhatItCan();
    void unreadableFileLoadsNothingAndAWriteFailsQuietly();

private:
    [[nodiscard]] QString path() const { return dir->filePath(QStringLiteral("cfg/history")); }
    [[nodiscard]] QByteArray fileBytes() const;
    void writeFile(const QByteArray& bytes) const;
    // The commands of a store, newest first.
    [[nodiscard]] static QStringList all(const CommandHistory& history);

    std::unique_ptr<QTemporaryDir> dir;
};

void TestCommandHistory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

QByteArray TestCommandHistory::fileBytes() const
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

void TestCommandHistory::writeFile(const QByteArray& bytes) const
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QStringList TestCommandHistory::all(const CommandHistory& history)
{
    QStringList out;
    for (int i = 0; i < history.count(); ++i)
        out << history.at(i);
    return out;
}

void TestCommandHistory::keepsTheNewestThousandEachOnce()
{
    {
        CommandHistory history(path());
        for (int i = 0; i < CommandHistory::kCapacity + 5; ++i)
            QVERIFY(history.add(QStringLiteral("cmd %1").arg(i)));
        QCOMPARE(history.count(), CommandHistory::kCapacity);
        QCOMPARE(history.at(0), QStringLiteral("cmd 1004"));
        QCOMPARE(history.at(CommandHistory::kCapacity - 1), QStringLiteral("cmd 5")); // 0 to 4 dropped
        // Sent again: moves to the newest place, kept once; the oldest stays where it was.
        QVERIFY(history.add(QStringLiteral("cmd 500")));
        QVERIFY(history.add(QStringLiteral("cmd 1004 ")));
        QCOMPARE(history.count(), CommandHistory::kCapacity);
        QCOMPARE(all(history).mid(0, 3), (QStringList{"cmd 1004", "cmd 500", "cmd 1003"}));
        QCOMPARE(all(history).count(QStringLiteral("cmd 500")), 1);
        QCOMPARE(history.indexOf(QStringLiteral("cmd 500")), 1);
        QCOMPARE(history.indexOf(QStringLiteral("cmd 4")), -1);
        QVERIFY(history.flush());
    }
    CommandHistory again(path());
    QCOMPARE(again.count(), CommandHistory::kCapacity);
    QCOMPARE(all(again).mid(0, 3), (QStringList{"cmd 1004", "cmd 500", "cmd 1003"}));
    QCOMPARE(again.at(CommandHistory::kCapacity - 1), QStringLiteral("cmd 5"));
    // One line a command, oldest first, after the format's line.
    const QList<QByteArray> lines = fileBytes().split('\n');
    QCOMPARE(lines.size(), CommandHistory::kCapacity + 2); // and the empty piece after the last LF
    QCOMPARE(lines.at(0), QByteArray(historyfile::kHeader));
    QCOMPARE(lines.at(1), QByteArray("cmd 5"));
    QCOMPARE(lines.at(CommandHistory::kCapacity), QByteArray("cmd 1004"));
}

void TestCommandHistory::whatIsKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // null: not kept

    QTest::newRow("a command") << "ls -l" << "ls -l";
    QTest::newRow("trailing blanks trimmed") << "uptime \t" << "uptime";
    QTest::newRow("leading space: not kept") << " rm -rf /data/x" << QString();
    QTest::newRow("leading tab: not kept") << "\tcat secret" << QString();
    QTest::newRow("leading ideographic space: not kept") << QStringLiteral("\u3000ls") << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("a line break inside") << "echo a\nb" << "echo a\nb";
    QTest::newRow("Chinese") << QStringLiteral("echo 中文") << QStringLiteral("echo 中文");
    QTest::newRow("a NUL") << QStringLiteral("a%1b").arg(QChar(0)) << QString();
    QTest::newRow("the longest") << QString(CommandHistory::kLongestCommand, QLatin1Char('x'))
                                 << QString(CommandHistory::kLongestCommand, QLatin1Char('x'));
    QTest::newRow("longer: not kept") << QString(CommandHistory::kLongestCommand + 1, QLatin1Char('x')) << QString();
}

void TestCommandHistory::whatIsKept()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    CommandHistory history(path());
    QVERIFY(history.add(QStringLiteral("before")));
    QSignalSpy changed(&history, &CommandHistory::changed);
    QCOMPARE(history.add(typed), !kept.isNull());
    QCOMPARE(changed.count(), kept.isNull() ? 0 : 1);
    const QStringList expected = kept.isNull() ? QStringList{"before"} : QStringList{kept, "before"};
    QCOMPARE(all(history), expected);
}

void TestCommandHistory::anyCommandRoundTrips()
{
    const QStringList commands{
        QStringLiteral("echo 'a\nb'"),                 // a line break: one record, not two
        QStringLiteral("printf 'x\\ny\\\\n' \r\n z"),  // backslashes next to n, CR LF inside
        QStringLiteral("a\\"),                         // a backslash at the end
        QStringLiteral("#rd-command-history 1"),       // the format's first line, as a command
        QStringLiteral("echo \u4e2d\u6587 \U0001F600"), // beyond ASCII and the BMP
        QStringLiteral("\\n"),
    };
    {
        CommandHistory history(path());
        for (const QString& command : commands)
            QVERIFY(history.add(command));
    }
    const QByteArray bytes = fileBytes();
    QCOMPARE(bytes.count('\n'), commands.size() + 1);
    QVERIFY(!bytes.contains('\r'));
    CommandHistory again(path());
    QStringList oldestFirst = all(again);
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QCOMPARE(oldestFirst, commands);
}

void TestCommandHistory::fileIsPrivateAndItsNewFolderToo()
{
#ifdef Q_OS_WIN
    QSKIP("mode bits are POSIX's; on Windows the file lives in the user's own %APPDATA%");
#endif
    // The mode bits (the "User" flags say what this process may do, whoever owns the file).
    const QFileDevice::Permissions kOwnerGroupOther(0x7077);
    const QFileDevice::Permissions ownerRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    CommandHistory history(path());
    QVERIFY(history.add(QStringLiteral("uptime")));
    QVERIFY(history.flush());
    QCOMPARE(QFile::permissions(path()) & kOwnerGroupOther, ownerRw);
    QCOMPARE(QFile::permissions(QFileInfo(path()).absolutePath()) & kOwnerGroupOther, ownerRw | QFileDevice::ExeOwner);

    // A file of other modes (copied there, say) is private again after the next write.
    QVERIFY(QFile::setPermissions(path(), ownerRw | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(history.add(QStringLiteral("df")));
    QVERIFY(history.flush());
    QCOMPARE(QFile::permissions(path()) & kOwnerGroupOther, ownerRw);
}

void TestCommandHistory::writesCoalesceAndNothingIsLostWhenTheStoreGoes()
{
    auto history = std::make_unique<CommandHistory>(path());
    QVERIFY(history->add(QStringLiteral("one")));
    QVERIFY(history->add(QStringLiteral("two")));
    QVERIFY(!QFile::exists(path())); // not at once: a burst makes one write
    QTRY_COMPARE(fileBytes(), QByteArray(historyfile::kHeader) + "\none\ntwo\n");

    QVERIFY(history->add(QStringLiteral("three")));
    history.reset(); // the window closes before the write was due
    QCOMPARE(fileBytes(), QByteArray(historyfile::kHeader) + "\none\ntwo\nthree\n");
    QCOMPARE(all(CommandHistory(path())), (QStringList{"three", "two", "one"}));
}

void TestCommandHistory::aWriteReplacesTheFileWhole()
{
#ifdef Q_OS_WIN
    QSKIP("Windows does not replace a file that a reader holds open (Qt opens files without FILE_SHARE_DELETE)");
#endif
    CommandHistory history(path());
    QVERIFY(history.add(QStringLiteral("old")));
    QVERIFY(history.flush());
    // A reader that opened the file before a write still reads the file it opened, whole: the
    // write made a new file and put it in the old one's place, it did not rewrite it in place.
    QFile reader(path());
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(history.add(QStringLiteral("new")));
    QVERIFY(history.flush());
    QCOMPARE(reader.readAll(), QByteArray(historyfile::kHeader) + "\nold\n");
    QCOMPARE(fileBytes(), QByteArray(historyfile::kHeader) + "\nold\nnew\n");
    // Nothing is left beside it.
    QCOMPARE(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"history"});

    // Another process's file is replaced by this store's list (the last writer wins), whole.
    writeFile(QByteArray(historyfile::kHeader) + "\nfrom elsewhere\n");
    QVERIFY(history.add(QStringLiteral("newest")));
    QVERIFY(history.flush());
    QCOMPARE(fileBytes(), QByteArray(historyfile::kHeader) + "\nold\nnew\nnewest\n");
}

void TestCommandHistory::damagedOrForeignFileLoadsWhatItCan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("kept"); // newest first

    const QByteArray header = QByteArray(historyfile::kHeader) + '\n';
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("no format line (another program's list)") << QByteArray("ls\ncd /\n") << QStringList{"cd /", "ls"};
    QTest::newRow("last line without LF (cut short)") << header + "ls\nuptim" << QStringList{"uptim", "ls"};
    QTest::newRow("CR LF line ends") << header + "ls\r\ndf\r\n" << QStringList{"df", "ls"};
    QTest::newRow("not UTF-8 lines left out") << header + "ls\n\xff\xfe\x80\necho \xe4\xb8\n\xe4\xb8\xad\n"
                                              << QStringList{QStringLiteral("中"), "ls"};
    QTest::newRow("NUL bytes left out") << header + QByteArray("a\0b\nls\n", 7) << QStringList{"ls"};
    QTest::newRow("unknown escapes left out") << header + "a\\tb\nend\\\nok\\\\\n" << QStringList{"ok\\"};
    QTest::newRow("empty and blank lines left out") << header + "\n   \nls\n\n" << QStringList{"ls"};
    QTest::newRow("blanks around trimmed") << header + "  ls  \n" << QStringList{"ls"};
    QTest::newRow("repeats: the newest place") << header + "a\nb\na\n" << QStringList{"a", "b"};
    QTest::newRow("format line further down is a command") << header + "ls\n" + header << QStringList{historyfile::kHeader, "ls"};
    QByteArray tooLong = header + QByteArray(CommandHistory::kLongestCommand + 1, 'x') + "\nls\n";
    QTest::newRow("over-long line left out") << tooLong << QStringList{"ls"};
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(0x80 + (i * 7) % 64); // bytes that never start a UTF-8 character
    QTest::newRow("binary junk") << binary + "\nls\n" << QStringList{"ls"};
    QByteArray many = header;
    for (int i = 0; i < 1500; ++i)
        many += "c" + QByteArray::number(i) + '\n';
    QStringList newest;
    for (int i = 1499; i >= 500; --i)
        newest << QStringLiteral("c%1").arg(i);
    QTest::newRow("too many: the newest thousand") << many << newest;
}

void TestCommandHistory::damagedOrForeignFileLoadsWhatItCan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, kept);
    writeFile(bytes);
    QCOMPARE(all(CommandHistory(path())), kept);
}

void TestCommandHistory::unreadableFileLoadsNothingAndAWriteFailsQuietly()
{
    // A folder where the file should be: nothing to read, and no file can replace it.
    QVERIFY(QDir().mkpath(path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read")));
    CommandHistory history(path());
    QCOMPARE(history.count(), 0);
    QVERIFY(history.add(QStringLiteral("ls")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written")));
    QVERIFY(!history.flush());
    QVERIFY(!history.flush()); // said once
    QCOMPARE(all(history), QStringList{"ls"}); // the run goes on with its commands
    QVERIFY(QFileInfo(path()).isDir());
}

QTEST_GUILESS_MAIN(TestCommandHistory)
#include "tst_command_history.moc"
