#include "sim/BoxCommands.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

constexpr int kMaxTopIterations = 60;
constexpr double kMaxTopDelaySeconds = 10.0;

struct Process {
    const char* user;
    int pid;
    int ppid;
    int vsize;
    int rss;
    const char* name;
};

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
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

QString chopNewline(QString text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

BoxCommands::Outcome single(const QString& text)
{
    BoxCommands::Outcome outcome;
    outcome.steps.push_back({0, text});
    return outcome;
}

QString helpText()
{
    return QStringLiteral(
        "Commands of this box:\n"
        "  pwd | cd [dir] | ls [-l] [-a] [path...] | cat file... | echo text...\n"
        "  uname [-a|-s|-n|-r|-m] | date | ps [name] | top [-n count] [-d seconds] [-m rows]\n"
        "  pm install path.apk | pm list packages | dmesg | reboot\n"
        "  query vod/debuglog.html | silence seconds (answer nothing for a while)\n"
        "  stream bytes bytesPerSecond [pieceBytes] (numbered 64-byte lines, paced; k and m suffixes)\n"
        "Shortcuts in the console: cd <exe>, cd <config>, cd <disk>, cd <data>");
}

} // namespace

BoxCommands::BoxCommands(BoxIdentity boxIdentity, int installTakesSeconds)
    : identity(std::move(boxIdentity)),
      installSeconds(installTakesSeconds),
      bootSeconds(QDateTime::currentSecsSinceEpoch() - 3600),
      fs(identity.number, identity.name),
      debugLog(bootSeconds),
      workingDir(QLatin1String(VirtualFileSystem::kExeDir)),
      packages({QStringLiteral("com.marvo.ktv"), QStringLiteral("com.android.settings"),
          QStringLiteral("com.android.providers.settings")})
{
}

void BoxCommands::rebooted()
{
    workingDir = QLatin1String(VirtualFileSystem::kExeDir);
    bootSeconds = QDateTime::currentSecsSinceEpoch();
    debugLog.add(QStringLiteral("system boot completed"));
}

bool BoxCommands::splitWords(const QString& line, QStringList* words, QString* error)
{
    words->clear();
    QString word;
    bool inWord = false;
    QChar quote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < line.size()
                && QStringLiteral("\"\\").contains(line.at(i + 1))) {
                word += line.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                *words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < line.size())
                word += line.at(++i);
        } else if (QStringLiteral("|;&<>`$(){}").contains(c)) {
            *error = QStringLiteral("sh: \"%1\": pipes, redirections, variables and other shell syntax "
                                    "are not supported by this box's agent").arg(c);
            return false;
        } else {
            word += c;
        }
    }
    if (!quote.isNull()) {
        *error = QStringLiteral("sh: syntax error: unterminated quoted string");
        return false;
    }
    if (inWord)
        *words << word;
    return true;
}

