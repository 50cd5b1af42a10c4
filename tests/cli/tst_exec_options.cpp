// rd-exec's command line, targets file, log file names and fleet status: the checks that run
// before anything is sent, and the names that must never leave the --out folder.
#include "cli/ExecOptions.h"
#include "cli/ExitCodes.h"
#include "cli/TargetList.h"
#include "util/Endpoints.h"

#include <QTemporaryDir>
#include <QtTest>

// Turns rows of text into argument lists, target lists and box names, passes them to the parser
// and the naming helpers inside the test process, and compares the results. A test with a "_data"
// twin runs once for each row of that table. Refusal rows carry a fragment of the expected
// message, so a line refused for the wrong cause fails too. initTestCase() must have made its
// files before the transfer tests run, because those rows name real local paths through
// withFiles(). The naming tests pass one set of used names from call to call, since a name's
// result depends on the names given before it.
class TestExecOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void takesAFleetLine();
    void helpWinsOverAFullLine_data();
    void helpWinsOverAFullLine();
    void settleTimeAndItsOldName_data();
    void settleTimeAndItsOldName();
    void targetsFromStandardInput();
    void portsSpecChangesPortsOnly();
    void targetsFile_data();
    void targetsFile();
    void logFileNamesStayInTheFolder_data();
    void logFileNamesStayInTheFolder();
    void fleetStatus_data();
    void fleetStatus();
    void transferLinesRefused_data();
    void transferLinesRefused();
    void filesGoWhereTheLineSays_data();
    void filesGoWhereTheLineSays();
    void boxFoldersArePortable_data();
    void boxFoldersArePortable();

private:
    // "@dir" in a line: a folder of the test holding a.bin, c.txt, sub/a.bin; "@file": a.bin.
    [[nodiscard]] QString withFiles(QString text) const;

    // Deleted with its contents when the test object goes. Paths in it differ from run to run,
    // hence the placeholders in the tables.
    QTemporaryDir work;
};

namespace {
// Puts the program name first, as in a full argument vector. Empty pieces are dropped, so a
// doubled bar in a joined line does no harm. Spaces inside a piece stay: "| ls -l |" is one
// argument with its blanks.
QStringList line(const QString& text)
{
    return QStringList{QStringLiteral("rd-exec")} + text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Like line(), but "||" gives an empty argument.
QStringList lineKeepingEmpty(const QString& text)
{
    // A bar at the end counts here: "--| |" ends in two arguments after "--", a blank and an empty
    // one.
    return QStringList{QStringLiteral("rd-exec")} + text.split(QLatin1Char('|'));
}
} // namespace

// Qt Test runs this once before the first test, and a failure here keeps the others from running.
// The name a.bin exists twice, at the top and in sub, so that two pushes can collide on the box.
void TestExecOptions::initTestCase()
{
    QVERIFY(work.isValid());
    // Opening a file does not create its folder, so sub must exist before the loop reaches
    // "sub/a.bin".
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("sub")));
    for (const char* name : {"a.bin", "c.txt", "sub/a.bin"}) {
        QFile file(work.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content does not matter to these tests, only that a regular file is there. It is
        // closed when the QFile leaves scope.
        file.write("x");
    }
}

// Works on its own copy of the text. "@file" and "@dir/a.bin" give the same path, which lets a row
// push "@file" and expect "@dir/a.bin".
QString TestExecOptions::withFiles(QString text) const
{
    return text.replace(QLatin1String("@file"), work.filePath(QStringLiteral("a.bin"))).replace(QLatin1String("@dir"), work.path());
}

