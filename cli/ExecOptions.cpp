/*
 * Turns rd-exec's argument list into the fields of ExecOptions, or into one message saying why the
 * line is refused. parse() declares the options, lets QCommandLineParser split the line, answers
 * help and version, then stores the values and tests how they combine, stopping at the first
 * problem. readTransfers() does the same for the copy options on parse()'s behalf.
 * applyPortsSpec() runs twice in a normal start: parse() tries the text on a copy of the
 * endpoints, and runExec() later applies it to the real ones. Fields are stored along the way, so
 * after a refusal they may hold part of the line.
 */
#include "cli/ExecOptions.h"

#include "cli/ExitCodes.h"
#include "session/wire/CommandVocabulary.h"
#include "util/Endpoints.h"
#include "util/PortsSpec.h"

#include <QCommandLineParser>

namespace {

// Looks its text up on each call, so the translation has to be installed before parse() runs;
// runExec() does that first. The exit code table is appended rather than written into the text.
QString description()
{
    return ExecOptions::tr(
               "Runs shell commands on karaoke set-top boxes from a terminal, as the Remote Debugger\n"
               "console does: signs in to the cloud, switches the box's remote-debug agent on,\n"
               "connects (directly or through the relay), sends each command in turn and prints its\n"
               "output. With --targets, runs the same commands on each box of a list, several at once.\n"
               "With --pull or --push, copies files from or to each box first, verified by MD5.\n"
               "\n"
               "  rd-exec --user demo --target 300000002 -- 'ls -l /system/bin'\n"
               "  rd-exec --user demo --targets shop-17.txt --out logs/ -- 'cat /proc/uptime' df\n"
               "  rd-exec --user demo --targets shop-17.txt --out logs/ --pull /data/anr/traces.txt --to anr/\n"
               "  rd-exec --user demo --target 127.0.0.1 --push app.apk --to /data/local/tmp/ -- \\\n"
               "      'pm install -r /data/local/tmp/app.apk'\n"
               "\n"
               "The password comes from the console's credential store when --user is the user name\n"
               "the console remembers, else from --password-file or --password-stdin; never from the\n"
               "command line.\n"
               "\n"
               "Exit status (the transport only; the protocol carries no remote exit status):\n")
        + exitCodeTable();
}

// The most boxes at once: far more than the protocol's waits need to keep a port busy (see
// docs/benchmarks.md), few enough that a typo does not start thousands of logins.
constexpr int kMostParallel = 256;

// Accepts whole numbers from `minimum` to 3600000, both included, and leaves `*value` alone on
// failure, so a default stored there survives. --test-speed-up is read with it too, although that
// is a divisor and not a time: "0" passes for --settle (minimum 0) and fails there (minimum 1).
bool readMs(const QString& text, int minimum, int* value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < minimum || v > 3600000)
        return false;
    *value = v;
    return true;
}

// Works on its own copy of the option and returns it. Hiding touches the help text only; the
// parser still accepts the option.
QCommandLineOption hidden(QCommandLineOption o)
{
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    return o;
}

} // namespace

