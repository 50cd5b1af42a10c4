// The command lines the console's file transfer sends, run on a simulated box byte for byte:
// probing the tools, pulling and pushing binary content in chunks, on boxes that lack tools,
// have read-only folders or run out of space, with file names that hold every character a
// shell could misread.
#include "sim/BoxCommands.h"
#include "sim/StreamedOutput.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("rdt0123456789");
const QString kTmp = QStringLiteral("/data/local/tmp");
// A multiple of three, so the base64 of a full chunk needs no padding: 3072 bytes give 4096
// characters.
constexpr int kChunk = 3072;

// A path as the console quotes it: in single quotes, a quote written as '\''.
QString q(const QString& path)
{
    // The shell has no escape inside single quotes, so a quote has to close the string, add \' and
    // open it again: a'b becomes 'a'\''b'. The copy is there because replace() changes the string
    // it is called on.
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// One line between the console's markers: "echo =rd= T begin;" BODY ";echo =rd= T end".
QString framed(const QString& body)
{
    // Both values go into a single arg() call, which fills them in one pass, so text in the body
    // that looks like a place marker is not filled in a second time.
    return QStringLiteral("echo =rd= %1 begin;%2;echo =rd= %1 end").arg(kToken, body);
}

QString marker(const QString& what)
{
    return QStringLiteral("=rd= %1 %2").arg(kToken, what);
}

// The section of an answer after a marker, up to the next marker.
QString section(const QString& answer, const QString& what)
{
    // The line break belongs to the search text, so that a marker counts only when it stands at
    // the end of its line.
    const QString start = marker(what) + QLatin1Char('\n');
    const int from = answer.indexOf(start);
    if (from < 0)
        return QStringLiteral("<no section %1>").arg(what);
    // The section ends at any marker with the token and not at a line break, so it may span
    // several lines, as when md5sum prints a file name holding a line break. chopped(1) then drops
    // the break before that marker, which means a section must have printed at least one
    // character.
    const int to = answer.indexOf(QStringLiteral("=rd= ") + kToken, from + start.size());
    return answer.mid(from + start.size(), to - from - start.size()).chopped(1);
}

// Every byte as a three-digit octal escape, for boxes without base64.
QString octal(const QByteArray& bytes)
{
    QString out;
    // The cast to quint8 keeps bytes from 0x80 up from turning negative where char is signed. With
    // the width of three and the zero fill, a line break becomes \012, % becomes \045 and 0xFF
    // becomes \377, so printf finds no bare % or quote in its format.
    for (const char c : bytes)
        out += QStringLiteral("\\%1").arg(static_cast<quint8>(c), 3, 8, QLatin1Char('0'));
    return out;
}

// Bytes back from "od -An -tx1 -v".
QByteArray fromOd(const QString& text)
{
    // od puts a space before each byte and breaks its lines, so " 41 42 0a" is reduced to "41420a"
    // before decoding.
    return QByteArray::fromHex(QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).toLatin1());
}

// Random bytes with runs that break careless code: NUL, 0xFF, line breaks, quotes.
QByteArray testBytes(int size)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(4242);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.bounded(256));
    bytes.replace(100, 300, QByteArray(300, '\0'));
    // Offsets 3067 to 3076, so the run lies across the border between chunks 0 and 1 at 3072. The
    // caller has to ask for a size beyond 5004, or the replacements would no longer fall inside
    // the content.
    bytes.replace(kChunk - 5, 10, QByteArray(10, '\xFF'));
    bytes.replace(5000, 4, "\n'\\%");
    return bytes;
}

// One simulated box with its own files. They last from one line to the next, so a test builds up
// state by running lines in order on the same Box, and starts afresh by making a new one.
struct Box {
    explicit Box(const BoxProfile& profile = BoxProfile())
        : commands(BoxIdentity{QStringLiteral("300000001"), QStringLiteral("box"), QString(), QString()}, 4, profile)
    {
    }
    QString run(const QString& line)
    {
        // Only the text of the first step is returned, and a line that yields no step gives an
        // empty string. The text comes without its last line break, which is why the expected
        // answers are joined and not ended with one.
        const BoxCommands::Outcome outcome = commands.run(line);
        return outcome.steps.empty() ? QString() : outcome.steps.front().text;
    }
    // This executes the line too, so calling both run() and status() with the same line would
    // carry out its effects twice.
    int status(const QString& line) { return commands.run(line).status; }
    BoxCommands commands;
};