// Rows are complete apart from the fault they show, so the fragment in the second column can only
// come from that fault. A new row should keep to this, or an earlier check may refuse it first.
void TestExecOptions::refusesBadCommandLines_data()
{
    QTest::addColumn<QString>("arguments"); // '|' separates arguments
    QTest::addColumn<QString>("reason");
    QTest::newRow("no user") << "--target|1|--|ls" << "--user";
    QTest::newRow("no target") << "--user|u|--|ls" << "--target";
    // "--out" is given so that the fleet's missing folder cannot be the cause.
    QTest::newRow("both target kinds") << "--user|u|--target|1|--targets|f|--out|d|--|ls" << "either";
    QTest::newRow("fleet without --out") << "--user|u|--targets|f|--|ls" << "--out";
    QTest::newRow("json for one box") << "--user|u|--target|1|--json|--|ls" << "--json";
    // The value is a marker that refusesBadCommandLines() looks for in the message.
    QTest::newRow("password in argv") << "--user|u|--target|1|--password|s3cret|--|ls" << "process list";
    QTest::newRow("two password sources") << "--user|u|--target|1|--password-file|f|--password-stdin|--|ls" << "not both";
    QTest::newRow("no command") << "--user|u|--target|1" << "no command";
    // One argument is a blank and one is empty; neither counts as a command.
    QTest::newRow("blank commands only") << "--user|u|--target|1|--| |" << "no command";
    QTest::newRow("exit") << "--user|u|--target|1|--|ls|exit" << "never sent";
    // The blanks around the word show that commands are trimmed before they are compared.
    QTest::newRow("quit") << "--user|u|--target|1|--| quit " << "never sent";
    // Only the position is wrong: takesAFleetLine() has the same command last and passes.
    QTest::newRow("reboot not last") << "--user|u|--target|1|--|reboot|ls" << "last command";
    QTest::newRow("quiet not a number") << "--user|u|--target|1|--quiet|soon|--|ls" << "--quiet";
    QTest::newRow("quiet negative") << "--user|u|--target|1|--quiet|-5|--|ls" << "--quiet";
    QTest::newRow("settle not a number") << "--user|u|--target|1|--settle|soon|--|ls" << "--settle";
    // One millisecond over an hour (3600 x 1000 = 3600000).
    QTest::newRow("settle too long") << "--user|u|--target|1|--settle|3600001|--|ls" << "--settle";
    QTest::newRow("targets empty") << "--user|u|--targets||--out|d|--|ls" << "--targets";
    // Standard input cannot carry both the list and the password.
    QTest::newRow("targets and password on stdin") << "--user|u|--targets|-|--out|d|--password-stdin|--|ls" << "standard input";
    // Ports are 16 bits wide, so 65535 is the largest.
    QTest::newRow("console port too large") << "--user|u|--target|1|--console-port|70000|--|ls" << "--console-port";
    QTest::newRow("ports unknown name") << "--user|u|--target|1|--ports|cloud=5|--|ls" << "unknown name";
    QTest::newRow("ports not a number") << "--user|u|--target|1|--ports|relay=x|--|ls" << "name=port";
    // The message has to repeat the misspelled word, so that the user can find it in a long line.
    QTest::newRow("unknown option") << "--user|u|--target|1|--verbsoe|--|ls" << "verbsoe";
}

