/*
 * Exercises SessionLogWriter against real files: a log is opened for a folder, a target and a
 * start time, fed commands, output pieces and transfer outcomes, and then read back from disk.
 * Entries wait in memory until the flush timer, flush(), close() or the destructor writes them, so
 * each test picks one of these before it compares contents. Open writers also appear in the static
 * set openLogs(), which two tests compare as a whole; that works because each writer here is local
 * to its test.
 */
#include "session/log/SessionLogWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// One connection's session log: the entries in arrival order with late output marked, what
// waits in memory written within the flush delay and at the end, the file's and folder's
// modes, names that never clobber another log, and a folder that cannot be written.
class TestSessionLogWriter : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and data row. With the same start time
    // everywhere, a shared folder would give later logs a suffix left over from earlier ones.
    void init();
    void entriesInArrivalOrder();
    void textFilterSeesOnlyOutput();
    void writtenWithinTheFlushDelayAndAtTheEnd();
    void ownerOnlyFileInANewOwnerOnlyFolder();
    void takenNameGetsASuffixAndTheOtherLogStays();
    void folderThatCannotBeMadeIsReportedOnce_data();
    void folderThatCannotBeMadeIsReportedOnce();

private:
    // A file that cannot be opened reads as empty.
    [[nodiscard]] static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> dir;
    // Fixed, so that the date and time in the file names are known: 20261215-073004.
    const QDateTime when{QDate(2026, 12, 15), QTime(7, 30, 4)};
};

void TestSessionLogWriter::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// A piece with the id of the entry before it goes on without a header, so "a\nb" and "c\n" join to
// "a\nbc\n". A change of id starts a new entry, after a line feed if the text so far lacks one, as
// after "歌". Output for a command other than the newest names that command, or its bare id if the
// log has not seen it. Closing adds the last line feed, here after "?".
void TestSessionLogWriter::entriesInArrivalOrder()
{
    SessionLogWriter log;
    QVERIFY(log.open(dir->path(), QStringLiteral("127.0.0.1"), when));
    QCOMPARE(QFileInfo(log.path()).fileName(), QStringLiteral("127.0.0.1-20261215-073004.txt"));
    log.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("ls"), 1);
    log.writePiece(QStringLiteral("10:00:01"), QStringLiteral("a\nb"), 1);
    log.writePiece(QStringLiteral("10:00:02"), QStringLiteral("c\n"), 1); // continues the entry
    log.writeCommand(QStringLiteral("10:00:03"), QStringLiteral("cat 歌单.txt"), 2);
    log.writePiece(QStringLiteral("10:00:04"), QStringLiteral("歌"), 2);
    log.writePiece(QStringLiteral("10:00:05"), QStringLiteral("late\n"), 1); // for the older command
    log.writePiece(QStringLiteral("10:00:06"), QStringLiteral("more\n"), 1); // continues the late entry
    log.writePiece(QStringLiteral("10:00:07"), QStringLiteral("曲\n"), 2);   // the newest again
    log.writeTransferOutcome(QStringLiteral("10:00:08"), QStringLiteral("已拉取 /a → /b\n3 字节"));
    log.writePiece(QStringLiteral("10:00:09"), QStringLiteral("?"), 7); // a command this log never saw
    log.close();
    QVERIFY(!log.isOpen());
    // path() still names the file after close().
    QCOMPARE(QString::fromUtf8(contents(log.path())),
             QStringLiteral("[10:00:00] # ls\n"
                            "[10:00:01]\na\nbc\n"
                            "[10:00:03] # cat 歌单.txt\n"
                            "[10:00:04]\n歌\n"
                            "[10:00:05] (← # ls)\nlate\nmore\n"
                            "[10:00:07]\n曲\n"
                            "[10:00:08] ⇅\n已拉取 /a → /b\n3 字节\n"
                            "[10:00:09] (← id 7)\n?\n"));
}

void TestSessionLogWriter::textFilterSeesOnlyOutput()
{
    SessionLogWriter log;
    // Works on a copy, because replace() changes the array it is called on and the piece comes in
    // as const.
    log.setTextFilter([](const QByteArray& bytes) { return QByteArray(bytes).replace("\x1b[31m", ""); });
    QVERIFY(log.open(dir->path(), QStringLiteral("300000002"), when));
    log.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("ls --color"), 1);
    log.writePiece(QStringLiteral("10:00:01"), QStringLiteral("\x1b[31mred\n"), 1);
    log.close();
    QCOMPARE(contents(log.path()), QByteArray("[10:00:00] # ls --color\n[10:00:01]\nred\n"));
}