// A tool listed here is gone as a busybox applet too: with "base64" missing, "busybox base64"
// answers "sh: base64: not found".
BoxProfile lacking(const QStringList& tools)
{
    BoxProfile profile;
    profile.missingTools = tools;
    return profile;
}

} // namespace

// Qt Test calls each slot once per row of the slot with the same name and _data. The tests make
// their Box inside the slot, so no row sees files that another one left.
class TestBoxTransfer : public QObject
{
    Q_OBJECT
private slots:
    void probe_data();
    void probe();
    void pushAndPull_data();
    void pushAndPull();
    void namesRunNothing_data();
    void namesRunNothing();
    void profiles_data();
    void profiles();
    void diskFullWritesWhatFits();
    void randomBytesAreSplitMix64();
    void growingFile();
};

void TestBoxTransfer::probe_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("base64");  // the answer of each tool section
    QTest::addColumn<QString>("md5");
    // QUIK is the base64 of "AB" and a line break (41 42 0a). Decoding prints AB and its break,
    // the bare echo adds an empty line, and encoding "AB" with echo's break gives QUIK again.
    const QString b64 = QStringLiteral("AB\n\nQUIK");
    const QString hash = QStringLiteral("7b0ded95031647702b8bed17dce7698a  -");
    QTest::newRow("every tool") << QStringList{} << b64 << hash;
    QTest::newRow("no base64") << QStringList{"base64"} << "sh: base64: not found\n\nsh: base64: not found" << hash;
    QTest::newRow("no md5sum") << QStringList{"md5sum"} << b64 << "sh: md5sum: not found";
}

void TestBoxTransfer::probe()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, base64);
    QFETCH(QString, md5);
    Box box(lacking(missing));
    const QString t = kToken;
    // T stands for the token and is replaced only where it has a space on both sides, so each
    // marker needs a word after it. Errors are sent to the answer with 2>&1, so a missing tool
    // shows up within its own section. The echo after dd ends the line that dd leaves open,
    // without which the next marker would be glued to "BC".
    const QString line = QStringLiteral(
        "echo =rd= T begin;echo =rd= T b64;echo QUIK|base64 -d 2>&1;echo;echo AB|base64 2>&1;echo =rd= T bb64;"
        "echo QUIK|busybox base64 -d 2>&1;echo;echo AB|busybox base64 2>&1;echo =rd= T od;echo AB|od -An -tx1 -v 2>&1;"
        "echo =rd= T md5;echo AB|md5sum 2>&1;echo =rd= T stat;stat -c %s / 2>&1;echo =rd= T wc;echo AB|wc -c 2>&1;"
        "echo =rd= T dd;echo ABCD|dd bs=1 skip=1 count=2 2>/dev/null;echo;echo =rd= T end")
                             .replace(QStringLiteral(" T "), QLatin1Char(' ') + t + QLatin1Char(' '));
    // The bb64 section repeats the b64 answer, since a missing base64 takes the busybox applet
    // with it. wc counts 3 because echo adds a line break to AB, and dd skips A and copies two
    // bytes, BC.
    const QString expected = QStringList{marker("begin"), marker("b64"), base64, marker("bb64"), base64, marker("od"),
        " 41 42 0a", marker("md5"), md5, marker("stat"), "4096", marker("wc"), "3", marker("dd"), "BC", marker("end")}
                                 .join(QLatin1Char('\n'));
    QCOMPARE(box.run(line), expected);
}