// Splits with lineKeepingEmpty(), because some rows are about an empty value. With line() the
// value after "--targets" would vanish and "--out" would stand in its place.
void TestExecOptions::refusesBadCommandLines()
{
    QFETCH(QString, arguments);
    QFETCH(QString, reason);
    ExecOptions options;
    QString error;
    QVERIFY(!options.parse(lineKeepingEmpty(arguments), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Checked on each row, though the marker stands only in the one that passes a password as an
    // argument.
    QVERIFY2(!error.contains(QLatin1String("s3cret")), "the refusal repeats the password");
}

void TestExecOptions::takesAFleetLine()
{
    ExecOptions options;
    QString error;
    QVERIFY2(options.parse(line(QStringLiteral("--user|demo|--targets|shop.txt|--out|logs|--json|--echo|--quiet|0|"
                                               "--console-port|0|--password-stdin|--| ls -l |df|reboot")),
                           &error),
             qPrintable(error));
    QVERIFY(options.isFleet());
    // The outer blanks of " ls -l " are gone and the inner one is kept: one command with its
    // argument, not two commands.
    QCOMPARE(options.commands, (QStringList{"ls -l", "df", "reboot"}));
    // Set through the old name "--quiet". As the default is 1500, a 0 here proves the value was
    // read.
    QCOMPARE(options.settleMs, 0);
    // The port is optional, and 0 is a value of its own. Left unset, value_or(1) would give 1 and
    // the comparison would fail.
    QCOMPARE(options.consolePort.value_or(1), quint16(0));
    QVERIFY(options.passwordSource == ExecOptions::PasswordSource::Stdin);
    QVERIFY(options.json && options.echo && !options.raw);
}

void TestExecOptions::helpWinsOverAFullLine_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("oldNamesShown");
    QTest::newRow("--help alone") << "--help" << false;
    QTest::newRow("-h on a full line") << "--user|u|--target|1|-h|--|ls" << false;
    QTest::newRow("--help-all alone") << "--help-all" << true;
    QTest::newRow("--help-all on a full line") << "--user|u|--target|1|--help-all|--|ls" << true;
    // No user, no command and a settle time that is not a number: help has to be decided before
    // any of these is checked.
    QTest::newRow("--help-all on a bad line") << "--target|1|--quiet|soon|--help-all" << true;
}

// A request for help is a successful parse with its own mode, not an error, so a caller must look
// at the mode before it uses the other fields.
void TestExecOptions::helpWinsOverAFullLine()
{
    QFETCH(QString, arguments);
    QFETCH(bool, oldNamesShown);
    ExecOptions options;
    QString error;
    QVERIFY2(options.parse(line(arguments), &error), qPrintable(error));
    QVERIFY(options.mode == ExecOptions::Mode::Help);
    // Some rows do give "ls"; it must not be left behind as something to run.
    QVERIFY(options.commands.isEmpty());
    // 130 is the status of an interrupted run (see fleetStatus_data). The blanks around it keep
    // the digits from matching inside other text.
    for (const char* option : {"--settle <ms>", "--targets <file>", "--help-all", "  130  "})
        QVERIFY2(options.helpText.contains(QLatin1String(option)), qPrintable(options.helpText));
    // Compared in both directions: the old name must be absent from the short help and present in
    // the full one.
    QCOMPARE(options.helpText.contains(QLatin1String("--quiet <ms>")), oldNamesShown);
    // Test hooks and the refused option stay out of every help.
    QVERIFY(!options.helpText.contains(QLatin1String("--test-speed-up")));
    // The " <" matters: without it the permitted "--password-file" and "--password-stdin" would
    // match as well.
    QVERIFY(!options.helpText.contains(QLatin1String("--password <")));
}

void TestExecOptions::settleTimeAndItsOldName_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("settleMs");
    QTest::newRow("default") << "" << 1500;
    QTest::newRow("--settle") << "--settle|300" << 300;
    QTest::newRow("--quiet, the old name") << "--quiet|250" << 250;
    // A given 0 counts as a value. Code that took 0 for "not set" would fall back to 250 and fail
    // here.
    QTest::newRow("--settle wins over --quiet") << "--quiet|250|--settle|0" << 0;
}

void TestExecOptions::settleTimeAndItsOldName()
{
    QFETCH(QString, arguments);
    QFETCH(int, settleMs);
    ExecOptions options;
    QString error;
    // The row's arguments go in between two bars. Where a row adds none, "1||--" is left, and
    // line() drops the empty piece.
    QVERIFY2(options.parse(line(QStringLiteral("--user|u|--target|1|") + arguments + QStringLiteral("|--|ls")), &error),
             qPrintable(error));
    QCOMPARE(options.settleMs, settleMs);
}

// The permitted counterpart of the refused line with both on standard input: here the password
// comes from a file. The test never makes "pw" or reads a list, so parsing only records where both
// are to come from.
void TestExecOptions::targetsFromStandardInput()
{
    ExecOptions options;
    QString error;
    QVERIFY2(options.parse(line(QStringLiteral("--user|u|--targets|-|--out|d|--password-file|pw|--|ls")), &error),
             qPrintable(error));
    QVERIFY(options.isFleet() && options.targetsFromStdin());
    QVERIFY(options.passwordSource == ExecOptions::PasswordSource::File);
}

