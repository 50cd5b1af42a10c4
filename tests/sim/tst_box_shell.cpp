// The shell of a simulated box: command lines in, the answer text and exit status out.
#include "sim/BoxCommands.h"

#include <QtTest>

namespace {

// A new box already has this folder, with notes.txt and marvoKtv-update.apk in it. The rows for
// globbing, ls and rm count on exactly these two.
const QString kTmp = QStringLiteral("/data/local/tmp");

// The three tables that run through check() must have the same column names and types, because
// QFETCH looks the columns up by name.
void addColumns()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer"); // what the technician sees (the last line break dropped)
    QTest::addColumn<int>("status");     // what $? would show next
}

// Runs the row's line on a fresh box.
void check()
{
    // QFETCH reads the current row of whichever slot called this. A failing QCOMPARE returns from
    // check() but not from its caller, so the slots do nothing after calling it. With a new box
    // each time, files written by one row are gone in the next.
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QFETCH(int, status);
    BoxCommands box(BoxIdentity{QStringLiteral("300000001"), QStringLiteral("box"), QString(), QString()}, 4);
    const BoxCommands::Outcome outcome = box.run(line);
    QCOMPARE(outcome.steps.size(), size_t(1));
    QCOMPARE(outcome.steps[0].text, answer);
    QCOMPARE(outcome.status, status);
}

} // namespace

// Three of the tables give a line with its answer and status and share one check. The fourth lists
// lines the shell must reject as a whole, and the last slot looks at the dd statistics, whose
// times differ from run to run.
class TestBoxShell : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void byteTools_data();
    void byteTools();
    void files_data();
    void files();
    void refusedLinesRunNothing_data();
    void refusedLinesRunNothing();
    void ddStatistics();
};