void TestBoxTransfer::pushAndPull_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("encoder"); // the filter a pulled chunk goes through
    QTest::addColumn<QString>("sizer");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    // Quotes, expansions, a line break, glob characters, a backslash and non-ASCII letters in one
    // name. It holds no % because later arg() calls search the text that is already filled in, and
    // a % with a digit after it would be taken for a place marker.
    const QString nasty = QStringLiteral("-it's $HOME `id`; x\nrm -rf .|&<>()#~\\\"*?[a] 中文.bin");
    QTest::newRow("base64") << QStringList{} << "base64" << "stat -c %s" << kTmp << "plain.bin";
    QTest::newRow("busybox base64, nasty name") << QStringList{} << "busybox base64" << "wc -c"
                                                << kTmp + "/dir 'with' $x" << nasty;
    QTest::newRow("od and printf, no base64") << QStringList{"base64"} << "od -An -tx1 -v" << "stat -c %s"
                                              << kTmp << nasty;
    QTest::newRow("no md5sum") << QStringList{"md5sum"} << "base64" << "stat -c %s" << kTmp << "x;touch pwned";
}

// Plays one whole transfer on one box: clear old part files, create a new one, fill it chunk by
// chunk, rename it to its final name, then read it back and compare. Where md5sum is missing the
// transfer still has to succeed, and the hash sections then hold the shell's error.
void TestBoxTransfer::pushAndPull()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, encoder);
    QFETCH(QString, sizer);
    QFETCH(QString, dir);
    QFETCH(QString, name);
    Box box(lacking(missing));
    const bool hashes = !missing.contains(QStringLiteral("md5sum"));
    const bool base64 = !missing.contains(QStringLiteral("base64"));
    const QString noMd5 = QStringLiteral("sh: md5sum: not found");
    QCOMPARE(box.status(QStringLiteral("mkdir -p ") + q(dir)), 0);

    const QString final = dir + QLatin1Char('/') + name;
    // The part file is hidden and lies in the same folder as the target, so the later mv is a
    // rename within one folder.
    const QString part = dir + QStringLiteral("/.") + name + QLatin1Char('.') + kToken + QStringLiteral(".part");
    // Leftovers of earlier transfers go; other files stay.
    const QStringList stale{dir + "/." + name + ".rdt1111111111.part", dir + "/x.rdt2222222222.part"};
    // Only one character follows "rdt" here, while the cleanup pattern demands ten, so this file
    // must survive.
    const QString keep = dir + QStringLiteral("/keep.rdt1.part");
    for (const QString& file : stale + QStringList{keep})
        QCOMPARE(box.status(QStringLiteral("touch ") + q(file)), 0);

    // The checks print a marker only when something is wrong, so a good folder yields just
    // "created". The folder is quoted but the wildcards stand outside the quotes, or they would
    // not expand. Two patterns are needed because * does not match a leading dot. The rm has to
    // come before the printf, since the new part file fits the pattern itself and would be
    // deleted.
    QCOMPARE(box.run(framed(QStringLiteral("test -d %1||echo =rd= %3 nodir;test -d %2&&echo =rd= %3 isdir;"
                                           "test -w %1||echo =rd= %3 readonly;"
                                           "rm -f %1/*.rdt??????????.part %1/.*.rdt??????????.part;"
                                           "printf '' >%4&&echo =rd= %3 created")
                                .arg(q(dir), q(final), kToken, q(part)))),
        QStringList({marker("begin"), marker("created"), marker("end")}).join(QLatin1Char('\n')));
    for (const QString& file : stale)
        QVERIFY2(!box.commands.files().find(file), qPrintable(file));
    QVERIFY(box.commands.files().find(keep));

    // Push in chunks, the last one short, out of order as retries leave them (a hole first, then
    // writes into the middle); each answer carries dd's report and the chunk's MD5.
    const QByteArray bytes = testBytes(4 * kChunk - 1000);
    // With 11288 bytes, chunk 1 goes to offset 3072 and leaves a hole before it, which chunk 0
    // fills. Chunk 3 writes its 2072 bytes at 9216, and chunk 2 then fills 6144 to 9215.
    // conv=notrunc is what makes this work: without it dd would cut the file at the seek offset,
    // and writing chunk 0 would lose chunk 1.
    for (const int k : {1, 0, 3, 2}) {
        const QByteArray chunk = bytes.mid(k * kChunk, kChunk);
        const QString source = base64 ? QStringLiteral("printf %s %1|base64 -d").arg(q(QString::fromLatin1(chunk.toBase64())))
                                      : QStringLiteral("printf '%1'").arg(octal(chunk));
        // The second dd reads the chunk back out of the file, so the hash covers what was stored
        // and not what was sent. skip counts blocks of the input just as seek counts blocks of the
        // output, so the same k serves both.
        const QString answer = box.run(framed(
            QStringLiteral("%1|dd of=%2 bs=%3 seek=%4 conv=notrunc 2>&1;echo =rd= %5 md5;dd if=%2 bs=%3 skip=%4 count=1 "
                           "2>/dev/null|md5sum")
                .arg(source, q(part))
                .arg(kChunk)
                .arg(k)
                .arg(kToken)));
        // dd counts whole and partial blocks apart: a full chunk reports 1+0 records, the last one
        // with its 2072 bytes 0+1.
        const bool full = chunk.size() == kChunk;
        QVERIFY2(answer.startsWith(marker("begin") + QStringLiteral("\n%1+%2 records in\n%1+%2 records out\n%3 bytes")
                                                         .arg(int(full))
                                                         .arg(int(!full))
                                                         .arg(chunk.size())),
            qPrintable(answer));
        QCOMPARE(section(answer, QStringLiteral("md5")), hashes ? md5(chunk) + QStringLiteral("  -") : noMd5);
    }
    // Given a path, md5sum prints the path after the hash, where piped input shows "-". The name
    // is expected unescaped, even with a line break or backslash in it.
    QCOMPARE(section(box.run(framed(QStringLiteral("echo =rd= %1 md5;md5sum %2 2>&1").arg(kToken, q(part)))), "md5"),
        hashes ? md5(bytes) + QStringLiteral("  ") + part : noMd5);
    // The hash is taken again under the final name, after the rename, to show that the content
    // came through the move unchanged.
    QCOMPARE(section(box.run(framed(QStringLiteral("mv -f %1 %2 2>&1;echo =rd= %3 md5;md5sum %2 2>&1")
                                        .arg(q(part), q(final), kToken))),
                 "md5"),
        hashes ? md5(bytes) + QStringLiteral("  ") + final : noMd5);
    QVERIFY(!box.commands.files().find(part));

    // Pull it back: the checks, then chunk by chunk through the encoder, then the whole MD5.
    const QString size = box.run(framed(QStringLiteral("test -e %1||echo =rd= %2 missing;test -d %1&&echo =rd= %2 dir;"
                                                       "test -r %1||echo =rd= %2 unreadable;echo =rd= %2 size;%3 %1 2>&1")
                                            .arg(q(final), kToken, sizer)));
    // None of the missing, dir or unreadable markers may appear. The two size tools answer
    // differently: wc -c adds the path after the number, stat -c %s prints the number alone.
    QCOMPARE(size, QStringList({marker("begin"), marker("size"),
                                   sizer == QLatin1String("wc -c") ? QStringLiteral("%1 %2").arg(bytes.size()).arg(final)
                                                                   : QString::number(bytes.size()),
                                   marker("end")})
                       .join(QLatin1Char('\n')));
    QByteArray pulled;
    for (int k = 0; k * kChunk < bytes.size(); ++k) {
        const QString answer = box.run(framed(QStringLiteral("echo =rd= %1 data;dd if=%2 bs=%3 skip=%4 count=1 2>/dev/null|%5;"
                                                             "echo =rd= %1 md5;dd if=%2 bs=%3 skip=%4 count=1 2>/dev/null|md5sum")
                                                  .arg(kToken, q(final))
                                                  .arg(kChunk)
                                                  .arg(k)
                                                  .arg(encoder)));
        const QString data = section(answer, QStringLiteral("data"));
        // fromBase64 skips characters outside its alphabet, so line breaks in the output do no
        // harm. For od the -v matters: without it, repeated lines such as those from the 300 NUL
        // bytes would be folded into a single *.
        const QByteArray chunk = encoder.startsWith(QLatin1String("od")) ? fromOd(data) : QByteArray::fromBase64(data.toLatin1());
        QCOMPARE(chunk, bytes.mid(k * kChunk, kChunk));
        QCOMPARE(section(answer, QStringLiteral("md5")), hashes ? md5(chunk) + QStringLiteral("  -") : noMd5);
        pulled += chunk;
    }
    QCOMPARE(pulled, bytes);
    // For 11288 bytes this gives 3 whole blocks and a rest of 2072. The first dd copies the 9216
    // bytes of the blocks, the second goes on from there byte by byte, and the braces feed both
    // into one md5sum. The hash thus covers exactly the given number of bytes.
    const int whole = bytes.size() / kChunk, rest = bytes.size() % kChunk;
    const QString answer = box.run(framed(QStringLiteral("echo =rd= %1 size;stat -c %s %2 2>&1;echo =rd= %1 md5;"
                                                         "{ dd if=%2 bs=%3 count=%4 2>/dev/null;dd if=%2 bs=1 skip=%5 count=%6 "
                                                         "2>/dev/null; }|md5sum")
                                              .arg(kToken, q(final))
                                              .arg(kChunk)
                                              .arg(whole)
                                              .arg(whole * kChunk)
                                              .arg(rest)));
    QCOMPARE(section(answer, QStringLiteral("size")), QString::number(bytes.size()));
    QCOMPARE(section(answer, QStringLiteral("md5")), hashes ? md5(bytes) + QStringLiteral("  -") : noMd5);
    QCOMPARE(box.run(QStringLiteral("test -e %1/pwned || echo absent").arg(q(kTmp))), QStringLiteral("absent"));
}

