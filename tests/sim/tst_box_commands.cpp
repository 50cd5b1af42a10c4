// The built-in commands of a simulated box and the virtual file tree under them.
#include "sim/BoxCommands.h"
#include "sim/DebugLog.h"
#include "sim/VirtualFileSystem.h"

#include <QRegularExpression>
#include <QtTest>

// Most slots send command lines to a box of their own and examine the Outcome: its steps of text
// with delays, and the reboot, silence or stream it asks for. The resolve slot tests the path
// rules on the file tree directly, without a box. As each table row builds a new box, no folder
// change or log entry carries over to the next row.
class TestBoxCommands : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void singleAnswer_data();
    void singleAnswer();
    void cdMovesOnlyWithinTheTree_data();
    void cdMovesOnlyWithinTheTree();
    void streamedAnswers_data();
    void streamedAnswers();
    void streamRequest_data();
    void streamRequest();
    void rebootAsksForRestart();
    void largeOutput();
    void debugLogPage();
};

namespace {
// The number given here reappears in expected answers: config.ini must contain number=600066051
// and uname -a must name the host ktvbox-600066051. Change it and those rows must follow.
BoxCommands makeBox()
{
    return BoxCommands(BoxIdentity{QStringLiteral("600066051"), QStringLiteral("mac-box"),
                           QStringLiteral("02:4D:56:01:02:03"), QString()},
        4);
}
// The folder a new box starts in, and the one that a bare cd and rebooted() return to. It holds a
// file with its own name, which is why "cat marvoKtv" finds a binary.
const QString kExe = QStringLiteral("/system/bin/marvoKtv");
const QString kData = QStringLiteral("/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data");
} // namespace

void TestBoxCommands::resolve_data()
{
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("absolute");
    // The enum values travel as int so that the table needs no registered metatype for them.
    const int ok = int(VirtualFileSystem::Resolve::Ok);
    const int outside = int(VirtualFileSystem::Resolve::OutsideTree);
    QTest::newRow("relative") << kExe << "sdcard" << ok << kExe + "/sdcard";
    QTest::newRow("dot and dot-dot") << kExe << "./sdcard/../version.txt" << ok << kExe + "/version.txt";
    QTest::newRow("absolute ignores cwd") << kExe << "/proc//version" << ok << "/proc/version";
    // Ending exactly at the root is allowed. One more ".." is refused in the next row, where many
    // systems would simply stay at the root.
    QTest::newRow("up to the root") << "/system" << ".." << ok << "/";
    QTest::newRow("above the root") << "/system" << "../.." << outside << QString();
    QTest::newRow("absolute above the root") << kExe << "/../etc/passwd" << outside << QString();
    // kData lies nine folders deep and the path climbs further than that, so a deep starting
    // folder gives no extra room.
    QTest::newRow("deep climb") << kData << "../../../../../../../../../../../etc/shadow" << outside << QString();
    // The path goes down to /system, back up to the root and then above it. The climb counts at
    // the moment it happens, even though the path continues downwards afterwards.
    QTest::newRow("climb hidden in the middle") << "/" << "system/../../etc" << outside << QString();
    QTest::newRow("empty") << kExe << "" << int(VirtualFileSystem::Resolve::Empty) << QString();
    QTest::newRow("too long") << kExe << QString(2000, QLatin1Char('a')) << int(VirtualFileSystem::Resolve::TooLong)
                              << QString();
}

void TestBoxCommands::resolve()
{
    QFETCH(QString, cwd);
    QFETCH(QString, path);
    QFETCH(int, how);
    QFETCH(QString, absolute);
    const VirtualFileSystem fs(QStringLiteral("1"), QStringLiteral("box"));
    QString got;
    QCOMPARE(int(fs.resolve(cwd, path, &got)), how);
    // For the other results the table holds an empty string as a filler, and what resolve leaves
    // in the output is not compared.
    if (how == int(VirtualFileSystem::Resolve::Ok))
        QCOMPARE(got, absolute);
}