void TestBoxShell::lines_data()
{
    addColumns();
    // Quoting
    QTest::newRow("quotes group, blanks split") << "echo 'a  b' \"c  d\" e\\ f   g" << "a  b c  d e f g" << 0;
    // A single quote cannot be escaped inside single quotes. The line closes the string, adds an
    // escaped quote and opens a new string, all within one word.
    QTest::newRow("quote in single quotes") << "echo 'it'\\''s'" << "it's" << 0;
    // Inside double quotes the backslash is removed before a quote, a dollar sign or another
    // backslash. Before n it has no meaning and stays in the text.
    QTest::newRow("escapes in double quotes") << "echo \"say \\\"hi\\\" \\$? \\\\ \\n\"" << "say \"hi\" $? \\ \\n" << 0;
    QTest::newRow("newline in quotes") << "echo 'a\nb' \"c\nd\"" << "a\nb c\nd" << 0;
    QTest::newRow("operators quoted") << "echo '|;&<>()`$' \\|\\;" << "|;&<>()`$ |;" << 0;
    // A dollar sign with no name after it is ordinary text. With a name it would be refused as a
    // variable.
    QTest::newRow("lone dollar") << "echo $ a$ \"5$\"" << "$ a$ 5$" << 0;
    // printf gets three arguments, two of them empty, and repeats its format for each. If empty
    // quotes vanished, the answer would be just [x].
    QTest::newRow("empty quotes make a word") << "printf '[%s]' '' \"\" x" << "[][][x]" << 0;
    // A # opens a comment at the start of a word. Escaped within a word it is plain text.
    QTest::newRow("comment") << "echo a\\#b # echo c" << "a#b" << 0;
    QTest::newRow("line break separates") << "echo a\necho b" << "a\nb" << 0;
    QTest::newRow("line continuation") << "echo a\\\nb" << "ab" << 0;

    // Lists and statuses
    QTest::newRow("status of the last") << "false; echo $?; true; echo \"$?\"" << "1\n0" << 0;
    // && and || rank equally and are taken from left to right. After "true && echo yes" the status
    // is 0, so the "||" part is skipped; "false" skips its "&&" part, stays at 1 and so runs the
    // last echo.
    QTest::newRow("and, or") << "true && echo yes || echo no; false && echo yes || echo no" << "yes\nno" << 0;
    QTest::newRow("left to right") << "false || false && echo no" << "" << 1;
    // The skipped echo does not touch the status. It is still 0 from true, so the part after &&
    // runs.
    QTest::newRow("skipped or keeps the status") << "true || echo no && echo yes" << "yes" << 0;
    // The 127 belongs to the missing command and is shown by echo, whose own success makes the
    // line end with 0.
    QTest::newRow("not found") << "nosuch -x; echo $?" << "sh: nosuch: not found\n127" << 0;
    QTest::newRow("negation") << "! true; echo $?; ! false" << "1" << 0;
    QTest::newRow("exit ends the line") << "echo a; exit 3; echo b" << "a" << 3;
    QTest::newRow("operators without blanks") << "test -e /proc||echo no;test -d /proc&&echo dir" << "dir" << 0;
    QTest::newRow("cd answers and stays") << "cd /proc && pwd" << "/proc\n/proc" << 0;
    // Three lines come out: the answer of cd, the pwd inside the brackets, and the pwd outside,
    // which still sees the starting folder.
    QTest::newRow("subshell keeps its cd") << "(cd /proc; pwd); pwd" << "/proc\n/proc\n/system/bin/marvoKtv" << 0;
    // The answer of cd goes into the pipe and is dropped by true. Its change of folder ends with
    // the stage.
    QTest::newRow("pipeline stage keeps its cd") << "cd /proc | true; pwd" << "/system/bin/marvoKtv" << 0;
    QTest::newRow("group into a pipe") << "{ echo a; echo b; } | wc -l" << "2" << 0;
    QTest::newRow("status of a pipeline is its last") << "false | true; echo $?; true | false" << "0" << 1;
    // A reboot inside a list is turned down with a message and the rest of the line still runs.
    // Outcome.reboot is left for a line that consists of the command alone.
    QTest::newRow("special command inside a list") << "reboot; echo still here"
                                                   << "sh: reboot: runs only as a command line of its own on this box\nstill here" << 0;
    QTest::newRow("pm inside a pipe") << "pm list packages | wc -l" << "3" << 0;

    // Redirections
    QTest::newRow("write, then read") << "echo hi >/data/local/tmp/f; cat /data/local/tmp/f" << "hi" << 0;
    QTest::newRow("append") << "echo a >/data/local/tmp/f; echo b >>/data/local/tmp/f; cat /data/local/tmp/f" << "a\nb" << 0;
    QTest::newRow("truncate") << "echo long >/data/local/tmp/f; echo s >/data/local/tmp/f; cat /data/local/tmp/f" << "s" << 0;
    // A redirection may stand between the command and its arguments. It is taken out, and the
    // words around it stay in order.
    QTest::newRow("redirection among the words") << "echo >/data/local/tmp/m one two; cat /data/local/tmp/m" << "one two" << 0;
    QTest::newRow("only a redirection creates") << ">/data/local/tmp/e; wc -c /data/local/tmp/e" << "0 /data/local/tmp/e" << 0;
    // Read through standard input, the count stands alone. Given as an argument, as in the row
    // before, the file name follows it.
    QTest::newRow("input") << "wc -c </data/local/tmp/notes.txt" << "52" << 0;
    QTest::newRow("errors discarded") << "cat /nothing 2>/dev/null; echo $?" << "1" << 0;
    QTest::newRow("errors into the pipe") << "cat /nothing 2>&1 | wc -l" << "1" << 0;
    // Without 2>&1 the message goes past the pipe straight to the technician, and wc counts
    // nothing. In the row before, it went through the pipe as one line.
    QTest::newRow("errors beside the pipe") << "cat /nothing | wc -l" << "cat: /nothing: No such file or directory\n0" << 0;
    QTest::newRow("output discarded, errors kept") << "{ echo out; echo err >&2; } >/dev/null" << "err" << 0;
    // Redirections apply from left to right. 2>&1 first points the errors at the visible output,
    // then >file moves the normal output alone. So the error shows at once and the file holds just
    // the listing of /proc. In the next row the order is reversed and both end up in the file.
    QTest::newRow("order of 2>&1 and >file")
        << "ls /nothing /proc 2>&1 >/data/local/tmp/l; cat /data/local/tmp/l"
        << "ls: /nothing: No such file or directory\n/proc:\nmeminfo\nversion" << 0;
    QTest::newRow("both into a file") << "ls /nothing >/data/local/tmp/l 2>&1; cat /data/local/tmp/l"
                                      << "ls: /nothing: No such file or directory" << 0;
    // When the target cannot be opened, the command gives no output of its own and the status is
    // 1.
    QTest::newRow("create in a missing folder") << "echo x >/nodir/f" << "sh: can't create /nodir/f: No such file or directory" << 1;
    QTest::newRow("read a missing file") << "cat </nothing; echo $?" << "sh: can't open '/nothing': No such file or directory\n1" << 0;
    QTest::newRow("redirection outside the tree")
        << "echo x >../../../../x" << "sh: can't create ../../../../x: Permission denied (outside the box's file tree)" << 1;

    // Globbing
    QTest::newRow("star in the cwd") << "cd /proc >/dev/null; echo *" << "meminfo version" << 0;
    // A star may stand in any part of a path. Of the folders at the root, /data is the one with a
    // "local" in it.
    QTest::newRow("star in a path") << "echo /proc/v* /*/local" << "/proc/version /data/local" << 0;
    // Each pattern is expanded by itself and sorted, so a name matched by several patterns appears
    // several times. [!v] stands for any character but v.
    QTest::newRow("question mark and brackets") << "echo /proc/ver?ion /proc/[mv]e* /proc/[!v]*"
                                                << "/proc/version /proc/meminfo /proc/version /proc/meminfo" << 0;
    QTest::newRow("no match stays literal") << "echo /proc/*.none" << "/proc/*.none" << 0;
    QTest::newRow("quoted stays literal") << "echo '/proc/*' \"/proc/?ersion\" /proc/\\*" << "/proc/* /proc/?ersion /proc/*" << 0;
    // Quoting protects just the quoted part of a word. The star after it still expands.
    QTest::newRow("quoted prefix, glob suffix") << "echo \"/data/local/tmp\"/n*" << "/data/local/tmp/notes.txt" << 0;
    QTest::newRow("star skips dot files") << "touch /data/local/tmp/.h; echo /data/local/tmp/*"
                                          << "/data/local/tmp/marvoKtv-update.apk /data/local/tmp/notes.txt" << 0;
    // The name is all a's and the pattern ends in b, so nothing can match. A matcher that tries
    // every way of sharing the letters among the stars would take practically forever; the row
    // passes when the failure is found quickly.
    QTest::newRow("many stars, long name") << "touch /data/local/tmp/" + QString(200, QLatin1Char('a'))
                                               + "; echo /data/local/tmp/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"
                                           << "/data/local/tmp/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b" << 0;
    // A pattern has to begin with a dot itself to find dot files, and the entries "." and ".." are
    // not among the results.
    QTest::newRow("dot pattern finds them") << "touch /data/local/tmp/.h; echo /data/local/tmp/.*" << "/data/local/tmp/.h" << 0;

    // busybox
    QTest::newRow("busybox applet") << "echo AB | busybox base64" << "QUIK" << 0;
    QTest::newRow("busybox without the applet") << "busybox vi" << "vi: applet not found" << 127;
}