// In all rows but the last, a path that escaped its quoting would create /data/local/tmp/pwned.
// The last one would be read as options if its name stood alone.
void TestBoxTransfer::namesRunNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("list") << kTmp + "/x;touch /data/local/tmp/pwned";
    QTest::newRow("substitution") << kTmp + "/$(touch /data/local/tmp/pwned)";
    QTest::newRow("back-quotes") << kTmp + "/`touch /data/local/tmp/pwned`";
    QTest::newRow("closing quote") << kTmp + "/a'; touch /data/local/tmp/pwned; echo '";
    QTest::newRow("line break") << kTmp + "/a\ntouch /data/local/tmp/pwned";
    QTest::newRow("pipe and and") << kTmp + "/a|touch /data/local/tmp/pwned&&b";
    QTest::newRow("redirection") << kTmp + "/>/data/local/tmp/pwned";
    QTest::newRow("leading dash") << kTmp + "/-rf";
}

void TestBoxTransfer::namesRunNothing()
{
    QFETCH(QString, path);
    Box box;
    // The slashes inside the injected commands split the path as well. For the first row the
    // folder is "/data/local/tmp/x;touch /data/local/tmp" and the name is "pwned", so mkdir -p has
    // to create folders with such odd names on the way.
    const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(dir.size() + 1);
    QCOMPARE(box.run(framed(QStringLiteral("mkdir -p %1;printf '' >%2&&echo =rd= %3 created").arg(q(dir), q(path), kToken))),
        QStringList({marker("begin"), marker("created"), marker("end")}).join(QLatin1Char('\n')));
    QVERIFY(box.commands.files().list(dir).contains(name));
    // The suffix stands right after the closing quote, and the shell joins the two into one word.
    // The && chain prints "gone" only if the move, the removal and the final check all succeed.
    QCOMPARE(box.run(QStringLiteral("mv -f %1 %1.done && rm -f %1.done && test ! -e %1.done && echo gone").arg(q(path))),
        QStringLiteral("gone"));
    // The file may exist under its odd folder, but this plain path appears only if a part of the
    // name was run as a command.
    QVERIFY(!box.commands.files().find(kTmp + QStringLiteral("/pwned")));
}