// The console keeps its port inside the host string, the others in fields of their own, so both
// forms of replacement are covered.
void TestExecOptions::portsSpecChangesPortsOnly()
{
    Endpoints e = defaultEndpoints();
    e.consoleHost = QStringLiteral("console.example:443");
    // Kept from before the call, to show that the cloud's host name survives it.
    const QString host = e.cloudServerHost;
    QString error;
    // rd-sandbox's ready line as it stands, including its 0 for a listener it lacks.
    QVERIFY2(applyPortsSpec(QStringLiteral("ready login=18443 command=11443 relay=19246 agent=0 web=12080"), e, &error),
             qPrintable(error));
    QCOMPARE(e.consoleHost, QStringLiteral("console.example:18443"));
    QCOMPARE(e.cloudServerHost, host);
    QCOMPARE(e.cloudCommandPort, quint16(11443));
    // The 0 is stored as it comes; it neither fails the line nor leaves the default port in place.
    QCOMPARE(e.boxDebugPort, quint16(0));
    // Commas separate as well as blanks do. The spec is applied to the already changed value, so
    // the console's port goes from 18443 to 2 and the host still stays.
    QVERIFY(applyPortsSpec(QStringLiteral("relay=1,login=2"), e, &error));
    QCOMPARE(e.relayPort, quint16(1));
    QCOMPARE(e.consoleHost, QStringLiteral("console.example:2"));
}

void TestExecOptions::targetsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("error");
    // Covers a comment after a target, a carriage return before the line feed, a line holding only
    // a tab, and a last line without a line feed.
    QTest::newRow("comments and blanks") << QByteArray("# shop 17\n\n300000002\n  127.0.0.1  # back room\r\n\t\n02:4D:56:01:02:03")
                                         << QStringList{"300000002", "127.0.0.1", "02:4D:56:01:02:03"} << QString();
    // Lines count from 1, comments and blanks included. The good first line is not kept either: a
    // refused list yields no targets at all.
    QTest::newRow("two words on a line") << QByteArray("300000002\n300000003 300000004\n") << QStringList()
                                         << QStringLiteral("line 2");
    QTest::newRow("only comments") << QByteArray("# nothing yet\n\n") << QStringList() << QStringLiteral("no target");
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringLiteral("no target");
}

void TestExecOptions::targetsFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, targets);
    QFETCH(QString, error);
    TargetList list;
    QString reason;
    // A row without an error text expects success, so one column serves for both results.
    QCOMPARE(list.parse(text, &reason), error.isEmpty());
    QCOMPARE(list.targets, targets);
    QVERIFY2(reason.contains(error), qPrintable(reason));
}

void TestExecOptions::logFileNamesStayInTheFolder_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("the three kinds") << QStringList{"300000002", "127.0.0.1", "02:4D:56:01:02:03"}
                                     << QStringList{"300000002.log", "127.0.0.1.log", "02-4D-56-01-02-03.log"};
    // The leading dot and each slash become "_", later dots stay: "../../etc/passwd" gives
    // "_._.._etc_passwd". For ".." that is "_." plus ".log", hence "_..log".
    QTest::newRow("climbing out") << QStringList{"../../etc/passwd", "..", ".", "/abs"}
                                  << QStringList{"_._.._etc_passwd.log", "_..log", "_.log", "_abs.log"};
    QTest::newRow("back slashes and controls") << QStringList{"..\\x", QStringLiteral("a\tb")}
                                               << QStringList{"_._x.log", "a_b.log"};
    // The number goes before the extension and starts at 2, so the first log keeps the plain name.
    QTest::newRow("the same box twice") << QStringList{"300000002", "300000002", "300000002"}
                                        << QStringList{"300000002.log", "300000002-2.log", "300000002-3.log"};
}