void TestBoxShell::lines()
{
    check();
}

void TestBoxShell::byteTools_data()
{
    addColumns();
    // The width 5 pads on the left, -3 on the right and 03 with zeros. 255 gives ff or FF, 8 in
    // octal is 10, and %c takes the first letter of its argument.
    QTest::newRow("printf conversions") << "printf '%s-%d|%5s|%-3d|%03d|%x|%X|%o|%c|%%\\n' ab 42 r 7 5 255 255 8 xyz"
                                        << "ab-42|    r|7  |005|ff|FF|10|x|%" << 0;
    QTest::newRow("printf reuses its format") << "printf '<%s>\\n' a b c" << "<a>\n<b>\n<c>" << 0;
    QTest::newRow("printf with missing arguments") << "printf 'x%sy%d'" << "xy0" << 0;
    // An unreadable number still prints as 0, but the status is 1. The message went to /dev/null.
    QTest::newRow("printf bad number") << "printf %d abc 2>/dev/null; echo \" $?\"" << "0 1" << 0;
    // An octal escape in the format takes at most three digits, so \0101 is byte 08 followed by
    // the character 1 (31).
    QTest::newRow("printf octal escapes") << "printf '\\1\\12\\123\\0\\377\\0101' | od -An -tx1" << " 01 0a 53 00 ff 08 31" << 0;
    QTest::newRow("printf colours") << "printf '\\033[31mred\\e[0m' | od -An -tx1"
                                    << " 1b 5b 33 31 6d 72 65 64 1b 5b 30 6d" << 0;
    // For %b a leading zero is not counted among the three digits. The same \0101 is therefore
    // octal 101, byte 41, the letter A; echo -e in the next row reads it the same way.
    QTest::newRow("printf %b reads \\0NNN") << "printf %b 'a\\0101\\n' | od -An -tx1" << " 61 41 0a" << 0;
    QTest::newRow("echo -e") << "echo -e 'a\\tb\\0101' | od -An -tx1" << " 61 09 62 41 0a" << 0;
    QTest::newRow("echo -n") << "echo -n abc | wc -c" << "3" << 0;
    QTest::newRow("NUL passes pipes") << "printf 'a\\000b' | wc -c" << "3" << 0;
    // Two bytes need one padding character. The line break that echo adds makes three bytes, which
    // fill the block exactly.
    QTest::newRow("base64") << "printf '\\101\\102' | base64; echo AB | base64" << "QUI=\nQUIK" << 0;
    QTest::newRow("base64 -d ignores blanks") << "printf 'QU\\nI K\\n' | base64 -d" << "AB" << 0;
    // Padding may appear in the middle: QQ== gives A, then decoding starts afresh and QUI= gives
    // AB.
    QTest::newRow("base64 -d of joined blocks") << "printf %s 'QQ==QUI=' | base64 -d" << "AAB" << 0;
    QTest::newRow("base64 -d garbage") << "echo 'Q!==' | base64 -d; echo $?" << "base64: invalid input\n1" << 0;
    // The complete block QUJD is decoded and written as ABC before the incomplete QQ is noticed.
    // Output already produced stays, and the status reports the error.
    QTest::newRow("base64 -d cut short") << "echo 'QUJD' 'QQ' | base64 -d; echo \" $?\"" << "ABCbase64: invalid input\n 1" << 0;
    QTest::newRow("empty base64") << "printf '' | base64 | wc -c" << "0" << 0;
    QTest::newRow("od rows of 16") << "printf 0123456789abcdefg | od -An -tx1 -v"
                                   << " 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\n 67" << 0;
    // 48 equal characters make three equal rows. The first is printed, and a single star stands
    // for the repeats.
    QTest::newRow("od folds repeats without -v") << "printf '%048d' 0 | od -An -tx1"
                                                 << " 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30\n*" << 0;
    QTest::newRow("od other options") << "od -c /proc/version"
                                      << "usage: od -An -tx1 [-v] [FILE]\n(this box's od only dumps bytes in hexadecimal)" << 1;
    QTest::newRow("md5sum of stdin and files") << "echo AB | md5sum; md5sum /dev/null"
                                               << "7b0ded95031647702b8bed17dce7698a  -\nd41d8cd98f00b204e9800998ecf8427e  /dev/null" << 0;
    // A missing file does not stop the others from being read, but it does make the status 1.
    QTest::newRow("md5sum of a missing file") << "md5sum /nothing /dev/null"
                                              << "md5sum: /nothing: No such file or directory\n"
                                                 "d41d8cd98f00b204e9800998ecf8427e  /dev/null" << 1;
    QTest::newRow("wc -c of files") << "wc -c /proc/version /data/local/tmp/notes.txt"
                                    << "81 /proc/version\n52 /data/local/tmp/notes.txt\n133 total" << 0;
    QTest::newRow("wc of a nominal binary") << "wc -c /data/local/tmp/marvoKtv-update.apk"
                                            << "23318528 /data/local/tmp/marvoKtv-update.apk" << 0;
    QTest::newRow("stat -c") << "stat -c '%s %n: %F' /data/local/tmp/marvoKtv-update.apk /dev/null /proc"
                             << "23318528 /data/local/tmp/marvoKtv-update.apk: regular file\n"
                                "0 /dev/null: character special file\n4096 /proc: directory" << 0;
    QTest::newRow("stat of a missing file") << "stat -c %s /nothing" << "stat: can't stat '/nothing': No such file or directory" << 1;
    // One false condition anywhere in the chain suppresses the ok. 3 -lt 10 holds as numbers only;
    // compared as text, 3 would come after 10.
    QTest::newRow("test") << "test -e /proc/version && [ -f /proc/version ] && [ ! -d /proc/version ] && test -d /proc "
                             "&& test -s /proc/version && ! test -s /dev/null && test -r /proc && test -w /data/local/tmp "
                             "&& test abc = abc && test abc != abd && test -n x && test -z '' && test 3 -lt 10 && echo ok"
                          << "ok" << 0;
    QTest::newRow("test of a missing file") << "test -e /nothing || test -f /nothing || echo no" << "no" << 0;
    QTest::newRow("test without args") << "test" << "" << 1;
    // A malformed test returns 2, which tells it apart from the 1 of a condition that is merely
    // false.
    QTest::newRow("[ without ]") << "[ 1 = 1" << "[: missing ]" << 2;
    QTest::newRow("test, unknown operator") << "test -q x" << "test: -q: unary operator expected" << 2;

    // dd: offsets in blocks, standard input shared by a group, files truncated at the seek point
    // unless conv=notrunc, holes filled with zeros.
    QTest::newRow("dd skip and count") << "echo ABCD|dd bs=1 skip=1 count=2 2>/dev/null;echo" << "BC" << 0;
    QTest::newRow("dd to the end") << "printf 0123456789 | dd bs=4 skip=1 2>/dev/null" << "456789" << 0;
    QTest::newRow("dd default block of 512") << "dd if=/data/local/tmp/marvoKtv-update.apk count=3 2>/dev/null | wc -c"
                                             << "1536" << 0;
    // The suffix b stands for 512, so 512 blocks of 1k are skipped and two are copied: 2048 bytes.
    QTest::newRow("dd suffixes") << "dd if=/data/local/tmp/marvoKtv-update.apk bs=1k skip=1b count=2 2>/dev/null | wc -c"
                                 << "2048" << 0;
    // Nine blocks of 512 bytes are far beyond the 81 bytes of the file. That is no error; nothing
    // is copied.
    QTest::newRow("dd skip past the end") << "dd if=/proc/version bs=512 skip=9 2>/dev/null | wc -c" << "0" << 0;
    // dd must take exactly three bytes from the shared input. Had it read ahead, cat would find
    // less than 3456789.
    QTest::newRow("dd reads on where the last stopped") << "printf 0123456789 | { dd bs=3 count=1 2>/dev/null; echo; cat; }"
                                                        << "012\n3456789" << 0;
    // One block of 2 puts the write at byte 2. With notrunc the bytes 456789 behind it survive; in
    // the next row, without it, the file ends after AB.
    QTest::newRow("dd notrunc keeps the tail")
        << "printf 0123456789 >/data/local/tmp/f; printf AB | dd of=/data/local/tmp/f bs=2 seek=1 conv=notrunc 2>/dev/null; "
           "cat /data/local/tmp/f" << "01AB456789" << 0;
    QTest::newRow("dd truncates after what it wrote")
        << "printf 0123456789 >/data/local/tmp/f; printf AB | dd of=/data/local/tmp/f bs=2 seek=1 2>/dev/null; "
           "cat /data/local/tmp/f" << "01AB" << 0;
    // Nothing is written, yet the file is cut at the seek point of one block of 3 bytes, leaving
    // 012.
    QTest::newRow("dd truncates at the seek point")
        << "printf 0123456789 >/data/local/tmp/f; dd if=/dev/null of=/data/local/tmp/f bs=3 seek=1 2>/dev/null; "
           "cat /data/local/tmp/f" << "012" << 0;
    QTest::newRow("dd notrunc writing nothing")
        << "printf 0123456789 >/data/local/tmp/f; dd if=/dev/null of=/data/local/tmp/f bs=3 seek=1 conv=notrunc 2>/dev/null; "
           "wc -c </data/local/tmp/f" << "10" << 0;
    QTest::newRow("dd seek past the end leaves zeros")
        << "printf AB | dd of=/data/local/tmp/h bs=4 seek=1 2>/dev/null; od -An -tx1 /data/local/tmp/h"
        << " 00 00 00 00 41 42" << 0;
    // The output file must not come into being when the input cannot be opened, so the input has
    // to be opened first.
    QTest::newRow("dd from a missing file") << "dd if=/nothing of=/data/local/tmp/x; test -e /data/local/tmp/x || echo none"
                                            << "dd: can't open '/nothing': No such file or directory\nnone" << 0;
    QTest::newRow("dd into a missing folder") << "dd if=/proc/version of=/nodir/x"
                                              << "dd: can't open '/nodir/x': No such file or directory" << 1;
    QTest::newRow("dd bad number") << "dd bs=0" << "dd: invalid number: '0'" << 1;
    QTest::newRow("dd bad operand") << "dd foo=1" << "dd: unrecognized operand 'foo=1'" << 1;
}