void TestBoxCommands::singleAnswer_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("pattern"); // regular expression the whole answer must match

    QTest::newRow("pwd") << "pwd" << "/system/bin/marvoKtv";
    QTest::newRow("ls lists the executable folder") << "ls" << "(?s)marvoKtv\nremote_dbg\nsdcard\nstart.sh\nversion.txt";
    // 32 is the size of the text that cat shows below: 31 characters plus the final line break,
    // which the answer itself leaves out.
    QTest::newRow("ls -l shows sizes") << "ls -l version.txt" << "-rw-r--r-- root +root +32 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d version.txt";
    QTest::newRow("ls of a missing path") << "ls nothing" << "ls: nothing: No such file or directory";
    QTest::newRow("ls with a bad option") << "ls -z" << "ls: Unknown option 'z'";
    QTest::newRow("cat a text file") << "cat version.txt" << "marvoKtv 5\\.2\\.18 \\(sandbox build\\)";
    QTest::newRow("cat names the box") << "cat sdcard/marvoKtv/config.ini" << "(?s).*number=600066051.*";
    QTest::newRow("cat a binary") << "cat marvoKtv" << "cat: marvoKtv: binary file of 6318512 bytes, not shown";
    QTest::newRow("cat a folder") << "cat sdcard" << "cat: sdcard: Is a directory";
    // The path lies inside the virtual tree but nothing exists there, so the answer is "No such
    // file". The next row climbs four levels from a folder three deep, leaves the tree and gets
    // "Permission denied" instead.
    QTest::newRow("cat a host file") << "cat /etc/passwd" << "cat: /etc/passwd: No such file or directory";
    QTest::newRow("cat climbing out") << "cat ../../../../etc/passwd"
                                      << "cat: \\.\\./\\.\\./\\.\\./\\.\\./etc/passwd: Permission denied \\(outside the box's file tree\\)";
    QTest::newRow("ls climbing out") << "ls /.." << "ls: /\\.\\.: Permission denied .*";
    // Unquoted blanks separate words and echo joins them with one blank, while the two blanks
    // inside the quotes survive.
    QTest::newRow("echo joins words") << "echo a   'b  c'" << "a b  c";
    QTest::newRow("echo without words") << "echo" << "";
    QTest::newRow("uname") << "uname" << "Linux";
    QTest::newRow("uname -a") << "uname -a" << "Linux ktvbox-600066051 3\\.18\\.79 #1 SMP PREEMPT .* armv7l";
    // The day of the month is padded with a blank below 10, hence the blank in the character
    // class.
    QTest::newRow("date") << "date" << "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\S+ \\d{4}";
    QTest::newRow("ps filters") << "ps remote_dbg" << "USER .*NAME\nroot +812 .*/system/bin/marvoKtv/remote_dbg";
    QTest::newRow("pm list") << "pm list packages" << "(?s)package:com\\.marvo\\.ktv\n.*";
    QTest::newRow("pm install of a missing file") << "pm install /data/local/tmp/none.apk"
                                                  << "(?s)Error: Unable to open file: /data/local/tmp/none\\.apk.*";
    QTest::newRow("pm install climbing out") << "pm install ../../../../../x.apk" << "Error: .*Permission denied .*";
    // The file exists, so the command gets past opening it and reports the path before it rejects
    // the content.
    QTest::newRow("pm install of no package") << "pm install /proc/version"
                                              << "\tpkg: /proc/version\nFailure \\[INSTALL_FAILED_INVALID_APK\\]";
    // The text of version.txt goes into the pipe and is lost, so the complaint about the second
    // command is the whole answer.
    QTest::newRow("pipe into a missing command") << "cat version.txt | sh" << "sh: sh: not found";
    QTest::newRow("unknown command") << "vi /etc/hosts" << "sh: vi: not found";
    QTest::newRow("other letter case") << "EXIT" << "sh: EXIT: not found";
    QTest::newRow("other page") << "query vod/index.html" << "query: vod/index\\.html: 404 Not Found";
}