// True also for help and version, which return before --user, a target or a command is asked for,
// so the caller has to look at `mode` before using the other fields. On false, `*error` holds the
// reason. Commands are appended to the list, so the call expects an object that has not parsed a
// line yet.
bool ExecOptions::parse(const QStringList& arguments, QString* error)
{
    // --help shows today's options; --help-all also the old names still taken. Both are built
    // here rather than by addHelpOption, whose --help-all would only be acted on by process(),
    // which ends the program.
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                        tr("Prints the options and exit codes."));
    const QCommandLineOption helpAllOption(QStringLiteral("help-all"),
                                           tr("Prints the options, old names still taken included, and exit codes."));
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}, tr("Prints the version."));
    const QCommandLineOption userOption(QStringLiteral("user"), tr("Cloud console user name."), tr("name"));
    const QCommandLineOption targetOption(QStringLiteral("target"),
        tr("The box: device number, IPv4 address or MAC address."), tr("target"));
    const QCommandLineOption targetsOption(QStringLiteral("targets"),
        tr("A file with one target a line (# comments, blank lines skipped), \"-\" for standard input: "
           "runs the commands on each box. Needs --out."), tr("file"));
    const QCommandLineOption outOption(QStringLiteral("out"),
        tr("Folder for one <target>.log per box, in the console's transcript format."), tr("dir"));
    const QCommandLineOption passwordFileOption(QStringLiteral("password-file"),
        tr("Reads the password from the first line of this file."), tr("file"));
    const QCommandLineOption passwordStdinOption(QStringLiteral("password-stdin"),
        tr("Reads the password from the first line of standard input."));
    const QString settleText = tr("A command's output is complete after this many ms without a piece, or the "
                                  "command's response interval if longer (2000 direct, 5000 relay, 12000 for "
                                  "\"top \" and \"pm install \"). Default 1500.");
    const QCommandLineOption settleOption(QStringLiteral("settle"), settleText, tr("ms"));
    const QCommandLineOption echoOption(QStringLiteral("echo"), tr("Prints \"# <command>\" before each command's output."));
    const QCommandLineOption rawOption(QStringLiteral("raw"),
        tr("Prints and logs the debug-log page as the box sends it, not as the console shows it."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
        tr("With --targets: one JSON object per box on standard output, as each box finishes, with "
           "a SHA-256 of each command's output."));
    // The limit is filled in from kMostParallel here and in the refusal further down, so the help
    // and the check cannot drift apart.
    const QCommandLineOption parallelOption(QStringLiteral("parallel"),
        tr("With --targets: how many boxes run at once (1 to %1, default 16; 1: one after the other).").arg(kMostParallel),
        tr("n"));
    const QCommandLineOption gatherOption(QStringLiteral("gather"),
        tr("With --targets: at the end, for each command, each distinct output once under the boxes "
           "that gave it, largest group first; boxes that failed or were cut short listed apart."));
    const QCommandLineOption pullOption(QStringLiteral("pull"),
        tr("Copies this file of the box (an absolute path) to this computer, before the commands; "
           "may be given several times. Needs --to."), tr("remote"));
    const QCommandLineOption pushOption(QStringLiteral("push"),
        tr("Copies this local file to the box (to each box of --targets), before the commands; may be "
           "given several times. Needs --to. Not with --pull."), tr("local"));
    const QCommandLineOption toOption(QStringLiteral("to"),
        tr("Where the copies go. --pull: the local file, or a folder (an existing one, one ending in "
           "\"/\", or always with several files) created if missing; with --targets each box's files "
           "go to <to>/<target>/. --push: the box's file, or with several files the box's folder "
           "(an absolute path)."), tr("path"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), tr("Writes the session's debug lines on standard error."));
    const QCommandLineOption consolePortOption(QStringLiteral("console-port"),
        tr("For tests: the local UDP port to use instead of the console's own (0: any free port). "
           "A running console of the same user lends rd-exec its own port."), tr("port"));
    const QCommandLineOption portsOption(QStringLiteral("ports"),
        tr("Other ports of the cloud and boxes, as rd-sandbox --any-ports prints them: "
           "\"login=N command=N relay=N agent=N web=N\" (any of them)."), tr("spec"));
    // Absent from --help-all as well: makeParser() lifts the hiding for --quiet alone.
    const QCommandLineOption speedUpOption = hidden(QCommandLineOption(QStringLiteral("test-speed-up"),
        QStringLiteral("Divides every protocol wait (tests)."), QStringLiteral("n")));
    // Named only to refuse it with a reason: a password in argv shows in the process list.
    const QCommandLineOption passwordOption = hidden(QCommandLineOption(QStringLiteral("password"), QString(), QStringLiteral("password")));

    // Sets up a parser with the full option list; it is a lambda because --help-all needs a second
    // parser that differs only in whether --quiet is shown. It returns the --quiet option, which
    // is created inside, so that parse() can ask for its value later. A new option must also join
    // the addOptions() list, or the parser refuses it as unknown.
    const auto makeParser = [&](QCommandLineParser& parser, bool oldNamesShown) {
        parser.setApplicationDescription(description());
        // With one dash, a word is still one option name: "-help" means help, not the letters h,
        // e, l and p.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // The old name of --settle, which read like "print less".
        QCommandLineOption quietOption(QStringLiteral("quiet"), tr("Old name of --settle."), tr("ms"));
        if (!oldNamesShown)
            quietOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOptions({helpOption, helpAllOption, versionOption, userOption, targetOption, targetsOption, outOption,
                           passwordFileOption, passwordStdinOption, settleOption, quietOption, echoOption, rawOption,
                           jsonOption, parallelOption, gatherOption, pullOption, pushOption, toOption, verboseOption, consolePortOption, portsOption, speedUpOption, passwordOption});
        parser.addPositionalArgument(QStringLiteral("commands"), tr("The commands, each one argument, after \"--\"."),
                                     tr("-- command..."));
        return quietOption;
    };
    QCommandLineParser parser;
    const QCommandLineOption quietOption = makeParser(parser, false);

    // Comes before the help test, so a line such as "--help --bogus" is refused for the unknown
    // option instead of printing the help.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help is tested before version and wins when both are given; --help-all wins over --help.
    if (parser.isSet(helpOption) || parser.isSet(helpAllOption)) {
        mode = Mode::Help;
        if (parser.isSet(helpAllOption)) {
            // This parser never sees the arguments; it exists to produce the longer help text.
            QCommandLineParser all;
            makeParser(all, true);
            helpText = all.helpText();
        } else {
            helpText = parser.helpText();
        }
        return true;
    }
    if (parser.isSet(versionOption)) {
        mode = Mode::Version;
        return true;
    }
    if (parser.isSet(passwordOption)) {
        *error = tr("--password is not taken: a password on the command line shows in the process "
                    "list; use --password-file or --password-stdin");
        return false;
    }

    // A value option given more than once counts with its last value, and one not given yields an
    // empty string. Of these only the target is trimmed; the user name and the paths are kept as
    // typed.
    user = parser.value(userOption);
    target = parser.value(targetOption).trimmed();
    targetsFile = parser.value(targetsOption);
    outDir = parser.value(outOption);
    echo = parser.isSet(echoOption);
    raw = parser.isSet(rawOption);
    json = parser.isSet(jsonOption);
    gather = parser.isSet(gatherOption);
    verbose = parser.isSet(verboseOption);
    ports = parser.value(portsOption);

    if (user.isEmpty()) {
        *error = tr("--user is required");
        return false;
    }
    // One comparison refuses both wrong cases: neither option given (false == false) and both
    // given (true == true). Below this point exactly one of them is set.
    if (parser.isSet(targetOption) == parser.isSet(targetsOption)) {
        *error = tr("give either --target or --targets");
        return false;
    }
    // Reached by a target of blanks as well, since it was trimmed when stored.
    if (parser.isSet(targetOption) && target.isEmpty()) {
        *error = tr("--target is empty");
        return false;
    }
    if (parser.isSet(targetsOption) && targetsFile.isEmpty()) {
        *error = tr("--targets is empty (\"-\" reads the list from standard input)");
        return false;
    }
    if (isFleet() && outDir.isEmpty()) {
        *error = tr("--targets needs --out DIR for the logs");
        return false;
    }
    if (json && !isFleet()) {
        *error = tr("--json goes with --targets (a single box writes its output on standard output)");
        return false;
    }
    if (gather && !isFleet()) {
        *error = tr("--gather goes with --targets");
        return false;
    }
    if (gather && json) {
        *error = tr("--gather and --json both write standard output; give one (the JSON lines carry "
                    "each output's SHA-256 for grouping)");
        return false;
    }
    // Without the option `parallel` keeps its default. Text that is no number makes toInt() return
    // 0 and clear `ok`, so either test refuses it; 1 and kMostParallel themselves are accepted.
    if (parser.isSet(parallelOption)) {
        bool ok = false;
        parallel = parser.value(parallelOption).toInt(&ok);
        if (!ok || parallel < 1 || parallel > kMostParallel) {
            *error = tr("--parallel takes a number of boxes (1 to %1)").arg(kMostParallel);
            return false;
        }
    }
    if (parser.isSet(passwordFileOption) && parser.isSet(passwordStdinOption)) {
        *error = tr("give --password-file or --password-stdin, not both");
        return false;
    }
    if (targetsFromStdin() && parser.isSet(passwordStdinOption)) {
        *error = tr("--targets - and --password-stdin both read standard input; "
                    "give the password with --password-file");
        return false;
    }
    // With neither option, passwordSource keeps its initial value, and password_source::obtain()
    // in runExec() gets the options as they are. The two options were refused together above, so
    // the order of these branches does not matter.
    if (parser.isSet(passwordFileOption)) {
        passwordSource = PasswordSource::File;
        passwordFile = parser.value(passwordFileOption);
    } else if (parser.isSet(passwordStdinOption)) {
        passwordSource = PasswordSource::Stdin;
    }
    // --settle wins over its old name when both are given.
    const bool oldName = !parser.isSet(settleOption) && parser.isSet(quietOption);
    // `oldName` selects both the option to read and the name in the message, so the refusal quotes
    // what was typed. With "--settle 2000 --quiet 500" settleMs becomes 2000 and the 500 is not
    // even checked.
    if (parser.isSet(settleOption) || oldName) {
        if (!readMs(parser.value(oldName ? quietOption : settleOption), 0, &settleMs)) {
            *error = tr("%1 takes milliseconds (0 to 3600000)").arg(oldName ? QStringLiteral("--quiet") : QStringLiteral("--settle"));
            return false;
        }
    }
    if (parser.isSet(consolePortOption)) {
        bool ok = false;
        const uint port = parser.value(consolePortOption).toUInt(&ok);
        // toUInt() clears `ok` for a negative number. The upper bound has to be tested before the
        // cast to quint16, which would turn 65536 into 0, the value that asks for any free port.
        if (!ok || port > 65535) {
            *error = tr("--console-port takes a port number (0 to 65535)");
            return false;
        }
        // Set only when the option was given, so that an explicit 0 differs from no option;
        // runExec() then lets it replace the console port after --ports has been applied.
        consolePort = static_cast<quint16>(port);
    }
    // The minimum is 1 because the protocol waits are divided by this number.
    if (parser.isSet(speedUpOption) && !readMs(parser.value(speedUpOption), 1, &speedUp)) {
        *error = QStringLiteral("--test-speed-up takes a whole number of at least 1");
        return false;
    }

    // Each positional argument is one whole command: 'cat /proc/uptime' df gives two commands,
    // whereas the same words without quotes would give three. The trimmed text is what gets
    // stored.
    for (const QString& argument : parser.positionalArguments()) {
        const QString command = argument.trimmed();
        if (command.isEmpty())
            continue; // the console sends nothing for an empty line either
        // The console never sends these: they close its session. rd-exec disconnects by itself.
        if (CommandVocabulary::localMeaningOf(command) == CommandVocabulary::LocalMeaning::Disconnect) {
            *error = tr("\"%1\" is never sent to a box; rd-exec disconnects after the last command").arg(command);
            return false;
        }
        commands << command;
    }
    // Has to run before the next test, which accepts a line without commands as long as there are
    // files to copy.
    if (!readTransfers(parser, pullOption, pushOption, toOption, error))
        return false;
    if (commands.isEmpty() && transfers.isEmpty()) {
        *error = tr("no command given (commands follow \"--\"; files to copy come with --pull or --push)");
        return false;
    }
    // The box restarts and falls silent: nothing after it could be answered.
    const auto reboots = [](const QString& command) {
        return CommandVocabulary::localMeaningOf(command) == CommandVocabulary::LocalMeaning::Reboot;
    };
    // Looks at the first reboot only, which is enough: "df reboot" passes since the first one is
    // also the last command, while "reboot df" and "reboot reboot" are refused because something
    // follows it.
    const auto firstReboot = std::find_if(commands.cbegin(), commands.cend(), reboots);
    if (firstReboot != commands.cend() && firstReboot != commands.cend() - 1) {
        *error = tr("\"reboot\" must be the last command: the box is silent while it restarts");
        return false;
    }
    if (!ports.isEmpty()) {
        // What is written to this copy is dropped; only the verdict and the message are kept.
        Endpoints probe = endpoints(); // applied for real by the caller, once the whole line is good
        if (!applyPortsSpec(ports, probe, error))
            return false;
    }
    return true;
}

