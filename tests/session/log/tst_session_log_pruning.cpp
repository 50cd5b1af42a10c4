/*
 * Checks the pruning of session logs in three layers. The name test decides which files count as
 * logs, logsToRemove picks from a plain list of names, sizes and times without touching a disk,
 * and prune applies both limits to a real folder. The first two run from tables against fixed
 * input; the last builds files with set modification times and keeps one SessionLogWriter open,
 * whose path comes from the shared openLogs() set.
 */
#include "session/log/SessionLogPruning.h"
#include "session/log/SessionLogSettings.h"
#include "session/log/SessionLogWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Old session logs go oldest first, by age and by the folder's total size, never one being
// written and never a file not named as a log.
class TestSessionLogPruning : public QObject
{
    Q_OBJECT
private slots:
    void logNames_data();
    void logNames();
    void choice_data();
    void choice();
    void folderOnDiskKeepsOpenLogsAndOtherFiles();
};

void TestSessionLogPruning::logNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isLog");
    // A log name is a target, eight digits of date, six of time, an optional counter and ".txt".
    QTest::newRow("address") << "127.0.0.1-20261215-073004.txt" << true;
    QTest::newRow("MAC, second of its second") << "02-4D-56-01-02-03-20261215-073004-2.txt" << true;
    // Only the name is looked at, so a transcript saved under its default name cannot be told from
    // a log.
    QTest::newRow("a saved transcript elsewhere looks the same") << "300000002-20261215-073004.txt" << true;
    QTest::newRow("notes") << "notes.txt" << false;
    QTest::newRow("other extension") << "127.0.0.1-20261215-073004.log" << false;
    QTest::newRow("no target") << "-20261215-073004.txt" << false;
    QTest::newRow("short time") << "x-20261215-0730.txt" << false;
}

void TestSessionLogPruning::logNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isLog);
    QCOMPARE(sessionlog::isLogFileName(name), isLog);
}

// Logs as "name:size:age in hours", the open ones and the limits, and what goes, in order.
void TestSessionLogPruning::choice_data()
{
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<int>("maxAgeDays");
    QTest::addColumn<qint64>("maxTotalBytes");
    QTest::addColumn<QStringList>("removed");
    // 300 bytes in all, with "c" the oldest. The size limit is inclusive: at 300 nothing goes, at
    // 299 "c" does.
    const QStringList three{"a:100:1", "b:100:2", "c:100:3"};
    QTest::newRow("within both limits") << three << QStringList() << 30 << qint64(300) << QStringList();
    // 30 days are 720 hours, so 745 and 800 are too old and 600 is not. The result lists the 800
    // hour file first.
    QTest::newRow("older than the age, oldest first")
        << QStringList{"new:1:1", "old:1:745", "older:1:800", "mid:1:600"} << QStringList() << 30 << qint64(1000)
        << QStringList{"older", "old"};
    // Removing "c" leaves 200 bytes, still over 150; removing "b" leaves 100, and the walk stops
    // there.
    QTest::newRow("over the size: the oldest until within")
        << three << QStringList() << 30 << qint64(150) << QStringList{"c", "b"};
    QTest::newRow("over the size by one byte") << three << QStringList() << 30 << qint64(299) << QStringList{"c"};
    // The open log is kept but its bytes count. The total is 700, and dropping "b" leaves 600,
    // still over 550, so "a" goes too. Without the open log's 500 bytes nothing would have to go.
    QTest::newRow("open log never goes, though oldest and too old")
        << QStringList{"a:100:1", "open:500:900", "b:100:2"} << QStringList{"open"} << 30 << qint64(550)
        << QStringList{"b", "a"};
    // The age limit takes "old" first; the 800 bytes left are still over 500, so "b" follows and
    // "a" stays.
    QTest::newRow("age and size together")
        << QStringList{"a:400:1", "b:400:2", "old:10:1000"} << QStringList() << 30 << qint64(500)
        << QStringList{"old", "b"};
    // Equal times need a second key, or the choice would hang on the order of the list.
    QTest::newRow("same time: by name") << QStringList{"y:10:5", "x:10:5"} << QStringList() << 30 << qint64(10)
                                        << QStringList{"x"};
}

void TestSessionLogPruning::choice()
{
    QFETCH(QStringList, logs);
    QFETCH(QStringList, open);
    QFETCH(int, maxAgeDays);
    QFETCH(qint64, maxTotalBytes);
    QFETCH(QStringList, removed);
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    QVector<sessionlog::LogFile> files;
    for (const QString& log : logs) {
        const QStringList parts = log.split(QLatin1Char(':'));
        // The age becomes a time before the fixed now, so the rows do not depend on the day the
        // test runs.
        files.push_back({parts.at(0), parts.at(1).toLongLong(), now.addSecs(-3600 * parts.at(2).toLongLong())});
    }
    const QSet<QString> inUse(open.begin(), open.end());
    QCOMPARE(sessionlog::logsToRemove(files, inUse, now, maxAgeDays, maxTotalBytes), removed);
}

void TestSessionLogPruning::folderOnDiskKeepsOpenLogsAndOtherFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    // Ages are set through the modification time, counted back from the real clock, while the
    // dates in the names are fixed.
    const auto make = [&](const QString& name, int bytes, int daysOld) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        file.flush(); // before the time is set: a later write would set it again
        QVERIFY(file.setFileTime(now.addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    // The 40 day old log goes by age. The two of 700 bytes and the open log then exceed 1000, so
    // the older one, "a", goes by size. Were the 5000 bytes of notes.txt counted, "b" would have
    // to go as well.
    make(QStringLiteral("old-20250101-000000.txt"), 10, 40);
    make(QStringLiteral("notes.txt"), 5000, 400);
    make(QStringLiteral("a-20261201-000000.txt"), 700, 3);
    make(QStringLiteral("b-20261210-000000.txt"), 700, 1);
    SessionLogWriter open;
    QVERIFY(open.open(dir.path(), QStringLiteral("c"), now.addDays(-50)));
    open.writeCommand(QStringLiteral("10:00:00"), QStringLiteral("ls"), 1);
    open.flush();
    // A second handle sets the time on the writer's file. Append mode keeps what is already there,
    // and the flush before it leaves nothing waiting that could be written later and renew the
    // time.
    QFile openFile(open.path());
    QVERIFY(openFile.open(QIODevice::Append));
    QVERIFY(openFile.setFileTime(now.addDays(-50), QFileDevice::FileModificationTime));
    openFile.close();

    SessionLogSettings settings;
    settings.folder = dir.path();
    settings.maxAgeDays = 30;
    settings.maxTotalBytes = 1000;
    const QStringList removed = sessionlog::prune(settings, SessionLogWriter::openLogs(), now);
    QCOMPARE(removed, (QStringList{dir.filePath(QStringLiteral("old-20250101-000000.txt")),
                                   dir.filePath(QStringLiteral("a-20261201-000000.txt"))}));
    // The writer's file name depends on the current date, so it is taken from the writer. Its
    // target "c" sorts it between "b-" and "notes.txt".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("b-20261210-000000.txt"), QFileInfo(open.path()).fileName(),
                          QStringLiteral("notes.txt")}));
}

QTEST_GUILESS_MAIN(TestSessionLogPruning)
#include "tst_session_log_pruning.moc"