void TestBoxCommands::singleAnswer()
{
    QFETCH(QString, command);
    QFETCH(QString, pattern);
    BoxCommands box = makeBox();
    const BoxCommands::Outcome outcome = box.run(command);
    // A plain command gives its whole answer in one step at once and asks for nothing else. This
    // check also guards the index used on the following lines.
    QCOMPARE(outcome.steps.size(), size_t(1));
    QCOMPARE(outcome.steps[0].delayMs, 0);
    QVERIFY(!outcome.reboot);
    QCOMPARE(outcome.silenceSeconds, 0);
    const QString text = outcome.steps[0].text;
    // The pattern is anchored at both ends, so stray text before or after the expected answer
    // fails the row. Dots and brackets meant literally must therefore be escaped in the table, and
    // (?s) is needed where a dot should cross line breaks.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch(),
        qPrintable(QStringLiteral("answer was: ") + text.left(300)));
}

void TestBoxCommands::cdMovesOnlyWithinTheTree_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("cwdAfter");
    // A successful cd answers with the folder it reached, unlike in common shells, where it prints
    // nothing.
    QTest::newRow("data folder") << "cd " + kData << kData << kData;
    QTest::newRow("relative") << "cd sdcard/marvoKtv" << kExe + "/sdcard/marvoKtv" << kExe + "/sdcard/marvoKtv";
    QTest::newRow("up") << "cd ../.." << "/system" << "/system";
    QTest::newRow("home") << "cd" << kExe << kExe;
    // A refused cd leaves the box where it was. The two rows after this one check the same for a
    // missing folder and for a file.
    QTest::newRow("above the root")
        << "cd ../../../.." << "cd: ../../../..: Permission denied (outside the box's file tree)" << kExe;
    QTest::newRow("missing") << "cd /nothing" << "cd: /nothing: No such file or directory" << kExe;
    QTest::newRow("a file") << "cd version.txt" << "cd: version.txt: Not a directory" << kExe;
}

void TestBoxCommands::cdMovesOnlyWithinTheTree()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QString, cwdAfter);
    BoxCommands box = makeBox();
    QCOMPARE(box.run(command).steps.at(0).text, answer);
    QCOMPARE(box.cwd(), cwdAfter);
    // Asks through the command as well, so the accessor and what the technician sees cannot drift
    // apart.
    QCOMPARE(box.run(QStringLiteral("pwd")).steps.at(0).text, cwdAfter);
}

void TestBoxCommands::streamedAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<QString>("lastPattern");
    QTest::newRow("bare top shows one screen") << "top" << QList<int>{0} << "(?s)\nUser \\d+%.*";
    // Delays are gaps between steps, not times since the start: three screens half a second apart
    // give 0, 500, 500 and not 0, 500, 1000.
    QTest::newRow("top -n 3 -d 0.5") << "top -n 3 -d 0.5" << QList<int>{0, 500, 500} << "(?s)\nUser \\d+%.*PID.*";
    // With arguments but no -n the command gives five screens, one second apart. The pattern wants
    // exactly eight lines in the last one: five of heading and the three processes asked for with
    // -m 3.
    QTest::newRow("top with arguments streams five") << "top -m 3" << QList<int>{0, 1000, 1000, 1000, 1000}
                                                      << "(?s)(?:[^\n]*\n){5}(?:[^\n]*\n){3}";
    // The 99 seconds asked for are cut to 10 seconds rather than refused, whereas the zero count
    // in the next row is an error.
    QTest::newRow("top delay is bounded") << "top -n 2 -d 99" << QList<int>{0, 10000} << "(?s).*";
    QTest::newRow("top bad count") << "top -n 0" << QList<int>{0} << "top: -n needs a count.*";
    QTest::newRow("pm install takes its time") << "pm install /data/local/tmp/marvoKtv-update.apk"
                                               << QList<int>{0, 4000} << "Success";
}