BoxCommands::Outcome BoxCommands::run(const QString& commandLine)
{
    QStringList words;
    QString error;
    if (!splitWords(commandLine, &words, &error))
        return single(error);
    if (words.isEmpty())
        return single(QString());
    debugLog.add(QStringLiteral("remote debug: ") + commandLine.left(120));

    const QString name = words.takeFirst();
    if (name == QLatin1String("pwd"))
        return single(workingDir);
    if (name == QLatin1String("cd"))
        return single(cmdCd(words));
    if (name == QLatin1String("ls"))
        return single(cmdLs(words));
    if (name == QLatin1String("cat"))
        return single(cmdCat(words));
    if (name == QLatin1String("echo")) {
        if (!words.isEmpty() && words.first() == QLatin1String("-n"))
            words.removeFirst();
        return single(words.join(QLatin1Char(' ')));
    }
    if (name == QLatin1String("uname"))
        return single(cmdUname(words));
    if (name == QLatin1String("date"))
        return single(cmdDate(words));
    if (name == QLatin1String("ps"))
        return single(cmdPs(words));
    if (name == QLatin1String("top"))
        return cmdTop(words);
    if (name == QLatin1String("pm"))
        return cmdPm(words);
    if (name == QLatin1String("dmesg"))
        return single(cmdDmesg());
    if (name == QLatin1String("query"))
        return single(cmdQuery(words));
    if (name == QLatin1String("help"))
        return single(helpText());
    if (name == QLatin1String("stream"))
        return cmdStream(words);
    if (name == QLatin1String("silence")) {
        // A sandbox tool for tests of silence: the box stays on but answers nothing for a while.
        bool ok = false;
        const int seconds = words.value(0).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            return single(QStringLiteral("usage: silence SECONDS (1 to 3600)"));
        Outcome outcome = single(QStringLiteral("silent for %1 s").arg(seconds));
        outcome.silenceSeconds = seconds;
        return outcome;
    }
    if (name == QLatin1String("reboot")) {
        debugLog.add(QStringLiteral("reboot requested by remote debug"));
        Outcome outcome = single(QStringLiteral("reboot: the box restarts now; switch remote debugging on again "
                                                "once it is back"));
        outcome.reboot = true;
        return outcome;
    }
    return single(QStringLiteral("sh: %1: not found").arg(name.left(200)));
}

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

QString BoxCommands::cmdCd(const Args& args)
{
    const QString target = args.isEmpty() ? QLatin1String(VirtualFileSystem::kExeDir) : args.first();
    QString absolute;
    const auto how = fs.resolve(workingDir, target, &absolute);
    if (how != VirtualFileSystem::Resolve::Ok)
        return pathError(QStringLiteral("cd"), target, how);
    const VirtualFileSystem::Node* node = fs.find(absolute);
    if (!node)
        return pathError(QStringLiteral("cd"), target, how);
    if (!node->isDir)
        return QStringLiteral("cd: %1: Not a directory").arg(target);
    workingDir = absolute;
    return workingDir; // the agent answers every command; here with the new working directory
}

