/*
 * Turns a command line into an Outcome. A line that is one command with timed output or an effect
 * on the agent gets its own path, which fills in delays, a stream request or flags. Other lines go
 * through the shell, which calls back into runCommand and returns the output as bytes that become
 * one undelayed step. Both paths share the virtual file system, working directory, package list
 * and debug log, and relative paths are resolved against the working directory before a file is
 * looked up. The figures of ps, top and dmesg come from a fixed table and a hash, so equal inputs
 * give equal text.
 */
#include "sim/BoxCommands.h"

#include "sim/BoxFileTools.h"
#include "sim/ByteTools.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

// Larger values of top's -n and -d are lowered to these limits, not refused. The first screen has
// no delay, so the longest run is 59 waits of 10 seconds, 590 seconds.
constexpr int kMaxTopIterations = 60;
constexpr double kMaxTopDelaySeconds = 10.0;

// One row shared by ps and top. The sizes are in K, as topSnapshot prints them; the strings are
// literals, so the pointers stay valid for the whole run.
struct Process {
    const char* user;
    int pid;
    int ppid;
    int vsize;
    int rss;
    const char* name;
};

// Table order is display order, and top cuts from the end: its default of 10 rows stops at
// system_server, so com.marvo.ktv needs -m 11 or more. Each ppid other than 0 names a pid in this
// table.
const Process kProcesses[] = {
    {"root", 1, 0, 1204, 580, "/init"},
    {"root", 2, 0, 0, 0, "kthreadd"},
    {"root", 3, 2, 0, 0, "ksoftirqd/0"},
    {"system", 118, 1, 9876, 2104, "/system/bin/servicemanager"},
    {"root", 121, 1, 28740, 3312, "/system/bin/vold"},
    {"root", 133, 1, 924312, 61544, "zygote"},
    {"media", 141, 1, 58212, 9880, "/system/bin/mediaserver"},
    {"root", 205, 1, 6212, 1620, "nginx: master process"},
    {"nobody", 206, 205, 6840, 2212, "nginx: worker process"},
    {"system", 412, 133, 1012344, 88120, "system_server"},
    {"u0_a21", 733, 133, 987112, 120336, "com.marvo.ktv"},
    {"root", 780, 1, 412880, 64212, "/system/bin/marvoKtv/marvoKtv"},
    {"root", 812, 1, 4312, 1208, "/system/bin/marvoKtv/remote_dbg"},
};

