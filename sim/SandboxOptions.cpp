/*
 * Turns the command line into a mode and a checked configuration. Requests for help, the version
 * or a password hash return early and leave the configuration alone. Otherwise the values are
 * layered: built-in defaults, then the JSON file, then the options, so an option beats the file.
 * SandboxConfig::finalise() runs last, over the combined result. A false return always comes with
 * a reason in *error.
 */
#include "sim/SandboxOptions.h"

#include "sim/StreamedOutput.h"

#include <QCommandLineParser>
#include <QFile>

namespace {

// An option that was not given counts as success and leaves *out alone, which lets the caller pass
// either a configuration field or a marker value. If an option is repeated, the parser returns its
// last value.
bool intOption(const QCommandLineParser& parser, const QString& name, int min, int max, int* out, QString* error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // toInt() clears ok for text that is no number or does not fit an int; the range is tested
    // apart from that, with both limits allowed.
    if (!ok || value < min || value > max) {
        *error = QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return false;
    }
    *out = value;
    return true;
}

// Starts from the current port, so without the option the value from the file or from --any-ports
// is written back unchanged.
bool portOption(const QCommandLineParser& parser, const QString& name, quint16* out, QString* error)
{
    int value = *out;
    if (!intOption(parser, name, 0, 65535, &value, error))
        return false;
    *out = static_cast<quint16>(value);
    return true;
}

} // namespace