void TestExecOptions::logFileNamesStayInTheFolder()
{
    QFETCH(QStringList, targets);
    QFETCH(QStringList, names);
    // Must live as long as the row: logFileName() finds repeats through it, and a fresh set for
    // each target would give the same name three times.
    QSet<QString> used;
    QStringList got;
    for (const QString& target : targets) {
        const QString name = logFileName(target, used);
        // States the rule apart from the table, so a row whose expected name were itself wrong
        // would still fail.
        QVERIFY(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.startsWith(QLatin1Char('.')));
        got << name;
    }
    QCOMPARE(got, names);
}

void TestExecOptions::fleetStatus_data()
{
    QTest::addColumn<QVector<int>>("boxes");
    QTest::addColumn<int>("stoppedBy"); // 0: not stopped
    QTest::addColumn<int>("status");
    QTest::newRow("all ok") << QVector<int>{0, 0, 0} << 0 << 0;
    QTest::newRow("one silent") << QVector<int>{0, 6, 0} << 0 << 6;
    QTest::newRow("two silent") << QVector<int>{6, 0, 6} << 0 << 6;
    // Failures of one kind keep their own status, as two 6s give 6 above; different kinds, here 6
    // and 5, give 8.
    QTest::newRow("silent and refused") << QVector<int>{6, 5, 0} << 0 << 8;
    QTest::newRow("interrupted wins") << QVector<int>{0, 6, 130} << 130 << 130;
    QTest::newRow("SIGTERM: 128 + 15") << QVector<int>{0, 6, 143} << 143 << 143;
    QTest::newRow("SIGHUP: 128 + 1") << QVector<int>{0, 129} << 129 << 129;
    QTest::newRow("a file not copied") << QVector<int>{0, 10, 10} << 0 << 10;
    QTest::newRow("a file not copied, a box silent") << QVector<int>{10, 6} << 0 << 8;
    // No box carries the signal's status here, so the result can come only from the second
    // argument.
    QTest::newRow("stopped between boxes") << QVector<int>{0, 0} << 143 << 143;
    QTest::newRow("no box ran") << QVector<int>{} << 0 << 0;
}

void TestExecOptions::fleetStatus()
{
    QFETCH(QVector<int>, boxes);
    QFETCH(int, stoppedBy);
    QFETCH(int, status);
    QVector<ExitCode> codes;
    // The table holds plain numbers, as a shell would see them; the cast makes them the type
    // fleetExitCode() takes.
    for (int code : boxes)
        codes << static_cast<ExitCode>(code);
    QCOMPARE(toInt(fleetExitCode(codes, static_cast<ExitCode>(stoppedBy))), status);
}

// Local files are looked at while the line is parsed, so a missing file, a folder or a clash is
// refused there. Paths on the box are judged by their spelling alone.
void TestExecOptions::transferLinesRefused_data()
{
    QTest::addColumn<QString>("arguments"); // after "--user|u|"; '|' separates arguments
    QTest::addColumn<QString>("reason");
    QTest::newRow("pull and push in one run") << "--target|1|--pull|/data/x|--push|@file|--to|d" << "not both";
    QTest::newRow("pull without --to") << "--target|1|--pull|/data/x" << "--pull needs --to";
    QTest::newRow("push without --to") << "--target|1|--push|@file|--|ls" << "--push needs --to";
    QTest::newRow("--to without a file") << "--target|1|--to|d|--|ls" << "--to goes with";
    QTest::newRow("--to empty") << "--target|1|--pull|/data/x|--to|" << "--to is empty";
    QTest::newRow("--push empty") << "--target|1|--push||--to|/data/x" << "--push is empty";
    QTest::newRow("pull of a relative path") << "--target|1|--pull|data/x|--to|d" << "data/x";
    QTest::newRow("pull of an empty path") << "--target|1|--pull||--to|d" << "--pull";
    QTest::newRow("push to a relative path") << "--target|1|--push|@file|--to|tmp/x" << "tmp/x";
    QTest::newRow("pull of a folder") << "--target|1|--pull|/data/local/tmp/|--to|d" << "/data/local/tmp/ names a folder";
    QTest::newRow("pull of ..") << "--target|1|--pull|/data/local/..|--to|d" << "/data/local/.. names a folder";
    // A back slash is a name's own on the box, a separator on Windows: the user names the copy.
    QTest::newRow("name no local file can take") << "--target|1|--pull|/data/a\\b|--pull|/c|--to|d" << "/data/a\\b";
    // The two names differ only in case and would be one file on a file system that ignores case.
    // The message names both paths, in the order given.
    QTest::newRow("two pulls onto one file") << "--target|1|--pull|/a/x.log|--pull|/b/X.LOG|--to|d" << "/a/x.log and --pull /b/X.LOG";
    QTest::newRow("several pulls into a file") << "--target|1|--pull|/a/x|--pull|/b/y|--to|@file" << "several files need a folder";
    // One pull is enough for the refusal: each box brings its own copy, and a single file cannot
    // hold them all.
    QTest::newRow("a fleet's pull into a file") << "--targets|f|--out|o|--pull|/a/x|--to|@file" << "one folder a box";
    QTest::newRow("push of a missing file") << "--target|1|--push|@dir/missing.bin|--to|/data/local/tmp/" << "no such file";
    QTest::newRow("push of a folder") << "--target|1|--push|@dir|--to|/data/local/tmp/" << "is a folder";
    // Both local files are called a.bin. With two pushes "--to" is a folder even without a final
    // slash, so both would land on the path in the message.
    QTest::newRow("two pushes onto one file") << "--target|1|--push|@dir/a.bin|--push|@dir/sub/a.bin|--to|/data/local/tmp"
                                              << "/data/local/tmp/a.bin";
}

