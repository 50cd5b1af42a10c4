// rd-sandbox's set-up before anything listens: its own MAC table, the ports its options ask
// for, and the ready line that tells a test where it listens.
#include "sim/MacDeviceNumber.h"
#include "sim/SandboxOptions.h"
#include "sim/SandboxPorts.h"
#include "util/Endpoints.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The prefix table of the sandbox build profile, written out so that the cases below hold
// whatever RD_MAC_PREFIXES a build was configured with.
const QStringList kPrefixes{"02:4D:56", "02:4D:58:10", "02:4D:58:20", "02:4D:57", "02:4D:58",
    "02:4D:59", "02:4D:5A", "02:4D:5B", "02:4D:5C"};

// Joins the five ports into one string, so a single QCOMPARE covers them all and a failure prints
// the whole set in the order the rows use.
QString portsText(const SandboxPorts& p)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(p.login).arg(p.command).arg(p.relay).arg(p.agent).arg(p.web);
}

} // namespace

// Qt Test runs these slots in the order they are declared, and a slot ending in _data supplies the
// rows for the slot whose name it extends. Nothing here opens a port: the cases call the parsing
// functions directly and compare the resulting configuration, or the text of the refusal.
class TestSandboxConfig : public QObject
{
    Q_OBJECT
private slots:
    void macDeviceNumber_data();
    void macDeviceNumber();
    void boxTable_data();
    void boxTable();
    void ports_data();
    void ports();
    void readyLine();
    void answerHeader_data();
    void answerHeader();
    void boxProfile_data();
    void boxProfile();
};

// The expected number is a base chosen by the matching table row plus the low three octets read as
// one 24-bit value. For 02:4D:56:01:02:03 the low octets are 0x010203 = 66051, and row 1 has base
// 600000000, which gives 600066051. The position in kPrefixes selects the base, so reordering that
// list changes the numbers. Input that is not six colon-separated hexadecimal octets gives an
// empty string.
void TestSandboxConfig::macDeviceNumber_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("number");
    QTest::newRow("row 1") << "02:4D:56:01:02:03" << "600066051";
    QTest::newRow("row 1, lower case") << "02:4d:56:01:02:03" << "600066051";
    // This MAC also fits row 5, 02:4D:58. The fourth octet must decide for row 2 and still count
    // in the low part: 0x100001 = 1048577 on base 620000000. Had row 5 won, the result would be
    // 801048577.
    QTest::newRow("row 2 before its shorter row 5") << "02:4D:58:10:00:01" << "621048577";
    QTest::newRow("row 3 before its shorter row 5") << "02:4D:58:20:00:01" << "662097153";
    QTest::newRow("row 4") << "02:4D:57:00:00:01" << "700000001";
    QTest::newRow("row 5") << "02:4D:58:30:00:01" << "803145729";
    QTest::newRow("row 8") << "02:4D:5B:00:00:2A" << "860000042";
    // The largest low part, 0xFFFFFF = 16777215, on base 880000000 gives 896777215, so the number
    // keeps nine digits and stays below the 900000000 used when no row matches.
    QTest::newRow("row 9, largest octets") << "02:4D:5C:FF:FF:FF" << "896777215";
    // With no matching row the first three octets leave no trace in the number: only 0x334455 =
    // 3359829 is added to 900000000.
    QTest::newRow("no row: leading 9") << "00:11:22:33:44:55" << "903359829";
    QTest::newRow("low octets zero-padded") << "02:4D:56:00:00:07" << "600000007";
    QTest::newRow("five octets") << "02:4D:56:01:02" << "";
    QTest::newRow("dashes") << "02-4D-56-01-02-03" << "";
    QTest::newRow("not hexadecimal") << "02:4D:56:01:02:0G" << "";
}

void TestSandboxConfig::macDeviceNumber()
{
    QFETCH(QString, mac);
    QFETCH(QString, number);
    QCOMPARE(::macDeviceNumber(mac, kPrefixes), number);
}