// Small deterministic generator for the figures of top and dmesg.
quint32 mix(quint32 x)
{
    // Unsigned products wrap by definition, so overflow is part of the result. Each step can be
    // undone (xor with a shift, odd multiplier), so different inputs give different outputs; 0
    // stays 0.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Removes one line break at most, so blank lines at the end of an output survive: "a\n\n" becomes
// "a\n".
QString chopNewline(QString text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// One step, due at once, with status 0; callers that need another status or a flag set it on the
// result.
BoxCommands::Outcome single(const QString& text)
{
    BoxCommands::Outcome outcome;
    outcome.steps.push_back({0, text});
    return outcome;
}

// The message travels as an ordinary step, because an Outcome has no separate error text. The
// status of 1 is what lets runCommand send it to standard error.
BoxCommands::Outcome failed(const QString& text)
{
    BoxCommands::Outcome outcome = single(text);
    outcome.status = 1;
    return outcome;
}

// This text is kept by hand: a command or range changed in the functions below has to be changed
// here as well.
QString helpText()
{
    return QStringLiteral(
        "Commands of this box:\n"
        "  pwd | cd [dir] | ls [-l] [-a] [path...] | cat [file...] | echo [-n] [-e] text...\n"
        "  uname [-a|-s|-n|-r|-m] | date | ps [name] | top [-n count] [-d seconds] [-m rows]\n"
        "  pm install path.apk | pm list packages | dmesg | reboot\n"
        "  query vod/debuglog.html | silence seconds (answer nothing for a while)\n"
        "  stream bytes bytesPerSecond [pieceBytes] (numbered 64-byte lines, paced; k and m suffixes)\n"
        "Files and bytes:\n"
        "  printf format [args...] | test expr | [ expr ] | true | false | :\n"
        "  base64 [-d] [-w cols] [file] | od -An -tx1 [-v] [file] | md5sum [file...] | wc [-c|-l|-w] [file...]\n"
        "  dd [if=f] [of=f] [bs=n] [skip=n] [seek=n] [count=n] [conv=notrunc] | stat -c format file...\n"
        "  mv [-f] src... dest | rm [-f] [-r] file... | touch file... | mkdir [-p] dir... | busybox applet [args...]\n"
        "  mkrandom file bytes [seed] | grow file bytesPerSecond seconds (sandbox tools for tests)\n"
        "Shell: a; b  a && b  a || b  a | b  { a; b; }  ( a )  > >> < 2>&1 2>/dev/null  $?  'quotes' \"quotes\" \\  * ? [...]\n"
        "Shortcuts in the console: cd <exe>, cd <config>, cd <disk>, cd <data>");
}

// What busybox answers for: the applets a box's busybox has.
const QStringList& busyboxApplets()
{
    // runBusybox refuses a name that is not in this list before it dispatches, so a new applet
    // needs an entry here and a handler that runCommand reaches. The listing is printed in this
    // order.
    static const QStringList applets{"[", "base64", "cat", "date", "dd", "dmesg", "echo", "false", "ls", "md5sum",
        "mkdir", "mv", "od", "printf", "ps", "pwd", "rm", "stat", "test", "touch", "true", "uname", "wc"};
    return applets;
}

// Text to show: valid UTF-8 without NUL bytes; anything else is shown by size.
bool isText(const QByteArray& bytes)
{
    // Invalid UTF-8 decodes to replacement characters, which encode to other bytes, so the round
    // trip exposes it: a lone FF byte comes back as EF BF BD. Empty content counts as text.
    return !bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The commands that answer over time or act on the agent: they run as a line of their own.
bool runsOnItsOwn(const QString& name)
{
    // run() uses this to bypass the shell, and runCommand uses it to refuse the commands that
    // cannot work inside a longer line.
    return name == QLatin1String("top") || name == QLatin1String("pm") || name == QLatin1String("stream")
        || name == QLatin1String("silence") || name == QLatin1String("reboot");
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here. fs needs
// identity, debugLog needs bootSeconds, and shell and grower need fs, so moving a declaration can
// pass on a member that is not built yet. The boot time is set one hour back, as if the box had
// been up that long.
BoxCommands::BoxCommands(BoxIdentity boxIdentity, int installTakesSeconds, const BoxProfile& profile)
    : identity(std::move(boxIdentity)),
      installSeconds(installTakesSeconds),
      bootSeconds(QDateTime::currentSecsSinceEpoch() - 3600),
      fs(identity.number, identity.name),
      debugLog(bootSeconds),
      workingDir(QLatin1String(VirtualFileSystem::kExeDir)),
      packages({QStringLiteral("com.marvo.ktv"), QStringLiteral("com.android.settings"),
          QStringLiteral("com.android.providers.settings")}),
      missingTools(profile.missingTools),
      shell(fs, workingDir, *this),
      grower(fs, identity.number)
{
    fs.setReadOnlyDirs(profile.readOnlyDirs);
    fs.setCapacity(profile.diskBytes);
}

// Stops the background growers and nothing else: cwd() still gives the old directory until
// rebooted() is called.
void BoxCommands::poweredOff()
{
    grower.stopAll();
}

// Files and the package list are not touched here. The new boot time also changes the figures of
// top, which are seeded with it.
void BoxCommands::rebooted()
{
    workingDir = QLatin1String(VirtualFileSystem::kExeDir);
    bootSeconds = QDateTime::currentSecsSinceEpoch();
    debugLog.add(QStringLiteral("system boot completed"));
}

BoxCommands::Outcome BoxCommands::run(const QString& commandLine)
{
    QString error;
    const std::optional<shell::List> line = shell::parse(commandLine, &error);
    // A line that does not parse gives the parser's message and status 2, the usual shell status
    // for a syntax error. It returns before anything runs or is logged.
    if (!line) {
        Outcome refused = single(error);
        refused.status = 2;
        return refused;
    }
    // A blank line still yields one step, with empty text, so the caller has an answer to send. It
    // is not logged.
    if (line->items.empty())
        return single(QString());
    // Logged before it runs, so the entry stands ahead of what the command itself logs, such as an
    // install. Only the first 120 characters are kept.
    debugLog.add(QStringLiteral("remote debug: ") + commandLine.left(120));

    // "top -n 3" takes the timed path, while "top -n 3; pwd" goes to the shell and gets its
    // screens at once. A tool the profile lacks also falls through to the shell, where runCommand
    // reports it as not found with status 127.
    const std::optional<QStringList> sole = shell.soleCommand(*line);
    if (sole && !sole->isEmpty() && runsOnItsOwn(sole->first()) && !lacks(sole->first()))
        return runOnItsOwn(*sole);

    Outcome outcome = single(chopNewline(QString::fromUtf8(shell.run(*line))));
    // The status has to be read after shell.run(), which the line above has finished by now.
    outcome.status = shell.lastStatus();
    return outcome;
}

// Expects a non-empty argv whose name runsOnItsOwn accepts. Reboot is what remains after the other
// names, so a name added there without a branch here would restart the box.
BoxCommands::Outcome BoxCommands::runOnItsOwn(const QStringList& argv)
{
    const QString& name = argv.first();
    const Args words = argv.mid(1);
    if (name == QLatin1String("top"))
        return cmdTop(words);
    if (name == QLatin1String("pm"))
        return cmdPm(words);
    if (name == QLatin1String("stream"))
        return cmdStream(words);
    if (name == QLatin1String("silence")) {
        // A sandbox tool for tests of silence: the box stays on but answers nothing for a while.
        bool ok = false;
        // value(0) gives an empty string when the argument is missing, and toInt rejects that, so
        // a missing number and a bad one end in the same usage message.
        const int seconds = words.value(0).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600) {
            Outcome usage = single(QStringLiteral("usage: silence SECONDS (1 to 3600)"));
            usage.status = 1;
            return usage;
        }
        Outcome outcome = single(QStringLiteral("silent for %1 s").arg(seconds));
        outcome.silenceSeconds = seconds;
        return outcome;
    }
    // Only the flag is set here; the agent carries out the restart. Working directory and boot
    // time change when rebooted() is called.
    debugLog.add(QStringLiteral("reboot requested by remote debug"));
    Outcome outcome = single(QStringLiteral("reboot: the box restarts now; switch remote debugging on again "
                                            "once it is back"));
    outcome.reboot = true;
    return outcome;
}

// Runs one command with its streams and returns its exit status; runBusybox uses it for applets
// too. argv must hold at least the name.
int BoxCommands::runCommand(const QStringList& argv, const CommandIo& io)
{
    const QString& name = argv.first();
    const Args args = argv.mid(1);
    // Checked before every other name, so a profile can take away even built-ins such as cd or
    // true. 127 is the shell's usual status for a command that was not found.
    if (lacks(name)) {
        io.error(QStringLiteral("sh: %1: not found").arg(name.left(200)));
        return 127;
    }
    if (name == QLatin1String("true") || name == QLatin1String(":"))
        return 0;
    if (name == QLatin1String("false"))
        return 1;
    if (name == QLatin1String("pwd")) {
        io.printLine(workingDir);
        return 0;
    }
    if (name == QLatin1String("cd"))
        return cmdCd(args, io);
    if (name == QLatin1String("ls"))
        return cmdLs(args, io);
    if (name == QLatin1String("cat"))
        return cmdCat(args, io);
    if (name == QLatin1String("uname"))
        return cmdUname(args, io);
    if (name == QLatin1String("date"))
        return cmdDate(args, io);
    if (name == QLatin1String("ps"))
        return cmdPs(args, io);
    if (name == QLatin1String("dmesg")) {
        io.printLine(cmdDmesg());
        return 0;
    }
    if (name == QLatin1String("query"))
        return cmdQuery(args, io);
    if (name == QLatin1String("help")) {
        io.printLine(helpText());
        return 0;
    }
    if (name == QLatin1String("grow"))
        return cmdGrow(args, io);
    if (name == QLatin1String("busybox"))
        return runBusybox(args, io);
    if (name == QLatin1String("top") || name == QLatin1String("pm")) {
        // Inside a longer line the screens or the install's answers come at once.
        const Outcome outcome = name == QLatin1String("top") ? cmdTop(args) : cmdPm(args);
        // The delays are dropped and the texts joined as they are, so each step but the last must
        // bring its own line break: pm install gives its pkg line with one, then "Success". The
        // status then picks standard output or standard error.
        QString text;
        for (const Step& step : outcome.steps)
            text += step.text;
        (outcome.status == 0 ? io.out : io.err)->line(chopNewline(text));
        return outcome.status;
    }
    // This leaves stream, silence and reboot. They act through fields of Outcome, which the exit
    // status returned here cannot carry.
    if (runsOnItsOwn(name)) {
        io.error(QStringLiteral("sh: %1: runs only as a command line of its own on this box").arg(name));
        return 1;
    }
    const ToolContext context{fs, workingDir, io};
    // ByteTools is asked first, so it would win if both tool sets had the same name.
    if (ByteTools::has(name))
        return ByteTools::run(name, args, context);
    if (BoxFileTools::has(name))
        return BoxFileTools::run(name, args, context);
    io.error(QStringLiteral("sh: %1: not found").arg(name.left(200)));
    return 127;
}

int BoxCommands::runBusybox(const Args& args, const CommandIo& io)
{
    // A bare busybox prints a banner and the applets separated by commas; --list prints one per
    // line without the banner. Both leave out tools the profile lacks.
    if (args.isEmpty() || args.first() == QLatin1String("--list")) {
        if (args.isEmpty())
            io.printLine(QStringLiteral("BusyBox v1.31.1 (sandbox) multi-call binary.\n\nCurrently defined functions:"));
        QStringList applets;
        for (const QString& applet : busyboxApplets()) {
            if (!lacks(applet))
                applets << applet;
        }
        io.printLine(applets.join(args.isEmpty() ? QStringLiteral(", ") : QStringLiteral("\n")));
        return 0;
    }
    const QString& applet = args.first();
    // The list holds neither busybox itself nor names such as cd and top, so the call back into
    // runCommand goes one level deep and cannot reach them.
    if (!busyboxApplets().contains(applet)) {
        io.error(QStringLiteral("%1: applet not found").arg(applet.left(200)));
        return 127;
    }
    // A tool the box lacks is missing from its busybox too; runCommand says so.
    return runCommand(args, io);
}

// Words the failure for cd, ls, cat, grow and pm. Ok is a valid argument: it means the path was
// well formed but find() returned nothing, and it shares the final message.
QString BoxCommands::pathError(const QString& command, const QString& path, VirtualFileSystem::Resolve how) const
{
    switch (how) {
    case VirtualFileSystem::Resolve::OutsideTree:
        return QStringLiteral("%1: %2: Permission denied (outside the box's file tree)").arg(command, path);
    case VirtualFileSystem::Resolve::TooLong:
        return QStringLiteral("%1: File name too long").arg(command);
    case VirtualFileSystem::Resolve::Empty:
        return QStringLiteral("%1: : No such file or directory").arg(command);
    case VirtualFileSystem::Resolve::Ok:
        break;
    }
    return QStringLiteral("%1: %2: No such file or directory").arg(command, path.left(200));
}

int BoxCommands::cmdCd(const Args& args, const CommandIo& io)
{
    const QString target = args.isEmpty() ? QLatin1String(VirtualFileSystem::kExeDir) : args.first();
    QString absolute;
    // find() is called only for a path that resolved, since absolute has no use otherwise. A null
    // node therefore covers both kinds of failure, and how tells pathError which one it was. ls
    // and cat follow the same pattern.
    const auto how = fs.resolve(workingDir, target, &absolute);
    const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
    if (!node) {
        io.error(pathError(QStringLiteral("cd"), target, how));
        return 1;
    }
    if (!node->isDir()) {
        io.error(QStringLiteral("cd: %1: Not a directory").arg(target));
        return 1;
    }
    // Set only after both checks, so a failed cd leaves the directory as it was. The resolved path
    // is stored, not the typed one, because it is the base for later relative paths.
    workingDir = absolute;
    io.printLine(workingDir); // the agent answers every command; here with the new working directory
    return 0;
}

int BoxCommands::cmdLs(const Args& args, const CommandIo& io) const
{
    bool longForm = false, all = false;
    QStringList paths;
    for (const QString& a : args) {
        // Letters can be combined, as in -la. A lone "-" counts as a path, and -1 is accepted
        // without effect because the output has one name per line anyway.
        if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            for (const QChar f : a.mid(1)) {
                if (f == QLatin1Char('l'))
                    longForm = true;
                else if (f == QLatin1Char('a'))
                    all = true;
                else if (f != QLatin1Char('1')) {
                    io.error(QStringLiteral("ls: Unknown option '%1'").arg(f));
                    return 1;
                }
            }
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty())
        paths << QStringLiteral(".");

    // The C locale keeps the dates the same whatever the host's language settings are.
    const QLocale c = QLocale::c();
    auto line = [&](const QString& name, const VirtualFileSystem::Node& node) {
        if (!longForm)
            return name;
        // The first match wins: directory, null device, executable, plain file. Modes and the root
        // owner are derived from the node alone, so a profile's read-only directories do not show
        // here.
        const QString mode = node.isDir() ? QStringLiteral("drwxr-xr-x")
            : node.type == VirtualFileSystem::Type::NullDevice ? QStringLiteral("crw-rw-rw-")
            : node.executable ? QStringLiteral("-rwxr-xr-x")
                              : QStringLiteral("-rw-r--r--");
        const QString size = node.isDir() ? QString(8, QLatin1Char(' ')) : QStringLiteral("%1").arg(node.size, 8);
        // The four values go in with one arg() call, so a file name that contains "%1" is not
        // taken for a placeholder.
        return QStringLiteral("%1 root     root     %2 %3 %4")
            .arg(mode, size, c.toString(node.modified, QStringLiteral("yyyy-MM-dd hh:mm")), name);
    };

    int status = 0;
    // A path that fails sets the status to 1 and the loop goes on, so the remaining paths are
    // still listed.
    for (const QString& p : paths) {
        QString absolute;
        const auto how = fs.resolve(workingDir, p, &absolute);
        const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
        if (!node) {
            io.error(pathError(QStringLiteral("ls"), p, how));
            status = 1;
            continue;
        }
        if (!node->isDir()) {
            io.printLine(line(p, *node));
            continue;
        }
        if (paths.size() > 1)
            io.printLine(p + QLatin1Char(':'));
        if (all) {
            io.printLine(line(QStringLiteral("."), *node));
            io.printLine(line(QStringLiteral(".."), *node));
        }
        // The root already ends in a slash: "/" stays as it is while "/data" becomes "/data/",
        // which avoids a double slash in the lookup below. That lookup relies on list() returning
        // only names that find() knows.
        const QString prefix = absolute == QLatin1String("/") ? absolute : absolute + QLatin1Char('/');
        for (const QString& name : fs.list(absolute)) {
            if (all || !name.startsWith(QLatin1Char('.')))
                io.printLine(line(name, *fs.find(prefix + name)));
        }
    }
    return status;
}

int BoxCommands::cmdCat(const Args& args, const CommandIo& io) const
{
    // Without a file or a pipe there is no input to read, so this is refused instead of waiting
    // for typed text.
    if (args.isEmpty() && io.in->isTerminal()) {
        io.error(QStringLiteral("cat: no file named; this box's cat does not read standard input"));
        return 1;
    }
    int status = 0;
    // No arguments are treated as a single "-", so a bare cat at the end of a pipe uses the same
    // branch as an explicit one. The temporary list lives until the loop ends.
    for (const QString& p : args.isEmpty() ? Args{QStringLiteral("-")} : args) {
        if (p == QLatin1String("-")) {
            io.print(io.in->readAll());
            continue;
        }
        QString absolute;
        const auto how = fs.resolve(workingDir, p, &absolute);
        const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
        if (!node) {
            io.error(pathError(QStringLiteral("cat"), p, how));
            status = 1;
            continue;
        }
        if (node->isDir()) {
            io.error(QStringLiteral("cat: %1: Is a directory").arg(p));
            status = 1;
            continue;
        }
        // A person reads the answer: bytes that are not text are shown by their size. A pipe
        // or a file gets them all.
        if (io.outIsAnswer() && node->generated) {
            // Decided by the node's flag and size alone, so the content of a generated file is not
            // read just to be turned down. The status stays 0.
            io.printLine(QStringLiteral("cat: %1: binary file of %2 bytes, not shown").arg(p).arg(node->size));
            continue;
        }
        // For other files only the content tells whether it is text, so it is read first and then
        // either shown or replaced by its size.
        const QByteArray bytes = fs.readAll(absolute);
        if (io.outIsAnswer() && !isText(bytes))
            io.printLine(QStringLiteral("cat: %1: binary file of %2 bytes, not shown").arg(p).arg(node->size));
        else
            io.print(bytes);
    }
    return status;
}

int BoxCommands::cmdUname(const Args& args, const CommandIo& io) const
{
    const QString sysname = QStringLiteral("Linux");
    const QString node = QStringLiteral("ktvbox-") + identity.number;
    const QString release = QStringLiteral("3.18.79");
    const QString version = QStringLiteral("#1 SMP PREEMPT Tue Mar 5 10:00:00 CST 2019");
    const QString machine = QStringLiteral("armv7l");
    if (args.isEmpty()) {
        io.printLine(sysname);
        return 0;
    }
    QStringList parts;
    for (const QString& a : args) {
        if (!a.startsWith(QLatin1Char('-')) || a.size() < 2) {
            io.error(QStringLiteral("uname: extra operand '%1'").arg(a));
            return 1;
        }
        for (const QChar f : a.mid(1)) {
            // Single letters append in the order typed, so -rs prints the release before the name,
            // while a replaces what was gathered so far. Nothing is printed until all options have
            // been accepted. A character outside Latin-1 converts to 0 and ends in the default
            // case.
            switch (f.toLatin1()) {
            case 'a': parts = QStringList{sysname, node, release, version, machine}; break;
            case 's': parts << sysname; break;
            case 'n': parts << node; break;
            case 'r': parts << release; break;
            case 'v': parts << version; break;
            case 'm': parts << machine; break;
            default: io.error(QStringLiteral("uname: invalid option -- '%1'").arg(f)); return 1;
            }
        }
    }
    io.printLine(parts.join(QLatin1Char(' ')));
    return 0;
}

int BoxCommands::cmdDate(const Args& args, const CommandIo& io) const
{
    if (!args.isEmpty()) {
        io.error(QStringLiteral("date: this box does not take options or set the clock"));
        return 1;
    }
    // The clock is read once, so date and time belong to the same moment. It is the host's local
    // time; the day is padded to two places with a space, so the 5th prints as " 5".
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    // Like "%a %b %e %H:%M:%S %Z %Y".
    io.printLine(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.toString(now, QStringLiteral("ddd MMM")))
                     .arg(now.date().day(), 2)
                     .arg(c.toString(now, QStringLiteral("hh:mm:ss")))
                     .arg(now.timeZoneAbbreviation())
                     .arg(now.date().year()));
    return 0;
}

int BoxCommands::cmdPs(const Args& args, const CommandIo& io) const
{
    QStringList out{QStringLiteral("USER     PID   PPID  VSIZE  RSS     WCHAN    PC         NAME")};
    for (const Process& p : kProcesses) {
        const QString name = QString::fromLatin1(p.name);
        // A row is kept if its name contains at least one of the arguments, with case respected:
        // "ps nginx" gives pids 205 and 206. The header is printed even when nothing matches, with
        // status 0.
        bool wanted = args.isEmpty();
        for (const QString& a : args)
            wanted = wanted || name.contains(a);
        if (!wanted)
            continue;
        // Negative widths align to the left, which keeps the columns under the header.
        out << QStringLiteral("%1 %2 %3 %4 %5 c01b4b0c 0001b5c8 S %6")
                   .arg(QString::fromLatin1(p.user), -8)
                   .arg(p.pid, -5)
                   .arg(p.ppid, -5)
                   .arg(p.vsize, -6)
                   .arg(p.rss, -6)
                   .arg(name);
    }
    io.printLine(out.join(QLatin1Char('\n')));
    return 0;
}

int BoxCommands::cmdGrow(const Args& args, const CommandIo& io)
{
    // A wrong number of arguments gives -1 as well, so the check below covers it, and args.at(0)
    // can be read after it. The upper limit is 64 times 1048576, or 67108864 bytes per second.
    const qint64 rate = args.size() == 3 ? streamed::byteCount(args.at(1), 1, qint64(64) << 20) : -1;
    bool ok = false;
    const int seconds = args.value(2).toInt(&ok);
    if (rate < 0 || !ok || seconds < 1 || seconds > 3600) {
        io.error(QStringLiteral("usage: grow FILE BYTES_PER_SECOND SECONDS\n"
                                "  appends numbered 64-byte lines in the background; BYTES_PER_SECOND 1 to 64m "
                                "(k and m suffixes), SECONDS 1 to 3600"));
        return 1;
    }
    QString absolute;
    const auto how = fs.resolve(workingDir, args.at(0), &absolute);
    if (how != VirtualFileSystem::Resolve::Ok) {
        io.error(pathError(QStringLiteral("grow"), args.at(0), how));
        return 1;
    }
    // Errors have to be found before start(): the growing goes on in the background after this
    // command has returned 0, when it can no longer report to the caller.
    const VirtualFileSystem::Error error = fs.openForWrite(absolute, false);
    if (error != VirtualFileSystem::Error::None) {
        io.error(QStringLiteral("grow: %1: %2").arg(args.at(0), VirtualFileSystem::errorText(error)));
        return 1;
    }
    grower.start(absolute, rate, seconds);
    return 0;
}

QString BoxCommands::topSnapshot(int iteration, int maxRows) const
{
    // The seed depends only on the screen number and the boot time. cmdTop counts from 0 on each
    // call, so a bare top repeats the same figures until the next reboot.
    const quint32 seed = mix(static_cast<quint32>(iteration) * 2654435761U + static_cast<quint32>(bootSeconds));
    // Percentages of 0 to 29 and 0 to 11. The next summary line triples them: 12 and 5 give 36, 15
    // and an idle share of 276, which add up to 327. Idle cannot fall below 207.
    const int user = static_cast<int>(seed % 30), system = static_cast<int>((seed >> 8) % 12);
    QStringList out;
    out << QString();
    out << QStringLiteral("User %1%, System %2%, IOW 0%, IRQ 0%").arg(user).arg(system);
    out << QStringLiteral("User %1 + Nice 0 + Sys %2 + Idle %3 + IOW 0 + IRQ 0 + SIRQ 0 = 327")
               .arg(user * 3)
               .arg(system * 3)
               .arg(327 - user * 3 - system * 3);
    out << QString();
    out << QStringLiteral("  PID PR CPU% S  #THR     VSS     RSS PCY UID      Name");
    int rows = 0;
    for (const Process& p : kProcesses) {
        if (rows++ >= maxRows)
            break;
        // From 0 to 8 percent, derived from seed and pid, so a process changes from screen to
        // screen. These figures are independent of the summary and do not add up to it.
        const int cpu = static_cast<int>(mix(seed + static_cast<quint32>(p.pid)) % 9);
        out << QStringLiteral("%1  0 %2% S %3 %4K %5K  fg %6 %7")
                   .arg(p.pid, 5)
                   .arg(cpu, 3)
                   .arg(1 + p.pid % 17, 5)
                   .arg(p.vsize, 7)
                   .arg(p.rss, 7)
                   .arg(QString::fromLatin1(p.user), -8)
                   .arg(QString::fromLatin1(p.name));
    }
    // The final line break lets runCommand join several screens directly, and the empty first line
    // separates them.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

BoxCommands::Outcome BoxCommands::cmdTop(const Args& args) const
{
    // A bare "top" shows one screen; with arguments it streams screens over time, never forever.
    int count = args.isEmpty() ? 1 : 5;
    double delaySeconds = 1.0;
    int maxRows = 10;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Reads the word after an option and moves i past it, so the loop does not take it for an
        // option. A number below min is refused and one above max is lowered: -n 500 gives 60.
        // Counts lose their fraction later, so -n 2.7 gives 2.
        auto value = [&](double min, double max, double* out) {
            if (i + 1 >= args.size())
                return false;
            bool ok = false;
            const double v = args.at(++i).toDouble(&ok);
            if (!ok || v < min)
                return false;
            *out = qMin(v, max);
            return true;
        };
        double v = 0;
        if (a == QLatin1String("-n")) {
            if (!value(1, kMaxTopIterations, &v))
                return failed(QStringLiteral("top: -n needs a count from 1 to %1").arg(kMaxTopIterations));
            count = static_cast<int>(v);
        } else if (a == QLatin1String("-d")) {
            if (!value(0.2, kMaxTopDelaySeconds, &v))
                return failed(QStringLiteral("top: -d needs a delay of at least 0.2 seconds"));
            delaySeconds = v;
        } else if (a == QLatin1String("-m")) {
            if (!value(1, 50, &v))
                return failed(QStringLiteral("top: -m needs a row count"));
            maxRows = static_cast<int>(v);
        } else if (a == QLatin1String("-t")) {
            // threads view: shown like the process view here
        } else if (a == QLatin1String("-s")) {
            ++i; // sort column: ignored
        } else {
            return failed(QStringLiteral("top: invalid option %1").arg(a.left(40)));
        }
    }
    // All screens are built now and only their delivery is spread out. A delay counts from the
    // previous step, so -n 3 -d 2 gives 0, 2000 and 2000 ms, and screens at 0, 2 and 4 seconds.
    Outcome outcome;
    for (int k = 0; k < count; ++k)
        outcome.steps.push_back({k == 0 ? 0 : static_cast<int>(delaySeconds * 1000), topSnapshot(k, maxRows)});
    return outcome;
}

BoxCommands::Outcome BoxCommands::cmdPm(const Args& args)
{
    const QString usage = QStringLiteral("usage: pm install [-r] PATH\n       pm list packages");
    if (args.isEmpty())
        return failed(usage);
    if (args.first() == QLatin1String("list") && args.value(1) == QLatin1String("packages")) {
        QStringList out;
        for (const QString& p : packages)
            out << QStringLiteral("package:") + p;
        return single(out.join(QLatin1Char('\n')));
    }
    if (args.first() != QLatin1String("install"))
        return failed(usage);

    // Words with a leading dash are skipped without a check, and if several paths are given the
    // last one counts.
    QString path;
    for (int i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1Char('-')))
            path = args.at(i);
    }
    if (path.isEmpty())
        return failed(QStringLiteral("Error: APK path not specified"));
    QString absolute;
    const auto how = fs.resolve(workingDir, path, &absolute);
    if (how != VirtualFileSystem::Resolve::Ok)
        return failed(pathError(QStringLiteral("Error"), path, how));
    const VirtualFileSystem::Node* node = fs.find(absolute);
    if (!node)
        return failed(QStringLiteral("Error: Unable to open file: %1\nConsider using a file under /data/local/tmp/")
                          .arg(path.left(200)));
    // The file is judged by its name alone, with case respected, and its content is not read. The
    // name handling below relies on this suffix being there.
    if (node->isDir() || !absolute.endsWith(QLatin1String(".apk")))
        return failed(QStringLiteral("\tpkg: %1\nFailure [INSTALL_FAILED_INVALID_APK]").arg(absolute));

    // Takes the last path part, drops ".apk" and cuts at the first dash:
    // "/data/local/tmp/Player-2.1.apk" becomes "Player-2.1", then "Player", then
    // "com.marvo.player".
    const QString package = QStringLiteral("com.marvo.") +
        absolute.section(QLatin1Char('/'), -1).chopped(4).section(QLatin1Char('-'), 0, 0).toLower();
    // Installing the same package again keeps a single entry. The list changes at once, before the
    // "Success" step is due.
    if (!packages.contains(package))
        packages << package;
    debugLog.add(QStringLiteral("package installed: ") + absolute);
    Outcome outcome;
    // This step needs its own line break because "Success" follows it. That last step has none, as
    // an Outcome's text ends without one.
    outcome.steps.push_back({0, QStringLiteral("\tpkg: %1\n").arg(absolute)});
    outcome.steps.push_back({installSeconds * 1000, QStringLiteral("Success")});
    return outcome;
}