void TestBoxCommands::streamedAnswers()
{
    QFETCH(QString, command);
    QFETCH(QList<int>, delays);
    QFETCH(QString, lastPattern);
    BoxCommands box = makeBox();
    const BoxCommands::Outcome outcome = box.run(command);
    QList<int> got;
    for (const BoxCommands::Step& step : outcome.steps)
        got << step.delayMs;
    // QCOMPARE leaves the function on a mismatch. As each row expects at least one delay, steps is
    // known to hold an element when back() is called below.
    QCOMPARE(got, delays);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(lastPattern))
                 .match(outcome.steps.back().text)
                 .hasMatch(),
        qPrintable(outcome.steps.back().text));
}

void TestBoxCommands::streamRequest_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("bytes"); // 0: refused with the usage
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("plain numbers, default piece") << "stream 2097152 3145728" << qint64(2097152) << qint64(3145728) << 1024;
    // k multiplies by 1024 and m by 1048576, in either letter case: 10m is 10485760, 3M is 3145728
    // and 30k is 30720.
    QTest::newRow("suffixes") << "stream 10m 3M 30k" << qint64(10485760) << qint64(3145728) << 30720;
    QTest::newRow("smallest") << "stream 1 1k 64" << qint64(1) << qint64(1024) << 64;
    // 1024m is 2^30, the upper limit for both the amount and the rate. The row "above 1024m" is
    // the first whole step beyond it.
    QTest::newRow("largest") << "stream 1024m 1024m 64k" << (qint64(1) << 30) << (qint64(1) << 30) << 65536;
    QTest::newRow("no rate") << "stream 10m" << qint64(0) << qint64(0) << 0;
    QTest::newRow("too many words") << "stream 1 1k 64 9" << qint64(0) << qint64(0) << 0;
    QTest::newRow("zero bytes") << "stream 0 1k" << qint64(0) << qint64(0) << 0;
    QTest::newRow("negative") << "stream -5 1k" << qint64(0) << qint64(0) << 0;
    QTest::newRow("above 1024m") << "stream 1025m 1k" << qint64(0) << qint64(0) << 0;
    // The digits do not fit 64 bits. Such a number must be refused, as a wrapped value might land
    // inside the permitted range.
    QTest::newRow("overflowing number") << "stream 99999999999999999999m 1k" << qint64(0) << qint64(0) << 0;
    QTest::newRow("rate below 1k") << "stream 1k 1023" << qint64(0) << qint64(0) << 0;
    QTest::newRow("piece below 64") << "stream 1k 1k 63" << qint64(0) << qint64(0) << 0;
    QTest::newRow("piece above 64k") << "stream 1k 1k 65537" << qint64(0) << qint64(0) << 0;
    QTest::newRow("suffix alone") << "stream k 1k" << qint64(0) << qint64(0) << 0;
    QTest::newRow("other suffix") << "stream 1g 1k" << qint64(0) << qint64(0) << 0;
    QTest::newRow("fraction") << "stream 1.5m 1k" << qint64(0) << qint64(0) << 0;
}

void TestBoxCommands::streamRequest()
{
    QFETCH(QString, command);
    QFETCH(qint64, bytes);
    QFETCH(qint64, rate);
    QFETCH(int, pieceBytes);
    BoxCommands box = makeBox();
    const BoxCommands::Outcome outcome = box.run(command);
    // Zero bytes is no valid request, so the table can use it as the mark of a refusal. The rate
    // and piece columns are then fillers.
    if (bytes == 0) {
        QVERIFY(!outcome.stream);
        QCOMPARE(outcome.steps.size(), size_t(1));
        QVERIFY2(outcome.steps[0].text.startsWith(QLatin1String("usage: stream ")), qPrintable(outcome.steps[0].text));
        return;
    }
    // Must hold before the fields are read, because stream is empty for any command line that was
    // refused.
    QVERIFY(outcome.stream);
    QVERIFY(outcome.steps.empty()); // the stream is all of the output
    QCOMPARE(outcome.stream->bytes, bytes);
    QCOMPARE(outcome.stream->bytesPerSecond, rate);
    QCOMPARE(outcome.stream->pieceBytes, pieceBytes);
}