void TestSandboxConfig::boxTable_data()
{
    QTest::addColumn<QByteArray>("boxes");
    QTest::addColumn<QString>("problem"); // empty: accepted
    QTest::newRow("MAC with its number") << QByteArray(R"([{"number": "600066051", "mac": "02:4d:56:01:02:03"}])") << "";
    QTest::newRow("MAC with another number")
        << QByteArray(R"([{"number": "600066052", "mac": "02:4D:56:01:02:03"}])")
        << "box 600066052: MAC 02:4D:56:01:02:03 belongs to device number 600066051";
    // A box without a number is reported as box 0, and its number is not filled in from the MAC,
    // although the table would give one.
    QTest::newRow("MAC without a number") << QByteArray(R"([{"mac": "02:4D:56:01:02:03"}])")
                                          << "box 0: MAC 02:4D:56:01:02:03 needs its device number written out";
    QTest::newRow("not a MAC") << QByteArray(R"([{"number": "600066051", "mac": "02:4D:56:01:02"}])")
                               << "box 600066051: \"02:4D:56:01:02\" is not a MAC address";
}

void TestSandboxConfig::boxTable()
{
    QFETCH(QByteArray, boxes);
    QFETCH(QString, problem);
    // The table has to be in place before finalise, because the device number quoted in the
    // expected problem, 600066051, follows from row 1 of this list.
    endpoints().macPrefixes = kPrefixes;
    SandboxConfig config = SandboxConfig::defaults();
    QString error;
    // Reading the JSON succeeds for all four rows, even the one with a malformed MAC. The match
    // between MAC and number is judged afterwards by finalise, which returns the problem as text,
    // or an empty string when it accepts the table.
    QVERIFY2(config.applyJson("{\"boxes\": " + boxes + '}', &error), qPrintable(error));
    QCOMPARE(config.finalise(), problem);
    if (problem.isEmpty())
        QCOMPARE(config.boxes.at(0).mac, QStringLiteral("02:4D:56:01:02:03")); // shown as the console writes it
}

void TestSandboxConfig::ports_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ports"); // login command relay agent web
    // scripts/run.sh and the console of the sandbox build rely on the fixed ports by default.
    QTest::newRow("default: the fixed ports") << QStringList{} << "18443 11443 19246 19247 12080";
    QTest::newRow("any ports") << QStringList{"--any-ports"} << "0 0 0 0 0";
    // A port option wins over --any-ports for its own port and leaves the other four at 0.
    QTest::newRow("any ports, one pinned") << QStringList{"--any-ports", "--relay-port", "20000"} << "0 0 20000 0 0";
    QTest::newRow("one moved") << QStringList{"--web-port", "0"} << "18443 11443 19246 19247 0";
}

void TestSandboxConfig::ports()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ports);
    SandboxOptions options;
    QString error;
    // The program name goes first because parse takes a whole command line, as
    // QCoreApplication::arguments() would give it.
    QVERIFY2(options.parse(QStringList{QStringLiteral("rd-sandbox")} + arguments, &error), qPrintable(error));
    QCOMPARE(portsText(options.config.ports), ports);
}

void TestSandboxConfig::readyLine()
{
    // Five different values, so that two ports swapped in writing or in reading would show up in
    // the comparison.
    const SandboxPorts distinct{41001, 41002, 41003, 41004, 41005};
    const QString line = distinct.readyLine();
    QCOMPARE(line, QStringLiteral("ready login=41001 command=41002 relay=41003 agent=41004 web=41005"));
    // The line break is added because a reader taking the line from the process's output gets it
    // with its end; fromReadyLine must tolerate it.
    const std::optional<SandboxPorts> read = SandboxPorts::fromReadyLine(line + QLatin1Char('\n'));
    QVERIFY(read);
    QCOMPARE(portsText(*read), portsText(distinct));

    // Three refusals: a line that lacks the web port, one that has all five pairs but does not
    // begin with "ready", and one whose login port is above 65535, the largest a port can be.
    QVERIFY(!SandboxPorts::fromReadyLine(QStringLiteral("ready login=1 command=2 relay=3 agent=4")));
    QVERIFY(!SandboxPorts::fromReadyLine(QStringLiteral("box 1 x agent=4 web=5 login=1 command=2 relay=3")));
    QVERIFY(!SandboxPorts::fromReadyLine(QStringLiteral("ready login=70000 command=2 relay=3 agent=4 web=5")));
}