BoxCommands::Outcome BoxCommands::cmdStream(const Args& args) const
{
    // byteCount signals a bad or out-of-range number with a negative value; as an empty optional
    // it can be checked together with the others below.
    auto size = [](const QString& text, qint64 min, qint64 max) -> std::optional<qint64> {
        const qint64 value = streamed::byteCount(text, min, max);
        return value < 0 ? std::nullopt : std::optional<qint64>(value);
    };
    const QString usage = QStringLiteral(
        "usage: stream BYTES BYTES_PER_SECOND [PIECE_BYTES]\n"
        "  numbered lines of %1 bytes; BYTES 1 to 1024m, BYTES_PER_SECOND 1k to 1024m, PIECE_BYTES 64 to 64k "
        "(default 1k); k and m multiply by 1024 and 1048576")
                              .arg(streamed::kLineBytes);
    if (args.size() < 2 || args.size() > 3)
        return failed(usage);
    // The usage text writes these limits out in words, so both places have to change together. The
    // rate runs from 1024 to 1073741824 bytes per second.
    const std::optional<qint64> bytes = size(args.at(0), 1, streamed::kMaxBytes);
    const std::optional<qint64> rate = size(args.at(1), 1024, qint64(1) << 30);
    const std::optional<qint64> piece =
        args.size() > 2 ? size(args.at(2), 64, streamed::kMaxPieceBytes) : std::optional<qint64>(streamed::kDefaultPieceBytes);
    if (!bytes || !rate || !piece)
        return failed(usage);
    Outcome outcome;
    // Nothing is generated here: the outcome has no steps, only the request that the agent sends
    // paced. The piece size was capped above, so it fits an int.
    outcome.stream = StreamRequest{*bytes, *rate, static_cast<int>(*piece)};
    return outcome;
}