// The answer column includes error output even where the line does not redirect it. The status is
// that of the last command, so a line that ends in a successful echo gives 0 although an earlier
// command failed.
void TestBoxTransfer::profiles_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("readOnly");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    const QStringList none;
    const QStringList system{"/system"};
    QTest::newRow("missing tool") << QStringList{"md5sum"} << none << "md5sum /dev/null; echo $?"
                                  << "sh: md5sum: not found\n127" << 0;
    QTest::newRow("missing busybox applet") << QStringList{"base64"} << none << "echo AB | busybox base64"
                                            << "sh: base64: not found" << 127;
    QTest::newRow("other tools stay") << QStringList{"base64"} << none << "echo AB | od -An -tx1 -v" << " 41 42 0a" << 0;
    QTest::newRow("not writable") << none << system << "test -w /system/bin || echo ro; test -w /data/local/tmp && echo rw"
                                  << "ro\nrw" << 0;
    QTest::newRow("create") << none << system << "printf '' >/system/x"
                            << "sh: can't create /system/x: Read-only file system" << 1;
    QTest::newRow("append") << none << system << "echo x >>/system/bin/marvoKtv/version.txt"
                            << "sh: can't create /system/bin/marvoKtv/version.txt: Read-only file system" << 1;
    QTest::newRow("dd") << none << system << "echo x | dd of=/system/x 2>&1"
                        << "dd: can't open '/system/x': Read-only file system" << 1;
    QTest::newRow("move in") << none << system << "mv /data/local/tmp/notes.txt /system/bin"
                             << "mv: can't rename '/data/local/tmp/notes.txt': Read-only file system" << 1;
    // Moving a file out also removes it from its old folder, so a read-only source is refused even
    // though the target is writable.
    QTest::newRow("move out") << none << system << "mv -f /system/bin/sh /data/local/tmp"
                              << "mv: can't rename '/system/bin/sh': Read-only file system" << 1;
    QTest::newRow("remove") << none << system << "rm -f /system/bin/sh; test -e /system/bin/sh && echo kept"
                            << "rm: can't remove '/system/bin/sh': Read-only file system\nkept" << 0;
    // Only /system/bin is read-only here, yet removing its parent would remove it too, so the
    // whole rm is refused.
    QTest::newRow("remove a folder holding it") << none << QStringList{"/system/bin"} << "rm -rf /system"
                                                << "rm: can't remove '/system': Read-only file system" << 1;
    QTest::newRow("mkdir") << none << system << "mkdir /system/d"
                           << "mkdir: can't create directory '/system/d': Read-only file system" << 1;
    QTest::newRow("touch") << none << system << "touch /system/bin/sh" << "touch: /system/bin/sh: Read-only file system" << 1;
    // 67 is 32 hex digits, two spaces, the 32 characters of the path and a line break.
    QTest::newRow("reading stays") << none << system << "md5sum /system/bin/marvoKtv/version.txt | wc -c" << "67" << 0;
}