void TestSandboxConfig::answerHeader_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("json"); // the configuration file's text; empty: none
    QTest::addColumn<QString>("header");  // hexadecimal; "echo": the request's; "error": refused
    QTest::newRow("neither: the request's header") << QStringList{} << QByteArray() << "echo";
    QTest::newRow("option, hexadecimal") << QStringList{"--answer-header", "0xC0FFEE"} << QByteArray() << "00c0ffee";
    QTest::newRow("option, decimal, largest") << QStringList{"--answer-header", "4294967295"} << QByteArray() << "ffffffff";
    // Zero is a header in its own right and must not be taken for "not set", which is why the
    // result is an optional and this row expects eight zeros instead of "echo".
    QTest::newRow("option, zero") << QStringList{"--answer-header", "0"} << QByteArray() << "00000000";
    QTest::newRow("option, negative") << QStringList{"--answer-header", "-1"} << QByteArray() << "error";
    // 0x100000000 is one more than the largest 32-bit value in the row for 4294967295. It must be
    // refused, not cut down to 0.
    QTest::newRow("option, 33 bits") << QStringList{"--answer-header", "0x100000000"} << QByteArray() << "error";
    QTest::newRow("option, words") << QStringList{"--answer-header", "fixed"} << QByteArray() << "error";
    QTest::newRow("config, text") << QStringList{} << QByteArray(R"({"answerHeader": "0x5A3C0001"})") << "5a3c0001";
    QTest::newRow("config, number") << QStringList{} << QByteArray(R"({"answerHeader": 7})") << "00000007";
    QTest::newRow("config, not a number") << QStringList{} << QByteArray(R"({"answerHeader": true})") << "error";
    QTest::newRow("config, fraction") << QStringList{} << QByteArray(R"({"answerHeader": 1.5})") << "error";
    QTest::newRow("option over config") << QStringList{"--answer-header", "0x2"} << QByteArray(R"({"answerHeader": 1})")
                                        << "00000002";
}

void TestSandboxConfig::answerHeader()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, json);
    QFETCH(QString, header);
    QTemporaryDir dir;
    if (!json.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("sandbox.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
        // The file object goes out of scope at the end of this block, which closes it and flushes
        // the text to disk before parse reads it. The --config option lands after the row's own
        // arguments, so in "option over config" the option wins although the file is named later
        // on the command line.
        arguments << QStringLiteral("--config") << file.fileName();
    }
    SandboxOptions options;
    QString error;
    const bool parsed = options.parse(QStringList{QStringLiteral("rd-sandbox")} + arguments, &error);
    if (header == QLatin1String("error")) {
        QVERIFY(!parsed);
        // The lower-case word is common to "--answer-header" and "answerHeader", so one check fits
        // refusals from either source.
        QVERIFY2(error.contains(QLatin1String("answer")), qPrintable(error));
        return;
    }
    QVERIFY2(parsed, qPrintable(error));
    // Eight digits with leading zeros make the text show all 32 bits: 7 becomes "00000007". An
    // unset optional is written as "echo", which no number can produce.
    QCOMPARE(options.config.answerHeader ? QString::number(*options.config.answerHeader, 16).rightJustified(8, QLatin1Char('0'))
                                         : QStringLiteral("echo"),
             header);
}