// Uses no state of the box, so each call returns the same 3000 lines, before and after a reboot.
QString BoxCommands::cmdDmesg() const
{
    static const char* const messages[] = {
        "usb 1-1: new high-speed USB device number %1 using ehci-platform",
        "EXT4-fs (sda1): mounted filesystem with ordered data mode, %1 inodes free",
        "audio: codec rt5640 sample rate 48000 Hz, period %1 frames",
        "eth0: link up, 100Mbps, full-duplex, lpa 0x%1",
        "lowmemorykiller: free %1 kB, cache within limits",
        "mali: GPU frequency set to %1 MHz",
        "hdmi: sink reports %1 audio channels",
        "ktv: decoder buffer refill, %1 packets queued",
    };
    QString out;
    out.reserve(200000);
    for (int i = 0; i < 3000; ++i) {
        const quint32 r = mix(static_cast<quint32>(i) + 17U);
        // The random part stays below 70000, less than the 73511 between lines, so the time stamps
        // rise by at least 3512 microseconds from line to line.
        const qint64 micros = static_cast<qint64>(i) * 73511 + (r % 70000);
        // The fraction is filled with zeros to six digits: 5000123 microseconds print as "[
        // 5.000123]". Without the fill it would read as 5.123.
        out += QStringLiteral("[%1.%2] ")
                   .arg(micros / 1000000, 5)
                   .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
        // The 8 must equal the number of messages above; a larger value would read past the array.
        // The figure put into the message runs from 0 to 4095.
        out += QString::fromLatin1(messages[r % 8]).arg(r % 4096);
        out += QLatin1Char('\n');
    }
    return chopNewline(out);
}

int BoxCommands::cmdQuery(const Args& args, const CommandIo& io) const
{
    if (args.isEmpty()) {
        io.error(QStringLiteral("usage: query vod/debuglog.html"));
        return 1;
    }
    QString page = args.first();
    // Leading slashes are dropped, so "/vod/debuglog.html" finds the page too. The error below
    // quotes the argument as it was typed.
    while (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    if (page == QLatin1String("vod/debuglog.html")) {
        io.printLine(debugLog.page());
        return 0;
    }
    io.error(QStringLiteral("query: %1: 404 Not Found").arg(args.first().left(200)));
    return 1;
}