void TestBoxTransfer::profiles()
{
    QFETCH(QStringList, missing);
    QFETCH(QStringList, readOnly);
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QFETCH(int, status);
    BoxProfile profile = lacking(missing);
    profile.readOnlyDirs = readOnly;
    Box box(profile);
    // Text and status are taken from one outcome, because running the line a second time could
    // find the files already changed.
    const BoxCommands::Outcome outcome = box.commands.run(line);
    QCOMPARE(outcome.steps.at(0).text, answer);
    QCOMPARE(outcome.status, status);
}

void TestBoxTransfer::diskFullWritesWhatFits()
{
    BoxProfile profile;
    // File a takes 4000 of these bytes and leaves 1000 for the next write. The files the box
    // starts with do not count against the limit, or a would not fit as expected.
    profile.diskBytes = 5000;
    Box box(profile);
    const QString b = kTmp + QStringLiteral("/b");
    QCOMPARE(box.run(QStringLiteral("mkrandom %1/a 4000").arg(kTmp)), QString());
    // A block of 3072 that finds 1000 bytes free: dd writes those and says so, like GNU dd.
    const QString report = box.run(QStringLiteral("dd if=/data/local/tmp/marvoKtv-update.apk of=%1 bs=3072 count=1").arg(b));
    // One whole block was read but only part of it written, hence 1+0 in and 0+1 out. The pattern
    // is anchored so that nothing else may be printed, and only the time and speed are left open.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                 QStringLiteral("dd: writing '/data/local/tmp/b': No space left on device\n1\\+0 records in\n0\\+1 records out\n"
                                "1000 bytes \\(1\\.0 kB, 1000 B\\) copied, .* s, .*B/s")))
                 .match(report)
                 .hasMatch(),
        qPrintable(report));
    QCOMPARE(box.commands.files().find(b)->size, 1000);
    QCOMPARE(box.commands.files().read(b, 0, 1000),
        box.commands.files().read(QStringLiteral("/data/local/tmp/marvoKtv-update.apk"), 0, 1000));
    // 4000 and 1000 bytes fill the disk, so even a few appended bytes fail, and the status has to
    // tell the caller.
    QCOMPARE(box.run(QStringLiteral("echo more >>%1; echo $?").arg(b)),
        QStringLiteral("echo: write error: No space left on device\n1"));
    QCOMPARE(box.run(QStringLiteral("mkrandom %1/c 1k").arg(kTmp)),
        QStringLiteral("mkrandom: /data/local/tmp/c: No space left on device"));
    // Overwriting in place needs no space; a removed file gives its space back.
    QCOMPARE(box.status(QStringLiteral("printf xy | dd of=%1 conv=notrunc 2>/dev/null").arg(b)), 0);
    // Removing a frees 4000 bytes, enough for the 3072 of c. wc reads from a redirection and so
    // prints the number without a path.
    QCOMPARE(box.run(QStringLiteral("rm %1/a && mkrandom %1/c 3k && wc -c <%1/c").arg(kTmp)), QStringLiteral("3072"));
}