void TestExecOptions::transferLinesRefused()
{
    QFETCH(QString, arguments);
    QFETCH(QString, reason);
    ExecOptions options;
    QString error;
    QVERIFY(!options.parse(lineKeepingEmpty(QStringLiteral("--user|u|") + withFiles(arguments)), &error));
    QVERIFY2(error.contains(withFiles(reason)), qPrintable(error));
}

// How "--to" is read depends on what exists, on a final slash and on the number of files. A single
// pull to "@dir/copy.bin" names the file, as nothing is there yet; to "@dir" it goes inside under
// its own name.
void TestExecOptions::filesGoWhereTheLineSays_data()
{
    QTest::addColumn<QString>("arguments"); // after "--user|u|"
    QTest::addColumn<QString>("boxFolder"); // a fleet box's folder under --to
    QTest::addColumn<QStringList>("jobs");  // "remote <- local" for a pull, "local -> remote" for a push
    QTest::newRow("pull, --to names the file") << "--target|1|--pull|/data/x.bin|--to|@dir/copy.bin" << ""
                                               << QStringList{"/data/x.bin <- @dir/copy.bin"};
    QTest::newRow("pull into an existing folder") << "--target|1|--pull|/data/x.bin|--to|@dir" << ""
                                                  << QStringList{"/data/x.bin <- @dir/x.bin"};
    QTest::newRow("pull into a folder to be made") << "--target|1|--pull|/data/x.bin|--to|@dir/new/" << ""
                                                   << QStringList{"/data/x.bin <- @dir/new/x.bin"};
    // "fresh" neither exists nor ends in a slash; that there are two files is what makes it a
    // folder.
    QTest::newRow("several pulls: --to is a folder") << "--target|1|--pull|/a/x|--pull|/b/y|--to|@dir/fresh|--|ls" << ""
                                                     << QStringList{"/a/x <- @dir/fresh/x", "/b/y <- @dir/fresh/y"};
    // The box's folder comes between "--to" and the file name, so copies of the same file from
    // different boxes do not overwrite each other.
    QTest::newRow("a fleet: a folder a box") << "--targets|f|--out|o|--pull|/data/x|--to|@dir/fleet" << "02-4D-56-01-02-03"
                                             << QStringList{"/data/x <- @dir/fleet/02-4D-56-01-02-03/x"};
    QTest::newRow("push, --to names the file") << "--target|1|--push|@file|--to|/data/local/tmp/b.bin" << ""
                                               << QStringList{"@dir/a.bin -> /data/local/tmp/b.bin"};
    // The engine adds the name to a folder (and finds out when one is named without "/").
    QTest::newRow("push into a folder") << "--target|1|--push|@file|--to|/data/local/tmp/" << ""
                                        << QStringList{"@dir/a.bin -> /data/local/tmp/"};
    // The doubled slash is reduced to one before the name is added. The box folder "x" leaves no
    // trace, since it concerns pulls only.
    QTest::newRow("several pushes keep their names") << "--targets|f|--out|o|--push|@dir/a.bin|--push|@dir/c.txt|--to|/data/local/tmp//"
                                                     << "x" << QStringList{"@dir/a.bin -> /data/local/tmp/a.bin", "@dir/c.txt -> /data/local/tmp/c.txt"};
    // The root already ends in a slash; adding another would give "//a.bin".
    QTest::newRow("several pushes to the root") << "--target|1|--push|@dir/a.bin|--push|@dir/c.txt|--to|/" << ""
                                                << QStringList{"@dir/a.bin -> /a.bin", "@dir/c.txt -> /c.txt"};
}