void TestBoxShell::byteTools()
{
    check();
}

void TestBoxShell::files_data()
{
    addColumns();
    QTest::newRow("cat of written text") << "printf 'one\\ntwo\\n' >/data/local/tmp/t; cat /data/local/tmp/t" << "one\ntwo" << 0;
    // The zero byte makes the content count as binary, so cat describes it instead of sending it
    // to the technician. Into a pipe, as in the next row, the bytes go unchanged.
    QTest::newRow("cat of written bytes") << "printf 'a\\000b' >/data/local/tmp/b; cat /data/local/tmp/b"
                                          << "cat: /data/local/tmp/b: binary file of 3 bytes, not shown" << 0;
    QTest::newRow("cat of bytes into a pipe") << "printf 'a\\000b' >/data/local/tmp/b; cat /data/local/tmp/b | od -An -tx1"
                                              << " 61 00 62" << 0;
    // A pipe receives as many bytes as the size given for the file, not the short notice that the
    // technician would get.
    QTest::newRow("cat of a nominal binary into a pipe")
        << "cat /data/local/tmp/marvoKtv-update.apk | wc -c" << "23318528" << 0;
    QTest::newRow("cat reads a pipe") << "echo x | cat - /proc/version" << "x\nLinux version 3.18.79 (builder@ktvbox) "
                                                                          "(gcc version 4.9 20150123) #1 SMP PREEMPT" << 0;
    QTest::newRow("mkdir, touch, mv a folder")
        << "mkdir /data/local/tmp/d && touch /data/local/tmp/d/a && mv /data/local/tmp/d /data/local/tmp/e && ls /data/local/tmp/e"
        << "a" << 0;
    // An existing folder as the target means "into it, under the same name". In the row before,
    // the target did not exist and became the new name.
    QTest::newRow("mv into a folder") << "touch /data/local/tmp/a; mkdir /data/local/tmp/d; mv /data/local/tmp/a /data/local/tmp/d; "
                                         "ls /data/local/tmp/d" << "a" << 0;
    QTest::newRow("mv -f replaces")
        << "echo new >/data/local/tmp/f; mv -f /data/local/tmp/f /data/local/tmp/notes.txt; cat /data/local/tmp/notes.txt; "
           "test -e /data/local/tmp/f || echo moved" << "new\nmoved" << 0;
    QTest::newRow("mv a missing file") << "mv /data/local/tmp/none /data/local/tmp/x"
                                       << "mv: can't rename '/data/local/tmp/none': No such file or directory" << 1;
    QTest::newRow("mv into a missing folder") << "mv /data/local/tmp/notes.txt /nodir/x"
                                              << "mv: can't rename '/data/local/tmp/notes.txt': No such file or directory" << 1;
    // The target lies below the folder being moved. Carrying it out would hang the folder beneath
    // itself and cut it off from the tree.
    QTest::newRow("mv a folder into itself") << "mv /data/local /data/local/tmp/x"
                                             << "mv: can't rename '/data/local': Invalid argument" << 1;
    QTest::newRow("rm") << "rm /data/local/tmp/notes.txt; ls /data/local/tmp" << "marvoKtv-update.apk" << 0;
    QTest::newRow("rm a missing file") << "rm /data/local/tmp/none" << "rm: can't remove '/data/local/tmp/none': No such file or directory" << 1;
    QTest::newRow("rm -f a missing file") << "rm -f /data/local/tmp/none" << "" << 0;
    QTest::newRow("rm a folder") << "rm /data/local/tmp" << "rm: can't remove '/data/local/tmp': Is a directory" << 1;
    // The test confirms that the content went with the folder. The final ls succeeds with no
    // output, as /data/local is now empty.
    QTest::newRow("rm -r a folder") << "rm -r /data/local/tmp && test ! -e /data/local/tmp/notes.txt && ls /data/local" << "" << 0;
    QTest::newRow("rm -rf /") << "rm -rf /" << "rm: it is dangerous to operate recursively on '/'" << 1;
    QTest::newRow("mkdir -p") << "mkdir -p /data/local/tmp/x/y/z && test -d /data/local/tmp/x/y/z && echo ok" << "ok" << 0;
    QTest::newRow("mkdir of an existing folder") << "mkdir /data/local/tmp"
                                                 << "mkdir: can't create directory '/data/local/tmp': File exists" << 1;
    QTest::newRow("paths relative to the cwd") << "cd /data/local >/dev/null; echo x > tmp/r; cat ./tmp/../tmp/r" << "x" << 0;
    // -f hides the complaint about missing files, but a path that leaves the tree is still
    // reported and gives status 1.
    QTest::newRow("rm outside the tree") << "rm -f ../../../../../x"
                                         << "rm: can't remove '../../../../../x': Permission denied (outside the box's file tree)" << 1;
    QTest::newRow("mkrandom") << "mkrandom /data/local/tmp/r 1000 7 && wc -c </data/local/tmp/r && cat /data/local/tmp/r"
                              << "1000\ncat: /data/local/tmp/r: binary file of 1000 bytes, not shown" << 0;
    // 65m is above the limit of 64m. The request is refused with the usage before a file of that
    // size is made.
    QTest::newRow("mkrandom too large") << "mkrandom /data/local/tmp/r 65m"
                                        << "usage: mkrandom FILE BYTES [SEED]\n"
                                           "  BYTES 1 to 64m (k and m multiply by 1024 and 1048576), SEED a whole number (1)" << 1;
}