QString BoxCommands::cmdLs(const Args& args) const
{
    bool longForm = false, all = false;
    QStringList paths;
    for (const QString& a : args) {
        if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            for (const QChar f : a.mid(1)) {
                if (f == QLatin1Char('l'))
                    longForm = true;
                else if (f == QLatin1Char('a'))
                    all = true;
                else if (f != QLatin1Char('1'))
                    return QStringLiteral("ls: Unknown option '%1'").arg(f);
            }
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty())
        paths << QStringLiteral(".");

    const QLocale c = QLocale::c();
    auto line = [&](const QString& name, const VirtualFileSystem::Node& node) {
        if (!longForm)
            return name;
        const QString mode = node.isDir ? QStringLiteral("drwxr-xr-x")
                                        : (node.binary ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
        const QString size = node.isDir ? QString(8, QLatin1Char(' ')) : QStringLiteral("%1").arg(node.size, 8);
        return QStringLiteral("%1 root     root     %2 %3 %4")
            .arg(mode, size, c.toString(node.modified, QStringLiteral("yyyy-MM-dd hh:mm")), name);
    };

    QStringList out;
    for (const QString& p : paths) {
        QString absolute;
        const auto how = fs.resolve(workingDir, p, &absolute);
        const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
        if (!node) {
            out << pathError(QStringLiteral("ls"), p, how);
            continue;
        }
        if (!node->isDir) {
            out << line(p, *node);
            continue;
        }
        if (paths.size() > 1)
            out << p + QLatin1Char(':');
        if (all) {
            out << line(QStringLiteral("."), *node);
            out << line(QStringLiteral(".."), *node);
        }
        const QString prefix = absolute == QLatin1String("/") ? absolute : absolute + QLatin1Char('/');
        for (const QString& name : fs.list(absolute))
            out << line(name, *fs.find(prefix + name));
    }
    return out.join(QLatin1Char('\n'));
}

QString BoxCommands::cmdCat(const Args& args) const
{
    if (args.isEmpty())
        return QStringLiteral("cat: no file named; this box's cat does not read standard input");
    QString out;
    for (const QString& p : args) {
        QString absolute;
        const auto how = fs.resolve(workingDir, p, &absolute);
        const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
        QString piece;
        if (!node)
            piece = pathError(QStringLiteral("cat"), p, how) + QLatin1Char('\n');
        else if (node->isDir)
            piece = QStringLiteral("cat: %1: Is a directory\n").arg(p);
        else if (node->binary)
            piece = QStringLiteral("cat: %1: binary file of %2 bytes, not shown\n").arg(p).arg(node->size);
        else
            piece = QString::fromUtf8(node->content);
        out += piece;
    }
    return chopNewline(out);
}

QString BoxCommands::cmdUname(const Args& args) const
{
    const QString sysname = QStringLiteral("Linux");
    const QString node = QStringLiteral("ktvbox-") + identity.number;
    const QString release = QStringLiteral("3.18.79");
    const QString version = QStringLiteral("#1 SMP PREEMPT Tue Mar 5 10:00:00 CST 2019");
    const QString machine = QStringLiteral("armv7l");
    if (args.isEmpty())
        return sysname;
    QStringList parts;
    for (const QString& a : args) {
        if (!a.startsWith(QLatin1Char('-')) || a.size() < 2)
            return QStringLiteral("uname: extra operand '%1'").arg(a);
        for (const QChar f : a.mid(1)) {
            switch (f.toLatin1()) {
            case 'a': parts = QStringList{sysname, node, release, version, machine}; break;
            case 's': parts << sysname; break;
            case 'n': parts << node; break;
            case 'r': parts << release; break;
            case 'v': parts << version; break;
            case 'm': parts << machine; break;
            default: return QStringLiteral("uname: invalid option -- '%1'").arg(f);
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString BoxCommands::cmdDate(const Args& args) const
{
    if (!args.isEmpty())
        return QStringLiteral("date: this box does not take options or set the clock");
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    // Like "%a %b %e %H:%M:%S %Z %Y".
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(c.toString(now, QStringLiteral("ddd MMM")))
        .arg(now.date().day(), 2)
        .arg(c.toString(now, QStringLiteral("hh:mm:ss")))
        .arg(now.timeZoneAbbreviation())
        .arg(now.date().year());
}

QString BoxCommands::cmdPs(const Args& args) const
{
    QStringList out{QStringLiteral("USER     PID   PPID  VSIZE  RSS     WCHAN    PC         NAME")};
    for (const Process& p : kProcesses) {
        const QString name = QString::fromLatin1(p.name);
        bool wanted = args.isEmpty();
        for (const QString& a : args)
            wanted = wanted || name.contains(a);
        if (!wanted)
            continue;
        out << QStringLiteral("%1 %2 %3 %4 %5 c01b4b0c 0001b5c8 S %6")
                   .arg(QString::fromLatin1(p.user), -8)
                   .arg(p.pid, -5)
                   .arg(p.ppid, -5)
                   .arg(p.vsize, -6)
                   .arg(p.rss, -6)
                   .arg(name);
    }
    return out.join(QLatin1Char('\n'));
}

QString BoxCommands::topSnapshot(int iteration, int maxRows) const
{
    const quint32 seed = mix(static_cast<quint32>(iteration) * 2654435761U + static_cast<quint32>(bootSeconds));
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
                return single(QStringLiteral("top: -n needs a count from 1 to %1").arg(kMaxTopIterations));
            count = static_cast<int>(v);
        } else if (a == QLatin1String("-d")) {
            if (!value(0.2, kMaxTopDelaySeconds, &v))
                return single(QStringLiteral("top: -d needs a delay of at least 0.2 seconds"));
            delaySeconds = v;
        } else if (a == QLatin1String("-m")) {
            if (!value(1, 50, &v))
                return single(QStringLiteral("top: -m needs a row count"));
            maxRows = static_cast<int>(v);
        } else if (a == QLatin1String("-t")) {
            // threads view: shown like the process view here
        } else if (a == QLatin1String("-s")) {
            ++i; // sort column: ignored
        } else {
            return single(QStringLiteral("top: invalid option %1").arg(a.left(40)));
        }
    }
    Outcome outcome;
    for (int k = 0; k < count; ++k)
        outcome.steps.push_back({k == 0 ? 0 : static_cast<int>(delaySeconds * 1000), topSnapshot(k, maxRows)});
    return outcome;
}

BoxCommands::Outcome BoxCommands::cmdPm(const Args& args)
{
    const QString usage = QStringLiteral("usage: pm install [-r] PATH\n       pm list packages");
    if (args.isEmpty())
        return single(usage);
    if (args.first() == QLatin1String("list") && args.value(1) == QLatin1String("packages")) {
        QStringList out;
        for (const QString& p : packages)
            out << QStringLiteral("package:") + p;
        return single(out.join(QLatin1Char('\n')));
    }
    if (args.first() != QLatin1String("install"))
        return single(usage);

    QString path;
    for (int i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1Char('-')))
            path = args.at(i);
    }
    if (path.isEmpty())
        return single(QStringLiteral("Error: APK path not specified"));
    QString absolute;
    const auto how = fs.resolve(workingDir, path, &absolute);
    if (how != VirtualFileSystem::Resolve::Ok)
        return single(pathError(QStringLiteral("Error"), path, how));
    const VirtualFileSystem::Node* node = fs.find(absolute);
    if (!node)
        return single(QStringLiteral("Error: Unable to open file: %1\nConsider using a file under /data/local/tmp/")
                          .arg(path.left(200)));
    if (node->isDir || !absolute.endsWith(QLatin1String(".apk")))
        return single(QStringLiteral("\tpkg: %1\nFailure [INSTALL_FAILED_INVALID_APK]").arg(absolute));

    const QString package = QStringLiteral("com.marvo.") +
        absolute.section(QLatin1Char('/'), -1).chopped(4).section(QLatin1Char('-'), 0, 0).toLower();
    if (!packages.contains(package))
        packages << package;
    debugLog.add(QStringLiteral("package installed: ") + absolute);
    Outcome outcome;
    outcome.steps.push_back({0, QStringLiteral("\tpkg: %1\n").arg(absolute)});
    outcome.steps.push_back({installSeconds * 1000, QStringLiteral("Success")});
    return outcome;
}

BoxCommands::Outcome BoxCommands::cmdStream(const Args& args) const
{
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
        return single(usage);
    const std::optional<qint64> bytes = size(args.at(0), 1, streamed::kMaxBytes);
    const std::optional<qint64> rate = size(args.at(1), 1024, qint64(1) << 30);
    const std::optional<qint64> piece =
        args.size() > 2 ? size(args.at(2), 64, streamed::kMaxPieceBytes) : std::optional<qint64>(streamed::kDefaultPieceBytes);
    if (!bytes || !rate || !piece)
        return single(usage);
    Outcome outcome;
    outcome.stream = StreamRequest{*bytes, *rate, static_cast<int>(*piece)};
    return outcome;
}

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
        const qint64 micros = static_cast<qint64>(i) * 73511 + (r % 70000);
        out += QStringLiteral("[%1.%2] ")
                   .arg(micros / 1000000, 5)
                   .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
        out += QString::fromLatin1(messages[r % 8]).arg(r % 4096);
        out += QLatin1Char('\n');
    }
    return chopNewline(out);
}

QString BoxCommands::cmdQuery(const Args& args) const
{
    if (args.isEmpty())
        return QStringLiteral("usage: query vod/debuglog.html");
    QString page = args.first();
    while (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    if (page == QLatin1String("vod/debuglog.html"))
        return debugLog.page();
    return QStringLiteral("query: %1: 404 Not Found").arg(args.first().left(200));
}