void TestExecOptions::filesGoWhereTheLineSays()
{
    QFETCH(QString, arguments);
    QFETCH(QString, boxFolder);
    QFETCH(QStringList, jobs);
    ExecOptions options;
    QString error;
    QVERIFY2(options.parse(line(QStringLiteral("--user|u|") + withFiles(arguments)), &error), qPrintable(error));
    QStringList got;
    for (const TransferJob& job : options.transfers.jobsFor(boxFolder)) {
        // A pull's local path is cleaned first, so that a doubled separator does not count as a
        // difference. A push's box path is compared as it stands, because its final slash has a
        // meaning.
        got << (job.direction == FileTransfer::Direction::Pull ? QStringLiteral("%1 <- %2").arg(job.remote, QDir::cleanPath(job.local))
                                                                : QStringLiteral("%1 -> %2").arg(job.local, job.remote));
    }
    // QFETCH gives a copy of the row's list, so the placeholders can be replaced in place.
    for (QString& job : jobs)
        job = withFiles(job);
    QCOMPARE(got, jobs);
    // Files alone are a whole run; the commands, when given, come after them.
    QCOMPARE(options.commands.isEmpty(), !arguments.endsWith(QLatin1String("|--|ls")));
}

void TestExecOptions::boxFoldersArePortable_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("folders");
    // ":" is refused in Windows file names.
    QTest::newRow("the three kinds") << QStringList{"300000002", "127.0.0.1", "02:4D:56:01:02:03"}
                                     << QStringList{"300000002", "127.0.0.1", "02-4D-56-01-02-03"};
    // Names that differ only in case count as taken, or both boxes would share a folder on
    // Windows. The second keeps its own spelling and gets "-2".
    QTest::newRow("one box spelled twice") << QStringList{"02:4d:56:01:02:03", "02:4D:56:01:02:03", "300000002", "300000002"}
                                           << QStringList{"02-4d-56-01-02-03", "02-4D-56-01-02-03-2", "300000002", "300000002-2"};
    // ".." gives "__" here, but "_." in a log's name: a folder has no extension after it, and a
    // final dot is replaced too.
    QTest::newRow("climbing out") << QStringList{"../x", "..", "a/b", "c\\d"} << QStringList{"_._x", "__", "a_b", "c_d"};
    // Windows reserves device names such as CON and NUL in any case and also with an extension, so
    // they get a "_" in front instead of a changed letter.
    QTest::newRow("Windows's own names") << QStringList{"con", "NUL.txt", "com1", "x?y*", "trailing."}
                                         << QStringList{"_con", "_NUL.txt", "_com1", "x_y_", "trailing_"};
}

void TestExecOptions::boxFoldersArePortable()
{
    QFETCH(QStringList, targets);
    QFETCH(QStringList, folders);
    // Carries the names already given from one target to the next; without it no row could get its
    // "-2".
    QSet<QString> used;
    QStringList got;
    for (const QString& target : targets)
        got << transferFolderName(target, used);
    QCOMPARE(got, folders);
}

QTEST_GUILESS_MAIN(TestExecOptions)
#include "tst_exec_options.moc"