void TestBoxShell::files()
{
    check();
}

// Nearly all rows put a harmless touch ahead of, around or inside the unsupported part. If the
// shell ran commands while still reading the line, the file "ran" would exist afterwards; the
// whole line must be parsed first.
void TestBoxShell::refusedLinesRunNothing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    const QString substitution = QStringLiteral("sh: command substitution ($(...) and `...`) is not supported by this box's agent");
    QTest::newRow("variable") << "touch /data/local/tmp/ran; echo $HOME"
                              << "sh: $HOME: variables are not supported by this box's agent (only $? is)";
    // Double quotes do not hide a variable, nor the back-quotes further down. Single quotes would,
    // as the row "operators quoted" shows.
    QTest::newRow("braced variable") << "touch /data/local/tmp/ran; echo \"${x}\""
                                     << "sh: ${x}: variables are not supported by this box's agent (only $? is)";
    QTest::newRow("assignment") << "X=1 touch /data/local/tmp/ran"
                                << "sh: X=1: variables are not supported by this box's agent (only $? is)";
    QTest::newRow("command substitution") << "touch /data/local/tmp/ran; echo $(reboot)" << substitution;
    QTest::newRow("back-quotes") << "touch /data/local/tmp/ran; echo \"`id`\"" << substitution;
    QTest::newRow("background") << "touch /data/local/tmp/ran &" << "sh: background jobs (&) are not supported by this box's agent";
    QTest::newRow("here-document") << "touch /data/local/tmp/ran; cat <<EOF"
                                   << "sh: here-documents (<<) are not supported by this box's agent";
    QTest::newRow("if") << "touch /data/local/tmp/ran; if true; then echo; fi"
                        << "sh: syntax error: \"if\" is not supported by this box's shell (no if, for, while, case)";
    QTest::newRow("unterminated quote") << "touch /data/local/tmp/ran; echo 'abc" << "sh: syntax error: unterminated quoted string";
    // A closing brace counts when it stands where a command could begin. After "echo a" it is just
    // another argument, so the group never ends. In the row "stray brace" it follows a semicolon
    // and is therefore recognised.
    QTest::newRow("open group") << "{ touch /data/local/tmp/ran; echo a }"
                                << "sh: syntax error: unexpected end of file (expecting \"}\")";
    QTest::newRow("empty pipe stage") << "touch /data/local/tmp/ran | | wc" << "sh: syntax error: unexpected \"|\"";
    QTest::newRow("leading separator") << "; touch /data/local/tmp/ran" << "sh: syntax error: unexpected \";\"";
    QTest::newRow("redirection without a file") << "touch /data/local/tmp/ran >" << "sh: syntax error: unexpected end of file";
    QTest::newRow("stray brace") << "touch /data/local/tmp/ran; }" << "sh: syntax error: unexpected \"}\"";
    // Groups are refused beyond 64 levels. A parser that calls itself for each bracket without
    // such a limit could run out of stack on 100000 of them.
    QTest::newRow("deep nesting") << QString(100000, QLatin1Char('(')) + "touch /data/local/tmp/ran"
                                  << "sh: syntax error: groups nested deeper than 64";
}