// Checks --pull, --push and --to together and fills `transfers`. With none of them it returns true
// and leaves `transfers` as it was, so parse() can call it for every run. It asks isFleet(), so
// parse() calls it after storing the target options.
bool ExecOptions::readTransfers(const QCommandLineParser& parser, const QCommandLineOption& pullOption,
                                const QCommandLineOption& pushOption, const QCommandLineOption& toOption, QString* error)
{
    // values() returns one entry for each time the option was given, in that order, unlike
    // value(), which keeps only the last.
    const QStringList pulls = parser.values(pullOption);
    const QStringList pushes = parser.values(pushOption);
    if (!pulls.isEmpty() && !pushes.isEmpty()) {
        *error = tr("give --pull or --push, not both: a run copies files one way");
        return false;
    }
    const bool pull = !pulls.isEmpty();
    // Nothing to copy in either direction; a --to on its own is refused rather than ignored, so a
    // forgotten --pull or --push is noticed.
    if (!pull && pushes.isEmpty()) {
        if (parser.isSet(toOption)) {
            *error = tr("--to goes with --pull or --push");
            return false;
        }
        return true;
    }
    const QString option = pull ? QStringLiteral("--pull") : QStringLiteral("--push");
    if (!parser.isSet(toOption)) {
        *error = tr("%1 needs --to (where the copies go)").arg(option);
        return false;
    }
    const QString to = parser.value(toOption);
    if (to.isEmpty()) {
        *error = tr("--to is empty");
        return false;
    }
    // Finds an empty entry anywhere among several, as in --push a.apk --push "". QString treats
    // null and empty as equal, so searching for QString() matches both.
    if (!pull && pushes.contains(QString())) {
        *error = tr("--push is empty");
        return false;
    }
    // From here on `pull` decides both the direction and which list is handed over. The plan is
    // stored before it is checked, so after a refusal `transfers` is already filled.
    transfers = TransferPlan(pull ? FileTransfer::Direction::Pull : FileTransfer::Direction::Push, pull ? pulls : pushes,
                             to, isFleet());
    return transfers.check(error);
}

// Applies `spec` to `e` through applyPorts() and puts a problem into words, quoting the word that
// caused it. `*error` is written only on failure. The messages go through ExecOptions::tr because
// a free function has no tr() of its own.
bool applyPortsSpec(const QString& spec, Endpoints& e, QString* error)
{
    const PortsSpecProblem problem = applyPorts(spec, e);
    switch (problem.kind) {
    case PortsSpecProblem::Kind::None:
        return true;
    case PortsSpecProblem::Kind::NotNamePort:
        *error = ExecOptions::tr("--ports: \"%1\" is not name=port (0 to 65535)").arg(problem.word);
        return false;
    case PortsSpecProblem::Kind::UnknownName:
        *error = ExecOptions::tr("--ports: unknown name \"%1\" (login, command, relay, agent, web)").arg(problem.word);
        return false;
    }
    // Each kind named above returns by itself, so only a value outside them gets here, and it
    // counts as a refusal with `*error` unchanged.
    return false;
}