void TestBoxCommands::rebootAsksForRestart()
{
    BoxCommands box = makeBox();
    (void)box.run(QStringLiteral("cd /proc"));
    // The command reports the wish to restart and gives a parting text. The return to the starting
    // folder is checked after rebooted(), which the caller has to invoke; the cd before it makes
    // that return visible.
    const BoxCommands::Outcome outcome = box.run(QStringLiteral("reboot"));
    QVERIFY(outcome.reboot);
    QCOMPARE(outcome.steps.size(), size_t(1));
    QVERIFY(!outcome.steps[0].text.isEmpty());
    box.rebooted();
    QCOMPARE(box.cwd(), kExe);

    const BoxCommands::Outcome silence = box.run(QStringLiteral("silence 30"));
    QCOMPARE(silence.silenceSeconds, 30);
    QVERIFY(!silence.reboot);
    QCOMPARE(silence.steps.at(0).text, QStringLiteral("silent for 30 s"));
    // The permitted range is 1 to 3600 seconds. A missing, zero, too large or unreadable value
    // leaves silenceSeconds at 0, so nothing falls silent.
    for (const char* bad : {"silence", "silence 0", "silence 3601", "silence x"})
        QCOMPARE(box.run(QString::fromLatin1(bad)).silenceSeconds, 0);
}

void TestBoxCommands::largeOutput()
{
    BoxCommands box = makeBox();
    const QString dmesg = box.run(QStringLiteral("dmesg")).steps.at(0).text;
    // 3000 lines hold 2999 line breaks, since the last one is dropped from the answer. The song
    // list below has 2500 lines by the same count.
    QCOMPARE(dmesg.count(QLatin1Char('\n')), 2999);
    QVERIFY(dmesg.toUtf8().size() > 150000);
    // Without the multiline option ^ matches at the start of the text alone, so this looks at the
    // first line.
    QVERIFY(QRegularExpression(QStringLiteral("^\\[ +\\d+\\.\\d{6}\\] \\S")).match(dmesg).hasMatch());
    const QString songs = box.run(QStringLiteral("cat ") + kData + QStringLiteral("/songlist.txt")).steps.at(0).text;
    QCOMPARE(songs.count(QLatin1Char('\n')), 2499);
}

void TestBoxCommands::debugLogPage()
{
    BoxCommands box = makeBox();
    (void)box.run(QStringLiteral("echo hello"));
    const QString page = box.run(QStringLiteral("query vod/debuglog.html")).steps.at(0).text;
    const QString header = QStringLiteral("<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                          "charset=utf-8\" />\n<title>debuglog</title>\n</head>\n<body>\n");
    QCOMPARE(header.size(), 122);
    QVERIFY(page.startsWith(header));
    QVERIFY(page.endsWith(QLatin1String("<br>\n</body></html>")));
    // 14 is the length of "</body></html>". Cutting off the header and this tail leaves just the
    // log lines.
    const QStringList lines = page.mid(header.size(), page.size() - header.size() - 14).split(QLatin1Char('\n'),
        Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 5);
    const QRegularExpression line(QStringLiteral("^\\d{10}\t[^\t\n]*<br>$"));
    for (const QString& l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    // Raw text: the console escapes it when it renders the page.
    QVERIFY(page.contains(QStringLiteral("\tkaraoke service started: a & b <tag> \"quoted\"<br>\n")));
    QVERIFY(page.contains(QStringLiteral("remote debug: echo hello<br>\n")));

    DebugLog log(1000);
    // A line break or carriage return inside a message becomes a blank. Otherwise one entry would
    // spread over several page lines and break the form of time, tab, text checked above.
    log.addAt(2000, QStringLiteral("two\nlines\r"));
    QVERIFY(log.page().contains(QStringLiteral("\n2000\ttwo lines <br>\n</body></html>")));
}

QTEST_GUILESS_MAIN(TestBoxCommands)
#include "tst_box_commands.moc"