void TestBoxShell::refusedLinesRunNothing()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    BoxCommands box(BoxIdentity{QStringLiteral("1"), QStringLiteral("box"), QString(), QString()}, 4);
    const BoxCommands::Outcome outcome = box.run(line);
    QCOMPARE(outcome.steps.at(0).text, message);
    // Status 2 marks a line that was rejected as a whole, unlike the 1 or 127 of a command that
    // was tried.
    QCOMPARE(outcome.status, 2);
    // The message alone would not show that nothing ran, so the tree is searched for the file
    // touch would have made.
    QVERIFY(!box.files().find(kTmp + QStringLiteral("/ran")));
}

void TestBoxShell::ddStatistics()
{
    BoxCommands box(BoxIdentity{QStringLiteral("1"), QStringLiteral("box"), QString(), QString()}, 4);
    // Ten bytes in blocks of 4 make two full blocks and one partial block of 2, reported as 2+1.
    const QString stats = box.run(QStringLiteral("printf 0123456789 | dd bs=4 of=/data/local/tmp/f")).steps.at(0).text;
    // The time and the rate depend on the machine, so the pattern fixes their form and not their
    // values.
    const QRegularExpression gnu(QRegularExpression::anchoredPattern(
        QStringLiteral("2\\+1 records in\n2\\+1 records out\n10 bytes copied, [0-9.e-]+ s, [0-9.]+ [kMG]?B/s")));
    QVERIFY2(gnu.match(stats).hasMatch(), qPrintable(stats));
    // Two blocks of 3072 are 6144 bytes. Larger amounts are also given in units of 1000 (6.1 kB)
    // and 1024 (6.0 KiB), which the ten bytes above do without.
    const QString large = box.run(QStringLiteral("dd if=/data/local/tmp/marvoKtv-update.apk bs=3072 count=2 of=/dev/null")).steps.at(0).text;
    QVERIFY2(large.contains(QLatin1String("\n6144 bytes (6.1 kB, 6.0 KiB) copied, ")), qPrintable(large));
    QCOMPARE(box.run(QStringLiteral("echo x | dd status=none")).steps.at(0).text, QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestBoxShell)
#include "tst_box_shell.moc"