void TestSandboxConfig::boxProfile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("box");     // one box of the configuration file; empty: the defaults
    QTest::addColumn<QString>("profile");    // of every box, as profileText writes it; or the error's text
    const QString defaults = QStringLiteral("missing= ro= disk=268435456 reorder=0 duplicate=0");
    QTest::newRow("defaults") << QStringList{} << QByteArray() << defaults;
    // Folders come back in cleaned form: "/system/" loses its trailing slash and "/vendor/../odm"
    // becomes "/odm". The upper end of the percentage, 100, is accepted.
    QTest::newRow("config keys") << QStringList{}
                                 << QByteArray(R"({"number": "7", "missingTools": ["base64", "md5sum"],
                                                   "readOnlyDirs": ["/system/", "/vendor/../odm"], "diskBytes": 1000,
                                                   "reorderPercent": 5, "duplicatePercent": 100})")
                                 << "missing=base64,md5sum ro=/system,/odm disk=1000 reorder=5 duplicate=100";
    // No configuration file is given, so the options act on the default boxes. The k suffix counts
    // in 1024s: 64k is 65536.
    QTest::newRow("options for every box")
        << QStringList{"--missing-tools", "base64,od", "--read-only-dirs", "/system,/proc", "--disk-bytes", "64k",
               "--reorder-percent", "10", "--duplicate-percent", "20"}
        << QByteArray() << "missing=base64,od ro=/system,/proc disk=65536 reorder=10 duplicate=20";
    // An option replaces the file's value and is not merged with it: "dd" is gone and only "wc" is
    // left. A disk size of 0 given as an option still overrides the 5, so 0 does not mean "not
    // given".
    QTest::newRow("options over the config")
        << QStringList{"--disk-bytes", "0", "--missing-tools", "wc"}
        << QByteArray(R"({"number": "7", "missingTools": ["dd"], "diskBytes": 5})") << "missing=wc ro= disk=0 reorder=0 duplicate=0";
    QTest::newRow("relative folder") << QStringList{} << QByteArray(R"({"number": "7", "readOnlyDirs": ["system"]})")
                                     << "error: box 7: \"system\" in readOnlyDirs is not an absolute path in the box";
    QTest::newRow("folder above the root") << QStringList{} << QByteArray(R"({"number": "7", "readOnlyDirs": ["/.."]})")
                                           << "error: box 7: \"/..\" in readOnlyDirs is not an absolute path in the box";
    // The option names a parent of the scratch folder, not the folder itself, so the check has to
    // look at whether the scratch folder lies inside a read-only one.
    QTest::newRow("the scratch folder stays writable")
        << QStringList{"--read-only-dirs", "/data/local"} << QByteArray()
        << "error: box 300000001: readOnlyDirs must leave /data/local/tmp writable";
    QTest::newRow("not a list") << QStringList{} << QByteArray(R"({"number": "7", "missingTools": "base64"})")
                                << "error: boxes[0]: \"missingTools\" must be a list of strings";
    QTest::newRow("not a name") << QStringList{} << QByteArray(R"({"number": "7", "missingTools": ["/bin/ls"]})")
                                << "error: box 7: \"/bin/ls\" in missingTools is not a command name";
    // 2147483648 is 2^31, twice the limit of 1073741824 (1024 MiB) and one more than a signed
    // 32-bit integer holds. Refusals of a value's type or range name the box by its index,
    // boxes[0]; those about a list's entries name it by number, box 7.
    QTest::newRow("disk too large") << QStringList{} << QByteArray(R"({"number": "7", "diskBytes": 2147483648})")
                                    << "error: boxes[0]: \"diskBytes\" must be a whole number of bytes from 0 to 1073741824";
    QTest::newRow("disk option") << QStringList{"--disk-bytes", "2g"} << QByteArray()
                                 << "error: --disk-bytes takes a number of bytes up to 1024m (k and m suffixes)";
    QTest::newRow("percent out of range") << QStringList{"--duplicate-percent", "101"} << QByteArray()
                                          << "error: --duplicate-percent takes a whole number from 0 to 100";
}

// A box's profile and network faults in one line, to compare with a row.
static QString profileText(const BoxConfig& box)
{
    // The two joined lists go in through one arg call, which fills %1 and %2 in a single pass, so
    // a percent sign inside a name could not be taken for a later placeholder.
    return QStringLiteral("missing=%1 ro=%2 disk=%3 reorder=%4 duplicate=%5")
        .arg(box.profile.missingTools.join(QLatin1Char(',')), box.profile.readOnlyDirs.join(QLatin1Char(',')))
        .arg(box.profile.diskBytes)
        .arg(box.behaviour.reorderPercent)
        .arg(box.behaviour.duplicatePercent);
}

void TestSandboxConfig::boxProfile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, box);
    QFETCH(QString, profile);
    QTemporaryDir dir;
    if (!box.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("sandbox.json")));
        const QByteArray json = "{\"boxes\": [" + box + "]}";
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
        arguments << QStringLiteral("--config") << file.fileName();
    }
    SandboxOptions options;
    QString error;
    if (!options.parse(QStringList{QStringLiteral("rd-sandbox")} + arguments, &error)) {
        // The part up to the last ".json: " is cut off, since the temporary folder's path differs
        // from run to run. An error without that mark, such as one about an option, is kept whole.
        // If a row that should be accepted is refused, this comparison fails and prints the
        // reason.
        QCOMPARE(QStringLiteral("error: ") + error.section(QStringLiteral(".json: "), -1), profile);
        return;
    }
    // Catches a row that expects an error but was accepted, before its text is compared with the
    // boxes.
    QVERIFY2(!profile.startsWith(QLatin1String("error")), qPrintable(profile));
    for (const BoxConfig& each : options.config.boxes)
        QCOMPARE(profileText(each), profile);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSandboxConfig)
#include "tst_sandbox_config.moc"
