#include "cli/ExecMain.h"

#include "cli/ExecLanguage.h"
#include "cli/ExecOptions.h"
#include "cli/ExitCodes.h"
#include "cli/FleetRun.h"
#include "cli/InterruptSignal.h"
#include "cli/PasswordSource.h"
#include "cli/ProgressLine.h"
#include "cli/TargetList.h"
#include "cloud/CloudServerConfig.h"
#include "platform/AppIdentity.h"
#include "platform/AppInfo.h"
#include "session/connect/ConnectionController.h"
#include "session/connect/TargetResolver.h"
#include "session/transport/BorrowedHub.h"
#include "session/transport/DatagramHub.h"
#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void printTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// How long a console holding the port has to answer rd-exec's greeting.
constexpr int kConsoleAnswerMs = 3000;

int fail(ExitCode code, const QString& line)
{
    printTo(stderr, QStringLiteral("rd-exec: ") + line + QLatin1Char('\n'));
    return toInt(code);
}

} // namespace

int runExec(QCoreApplication& app)
{
#ifdef Q_OS_WIN
    // Output goes out byte for byte: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Before anything is printed: the help and every refusal come out in the chosen language.
    installExecTranslation(app);
    ExecOptions options;
    QString error;
    if (!options.parse(app.arguments(), &error)) {
        printTo(stderr, QStringLiteral("rd-exec: %1\n%2\n").arg(error, QCoreApplication::translate("ExecMain", "Try 'rd-exec --help'.")));
        return toInt(ExitCode::Usage);
    }
    if (options.mode == ExecOptions::Mode::Help) {
        printTo(stdout, options.helpText);
        return toInt(ExitCode::Ok);
    }
    if (options.mode == ExecOptions::Mode::Version) {
        printTo(stdout, QStringLiteral("rd-exec %1 (Remote Debugger)\n").arg(QString::fromLatin1(app_info::kVersion)));
        return toInt(ExitCode::Ok);
    }
    // The session's debug lines are for --verbose; failures get one line of their own.
    if (!options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("rd.*=false"));

    // The console's identity: its settings (remembered user) and credential store entry.
    applyApplicationIdentity();

    QStringList targets{options.target};
    QVector<int> lines;
    if (options.isFleet()) {
        TargetList list;
        if (!list.read(options.targetsFile, &error))
            return fail(ExitCode::Usage, error);
        targets = list.targets;
        lines = list.lines;
    }

    Endpoints& e = endpoints();
    if (!options.ports.isEmpty() && !applyPortsSpec(options.ports, e, &error))
        return fail(ExitCode::Usage, error);
    if (options.consolePort)
        e.consoleUdpPort = *options.consolePort;
    // Activation goes to the cloud server the console's record names (its configuration file
    // may redirect it), as in the console.
    TargetResolver::setCloudHostSource([] { return QByteArray(cloudHostName()); });

    std::shared_ptr<DatagramHub> hub = DatagramHub::acquire(e.consoleUdpPort);
    std::shared_ptr<BorrowedHub> borrowed;
    if (!hub->bindError().isEmpty()) {
        // A console of this user holds the port: the boxes go through it. Anything else there
        // (another program, another rd-exec) keeps the port.
        QString why;
        borrowed = BorrowedHub::connectTo(e.consoleUdpPort, kConsoleAnswerMs, &why);
        if (!borrowed) {
            // The console's words for it (MainForm.qml).
            return fail(ExitCode::PortTaken,
                        ConnectionController::failureMessage(ConnectionController::Failure::PortTaken, QString::number(e.consoleUdpPort)));
        }
        hub = borrowed;
        printTo(stderr, QStringLiteral("rd-exec: ")
                            + QCoreApplication::translate("ExecMain", "the console holds UDP port %1: the boxes go through it")
                                  .arg(e.consoleUdpPort)
                            + QLatin1Char('\n'));
    }

    FleetRun::Settings settings;
    if (!password_source::obtain(options, &settings.plan.password, &error))
        return fail(ExitCode::Usage, error);
    settings.plan.user = options.user;
    settings.plan.commands = options.commands;
    settings.plan.quietMs = options.settleMs;
    settings.plan.timing = SessionTiming{options.speedUp};
    settings.targets = targets;
    settings.fleet = options.isFleet();
    settings.outDir = options.outDir;
    settings.raw = options.raw;
    settings.echo = options.echo;
    settings.json = options.json;
    settings.gather = options.gather;
    settings.parallel = options.parallel;
    settings.lines = lines;
    settings.transfers = options.transfers;
    settings.progressOnTerminal = ProgressLine::isTerminal(stderr);
    if (!settings.outDir.isEmpty() && !QDir().mkpath(settings.outDir))
        return fail(ExitCode::OutputFailed, QCoreApplication::translate("ExecMain", "--out %1: cannot create the folder").arg(settings.outDir));

    QFile standardOutput;
    if (!standardOutput.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(ExitCode::OutputFailed, QCoreApplication::translate("ExecMain", "standard output cannot be written"));

    FleetRun run(hub, settings, standardOutput, stderr);
    QObject::connect(&run, &FleetRun::finished, &app, &QCoreApplication::quit);
    if (borrowed)
        QObject::connect(borrowed.get(), &BorrowedHub::lost, &run, [&run] { run.interrupt(ExitCode::ConsoleClosed); });
    onInterrupt([&run](ExitCode stop) { run.interrupt(stop); });
    QMetaObject::invokeMethod(&run, &FleetRun::start, Qt::QueuedConnection);
    app.exec();
    return toInt(run.exitCode());
}