// mkrandom takes a file, a size and a seed. Sixteen bytes are two 64-bit outputs, so the first
// expected line fixes both the generator and its byte order.
void TestBoxTransfer::randomBytesAreSplitMix64()
{
    Box box;
    // The first two outputs of SplitMix64 from seed 0, low byte first (as documented).
    QCOMPARE(box.run(QStringLiteral("mkrandom /data/local/tmp/r 16 0; od -An -tx1 /data/local/tmp/r")),
        QStringLiteral(" af cd 1d 7b 39 a8 20 e2 f4 65 b9 a1 6a 9e 78 6e"));
    // Any stretch reads the same as the whole: offsets inside an output word.
    const QString stretch = box.run(QStringLiteral("mkrandom /data/local/tmp/r 1m 7; dd if=/data/local/tmp/r bs=1 skip=3 "
                                                   "count=9 2>/dev/null | od -An -tx1"));
    // Offsets 3 to 11 cover the last five bytes of the first output word and the first four of the
    // second, so the read starts and ends inside a word.
    QCOMPARE(stretch, QStringLiteral(" 59 e4 e1 cb 63 1c 66 3c f4"));
}

// grow returns at once with no text and the file gains its bytes as time passes: 4096 a second for
// three seconds, 12288 in all, after the 6 bytes of "start" and its line break.
void TestBoxTransfer::growingFile()
{
    Box box;
    const QString file = kTmp + QStringLiteral("/log");
    // Three seconds: long enough that a busy machine's pause does not skip every size in between.
    QCOMPARE(box.run(QStringLiteral("echo start >%1; grow %1 4k 3").arg(file)), QString());
    const VirtualFileSystem& files = box.commands.files();
    // Read while it grows: every size seen is a prefix of the final content.
    qint64 seenWhileGrowing = 0;
    // The macro evaluates its expression again and again until it is true or ten seconds have
    // passed, so the lambda is called on the spot and notes sizes as a side effect. Only a size
    // strictly between 6 and 12294 counts as half grown.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const qint64 now = box.run(QStringLiteral("stat -c %s ") + file).toLongLong();
            if (now > 6 && now < 6 + 12288)
                seenWhileGrowing = now;
            return now == 6 + 12288;
        }(),
        10000);
    QVERIFY2(seenWhileGrowing > 0, "the file was never seen half grown");
    QCOMPARE(files.readAll(file), QByteArray("start\n") + streamed::textAt(0, 12288));
    // A duration of zero is refused with the usage text. Only the first line of the answer is
    // compared, so lines after it are free to differ.
    QCOMPARE(box.run(QStringLiteral("grow %1 1k 0").arg(file)).section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("usage: grow FILE BYTES_PER_SECOND SECONDS"));
}

// Runs the tests under a QCoreApplication, without a display.
QTEST_GUILESS_MAIN(TestBoxTransfer)
#include "tst_box_transfer.moc"