// The inner block ends the writer's life, so the last comparison sees what the destructor wrote.
// The path is copied out beforehand for that reason.
void TestSessionLogWriter::writtenWithinTheFlushDelayAndAtTheEnd()
{
    QString path;
    {
        SessionLogWriter log;
        QCOMPARE(log.flushDelay(), SessionLogWriter::kFlushDelayMs);
        QVERIFY(log.flushDelay() <= 1000); // a killed console loses at most a second
        QVERIFY(log.open(dir->path(), QStringLiteral("127.0.0.1"), when));
        path = log.path();
        QElapsedTimer clock;
        clock.start();
        log.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("top"), 1);
        QCOMPARE(contents(path), QByteArray()); // waits in memory until the timer fires
        // The waiting macro runs the event loop, without which the flush timer could not fire. Its
        // 5 seconds are generous on purpose: the limit that counts is the elapsed time checked
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(contents(path), QByteArray("[10:00:00] # top\n"), 5000);
        const qint64 firstAfterMs = clock.elapsed();
        QVERIFY2(firstAfterMs < 1000, qPrintable(QString::number(firstAfterMs)));

        clock.restart();
        log.writePiece(QStringLiteral("10:00:01"), QStringLiteral("cpu"), 1);
        // No line feed follows "cpu" yet, because the next piece may continue the line; " 5%"
        // later does, and only the end of the log completes it to "cpu 5%\n".
        QTRY_COMPARE_WITH_TIMEOUT(contents(path), QByteArray("[10:00:00] # top\n[10:00:01]\ncpu"), 5000);
        QVERIFY(clock.elapsed() < 1000);

        // A piece that would wait a minute is written when the writer goes.
        log.setFlushDelay(60000);
        log.writePiece(QStringLiteral("10:00:02"), QStringLiteral(" 5%"), 1);
    }
    QCOMPARE(contents(path), QByteArray("[10:00:00] # top\n[10:00:01]\ncpu 5%\n"));
}

void TestSessionLogWriter::ownerOnlyFileInANewOwnerOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("mode bits are POSIX's; on Windows the logs live in the user's own %APPDATA%");
#endif
    // Neither "data" nor "logs" exists yet, so open() has to make both levels.
    const QString folder = dir->filePath(QStringLiteral("data/logs"));
    SessionLogWriter log;
    QVERIFY(log.open(folder, QStringLiteral("127.0.0.1"), when));
    QCOMPARE(QFileInfo(log.path()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions file = QFileInfo(log.path()).permissions();
    // The mask drops Qt's separate bits for the current user, which permissions() may also report.
    // What is left must be read and write for the owner alone, mode 0600.
    QCOMPARE(file & (owner | QFileDevice::ExeOwner | others), owner);
    const QFileDevice::Permissions folderMode = QFileInfo(folder).permissions();
    // The folder also needs the owner's execute bit, without which its files could not be reached:
    // mode 0700.
    QCOMPARE(folderMode & (owner | QFileDevice::ExeOwner | others), owner | QFileDevice::ExeOwner);
}

void TestSessionLogWriter::takenNameGetsASuffixAndTheOtherLogStays()
{
    // The colons become hyphens in the file name.
    const QString target = QStringLiteral("02:4D:56:01:02:03");
    SessionLogWriter first;
    SessionLogWriter second;
    SessionLogWriter third;
    QVERIFY(first.open(dir->path(), target, when));
    first.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("first"), 1);
    // Puts the first log's text on disk before the others open, so that a writer that truncated
    // the taken name would show in the last comparison.
    first.flush();
    QVERIFY(second.open(dir->path(), target, when));
    QVERIFY(third.open(dir->path(), target, when));
    QCOMPARE(QFileInfo(first.path()).fileName(), QStringLiteral("02-4D-56-01-02-03-20261215-073004.txt"));
    QCOMPARE(QFileInfo(second.path()).fileName(), QStringLiteral("02-4D-56-01-02-03-20261215-073004-2.txt"));
    QCOMPARE(QFileInfo(third.path()).fileName(), QStringLiteral("02-4D-56-01-02-03-20261215-073004-3.txt"));
    QCOMPARE(SessionLogWriter::openLogs(),
             (QSet<QString>{first.path(), second.path(), third.path()}));
    // Closing takes just this writer's path out of the set; the other two stay listed.
    second.close();
    QCOMPARE(SessionLogWriter::openLogs(), (QSet<QString>{first.path(), third.path()}));
    QCOMPARE(contents(first.path()), QByteArray("[10:00:00] # first\n"));
}

void TestSessionLogWriter::folderThatCannotBeMadeIsReportedOnce_data()
{
    QTest::addColumn<QString>("folderUnderDir");
    QTest::addColumn<QString>("reason");
    // Two ways to fail, with different reasons: the path itself exists as a file, or a parent is a
    // file and the folder cannot be created.
    QTest::newRow("a file where the folder should be") << "plain" << "不是文件夹";
    QTest::newRow("a folder under a file") << "plain/logs" << "无法创建文件夹";
}

void TestSessionLogWriter::folderThatCannotBeMadeIsReportedOnce()
{
    QFETCH(QString, folderUnderDir);
    QFETCH(QString, reason);
    QFile plain(dir->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = dir->filePath(folderUnderDir);

    SessionLogWriter log;
    QSignalSpy failed(&log, &SessionLogWriter::failed);
    QVERIFY(!log.open(folder, QStringLiteral("127.0.0.1"), when));
    QVERIFY(!log.isOpen());
    // After the failed open these calls must do nothing, and above all not signal again. The count
    // of one below covers the open and all four of them.
    log.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("ls"), 1);
    log.writePiece(QStringLiteral("10:00:01"), QStringLiteral("x"), 1);
    log.flush();
    log.close();
    QCOMPARE(failed.count(), 1);
    // The signal carries the cleaned folder path first, then the reason.
    QCOMPARE(failed.at(0).at(0).toString(), QDir::cleanPath(folder));
    QCOMPARE(failed.at(0).at(1).toString(), reason);
    QVERIFY(SessionLogWriter::openLogs().isEmpty());
}

QTEST_GUILESS_MAIN(TestSessionLogWriter)
#include "tst_session_log_writer.moc"