bool SandboxOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "rd-sandbox: the cloud (login, remote commands, datagram relay) and a few boxes on loopback,\n"
        "for the remote debugger console, its tests and box-agent developers.\n"
        "Prints one line per box, then a line starting with \"ready\" once everything listens."));
    // Added as plain options, not through the parser's built-in help and version handling, so that
    // parse() below can report them as modes and the caller does the printing.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOptions({
        {QStringLiteral("config"), QStringLiteral("JSON configuration file (see docs/sandbox.md)."), QStringLiteral("file")},
        {QStringLiteral("pki"), QStringLiteral("Folder with server.pem and server.key."), QStringLiteral("dir")},
        {QStringLiteral("any-ports"), QStringLiteral("Every listener on a free port, told by the ready line (beside a sandbox or console\n"
                                                     "on the fixed ports). The port options below still pin single ports.")},
        {QStringLiteral("login-port"), QStringLiteral("HTTPS port of the login service (0: any)."), QStringLiteral("port")},
        {QStringLiteral("command-port"), QStringLiteral("HTTPS port of the remote-command service (0: any)."), QStringLiteral("port")},
        {QStringLiteral("relay-port"), QStringLiteral("UDP port of the datagram relay (0: any)."), QStringLiteral("port")},
        {QStringLiteral("agent-port"), QStringLiteral("UDP port of the direct boxes' agents (0: any)."), QStringLiteral("port")},
        {QStringLiteral("web-port"), QStringLiteral("HTTP port of the direct boxes' web services (0: any)."), QStringLiteral("port")},
        {QStringLiteral("active"), QStringLiteral("Every box starts with remote debugging switched on.")},
        {QStringLiteral("open-activation"), QStringLiteral("The remote-command service switches a box on without a prior login.")},
        {QStringLiteral("delay-ms"), QStringLiteral("Every box answers this much later."), QStringLiteral("ms")},
        {QStringLiteral("loss-percent"), QStringLiteral("Every box drops this share of datagrams, in and out."), QStringLiteral("percent")},
        {QStringLiteral("reorder-percent"), QStringLiteral("Every box holds back this share of datagrams, in and out, and sends each "
                                                           "after the next one (or after 50 ms)."), QStringLiteral("percent")},
        {QStringLiteral("duplicate-percent"), QStringLiteral("Every box sends this share of datagrams twice, in and out."), QStringLiteral("percent")},
        {QStringLiteral("missing-tools"), QStringLiteral("Every box lacks these commands, comma-separated (e.g. base64,md5sum): "
                                                         "they answer \"sh: NAME: not found\"."), QStringLiteral("names")},
        {QStringLiteral("read-only-dirs"), QStringLiteral("Every box has these folders read-only, comma-separated (e.g. /system)."), QStringLiteral("dirs")},
        {QStringLiteral("disk-bytes"), QStringLiteral("Free space of every box for the bytes its commands write (k and m suffixes)."), QStringLiteral("bytes")},
        {QStringLiteral("silent"), QStringLiteral("Every box stays silent, even to connection tests.")},
        {QStringLiteral("ignore-commands"), QStringLiteral("Every box answers connection tests but no commands.")},
        {QStringLiteral("answer-header"), QStringLiteral("Every answer (box and relay) carries this 4-byte header, decimal or 0x...,\n"
                                                         "in place of the request's."), QStringLiteral("value")},
        {QStringLiteral("reboot-seconds"), QStringLiteral("How long \"reboot\" keeps a box silent."), QStringLiteral("s")},
        {QStringLiteral("login-delay-ms"), QStringLiteral("The login service answers this much later."), QStringLiteral("ms")},
        {QStringLiteral("activation-delay-ms"), QStringLiteral("Activation requests (cloud and box web service) answer this much later."), QStringLiteral("ms")},
        {QStringLiteral("install-seconds"), QStringLiteral("How long \"pm install\" takes."), QStringLiteral("s")},
        {QStringLiteral("piece-bytes"), QStringLiteral("Largest result piece, in bytes of text."), QStringLiteral("bytes")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the loss, reorder and duplication simulation."), QStringLiteral("n")},
        {QStringLiteral("verbose"), QStringLiteral("Log every datagram.")},
        {QStringLiteral("hash-password"), QStringLiteral("Read a password from standard input, print its hash for the configuration, and exit.")},
    });
    // parse() hands a problem back through errorText(), where process() would print it and end the
    // program. Unknown options and stray arguments are refused before the modes are looked at, so
    // a mistyped option next to --help is still an error.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return false;
    }
    // Taken after all options are registered, because the text is built from them.
    helpText = parser.helpText();
    // The order decides when several are given: help wins over version, and version over
    // hash-password.
    if (parser.isSet(help)) {
        mode = Mode::Help;
        return true;
    }
    if (parser.isSet(version)) {
        mode = Mode::Version;
        return true;
    }
    if (parser.isSet(QStringLiteral("hash-password"))) {
        mode = Mode::HashPassword;
        return true;
    }
    verbose = parser.isSet(QStringLiteral("verbose"));

    // The base layer. The steps from here on depend on their order, because each one overwrites
    // what the one before it set.
    config = SandboxConfig::defaults();
    if (parser.isSet(QStringLiteral("config"))) {
        const QString path = parser.value(QStringLiteral("config"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        // Reads at most 1048576 bytes. The path is put in front of the reason, so the user can
        // tell a mistake in the file from one on the command line.
        if (!config.applyJson(file.read(1 << 20), error)) {
            error->prepend(path + QStringLiteral(": "));
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("pki")))
        config.pkiDir = parser.value(QStringLiteral("pki"));

    // Must stay after the file and before the single port options. With --any-ports --relay-port
    // 5000 all five ports become 0 and then the relay gets 5000; the other way round the pinned
    // port would be lost.
    if (parser.isSet(QStringLiteral("any-ports")))
        config.ports = SandboxPorts{0, 0, 0, 0, 0};
    // -1 marks "not given" and lies below every allowed range. 0 cannot serve for that, since
    // --loss-percent 0 is a real request that switches off a loss set in the file. These values
    // are held back because they go to every box, whereas the options for the whole sandbox write
    // straight into config.
    int delayMs = -1, lossPercent = -1, reorderPercent = -1, duplicatePercent = -1, seed = -1;
    if (!portOption(parser, QStringLiteral("login-port"), &config.ports.login, error)
        || !portOption(parser, QStringLiteral("command-port"), &config.ports.command, error)
        || !portOption(parser, QStringLiteral("relay-port"), &config.ports.relay, error)
        || !portOption(parser, QStringLiteral("agent-port"), &config.ports.agent, error)
        || !portOption(parser, QStringLiteral("web-port"), &config.ports.web, error)
        || !intOption(parser, QStringLiteral("delay-ms"), 0, 600000, &delayMs, error)
        || !intOption(parser, QStringLiteral("loss-percent"), 0, 100, &lossPercent, error)
        || !intOption(parser, QStringLiteral("reorder-percent"), 0, 100, &reorderPercent, error)
        || !intOption(parser, QStringLiteral("duplicate-percent"), 0, 100, &duplicatePercent, error)
        || !intOption(parser, QStringLiteral("reboot-seconds"), 0, 3600, &config.rebootSeconds, error)
        || !intOption(parser, QStringLiteral("install-seconds"), 0, 600, &config.installSeconds, error)
        || !intOption(parser, QStringLiteral("login-delay-ms"), 0, 60000, &config.loginDelayMs, error)
        || !intOption(parser, QStringLiteral("activation-delay-ms"), 0, 60000, &config.activationDelayMs, error)
        || !intOption(parser, QStringLiteral("piece-bytes"), 64, 1 << 20, &config.pieceBytes, error)
        || !intOption(parser, QStringLiteral("seed"), 0, 2147483647, &seed, error))
        return false;
    if (parser.isSet(QStringLiteral("answer-header"))) {
        // An empty optional normally means "echo the request's header". Here the option was given,
        // so empty can only mean that the text was refused.
        config.answerHeader = parseUnsigned32(parser.value(QStringLiteral("answer-header")));
        if (!config.answerHeader) {
            *error = QStringLiteral("--answer-header takes an unsigned 32-bit number (decimal or 0x...)");
            return false;
        }
    }
    qint64 diskBytes = -1;
    if (parser.isSet(QStringLiteral("disk-bytes"))) {
        const QString text = parser.value(QStringLiteral("disk-bytes"));
        // Zero is handled apart because byteCount() is called with a minimum of 1. A negative
        // result is taken as a refusal; diskBytes also starts at -1, so without the option the
        // loop below leaves each box's own value.
        diskBytes = text == QLatin1String("0") ? 0 : streamed::byteCount(text, 1, BoxProfile::kMaxDiskBytes);
        if (diskBytes < 0) {
            *error = QStringLiteral("--disk-bytes takes a number of bytes up to 1024m (k and m suffixes)");
            return false;
        }
    }
    // Drops empty parts, so "base64,,md5sum" gives two names and an empty value gives an empty
    // list. Spaces are kept, and finalise() refuses names that contain them.
    auto list = [&](const char* name) {
        return parser.value(QLatin1String(name)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    if (seed >= 0)
        config.lossSeed = static_cast<quint32>(seed);
    // This switch works in one direction: it can lift the login requirement but not bring it back
    // when the file has turned it off.
    if (parser.isSet(QStringLiteral("open-activation")))
        config.activationNeedsLogin = false;
    // Applies the options to the boxes now in the list, whether built in or from the file. Per-box
    // differences survive only for settings without an option on the command line: with --delay-ms
    // 50 every box waits 50 ms, while each keeps its own loss.
    for (BoxConfig& box : config.boxes) {
        if (parser.isSet(QStringLiteral("active")))
            box.activeAtStart = true;
        if (delayMs >= 0)
            box.behaviour.delayMs = delayMs;
        if (lossPercent >= 0)
            box.behaviour.lossPercent = lossPercent;
        if (reorderPercent >= 0)
            box.behaviour.reorderPercent = reorderPercent;
        if (duplicatePercent >= 0)
            box.behaviour.duplicatePercent = duplicatePercent;
        // Replaces the list from the file rather than adding to it, and the same holds for the
        // read-only folders.
        if (parser.isSet(QStringLiteral("missing-tools")))
            box.profile.missingTools = list("missing-tools");
        if (parser.isSet(QStringLiteral("read-only-dirs")))
            box.profile.readOnlyDirs = list("read-only-dirs");
        if (diskBytes >= 0)
            box.profile.diskBytes = diskBytes;
        if (parser.isSet(QStringLiteral("silent")))
            box.behaviour.silent = true;
        if (parser.isSet(QStringLiteral("ignore-commands")))
            box.behaviour.ignoreCommands = true;
    }
    // Has to wait until here because the options can bring in bad values too, such as a read-only
    // folder that is not an absolute path. It also fills in missing box names, so a configuration
    // that gets past this point is complete.
    const QString problem = config.finalise();
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    return true;
}
