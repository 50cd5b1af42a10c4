/*
 * Runs the sandbox as a console program. It parses the arguments, answers help, version and
 * password hashing at once, and otherwise starts a Sandbox, prints its summary and stays in the Qt
 * event loop until that ends. Results go to stdout, errors to stderr. Exit code 2 means the
 * arguments were refused, 1 that hashing or the start failed.
 */
#include "sim/PasswordHash.h"
#include "sim/Sandbox.h"
#include "sim/SandboxLog.h"
#include "sim/SandboxOptions.h"
#include "sim/ShutdownSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>

namespace {

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // A piped stdout is block-buffered, so without the flush a reader would not see the summary
    // while the event loop runs.
    std::fflush(stdout);
}

void printError(const QString& line)
{
    std::fputs(("rd-sandbox: " + line + '\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rd-sandbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RD_SANDBOX_VERSION));
    installSandboxLogFormat();

    SandboxOptions options;
    QString error;
    if (!options.parse(QCoreApplication::arguments(), &error)) {
        printError(error);
        return 2;
    }
    switch (options.mode) {
    case SandboxOptions::Mode::Help:
        printLine(options.helpText);
        return 0;
    case SandboxOptions::Mode::Version:
        printLine(QStringLiteral("rd-sandbox ") + QCoreApplication::applicationVersion());
        return 0;
    case SandboxOptions::Mode::HashPassword: {
        QTextStream in(stdin);
        // readLine drops the line break, so it does not become part of the hashed password.
        const QString password = in.readLine();
        const QString hash = hashPassword(password.toUtf8());
        if (hash.isEmpty()) {
            printError(QStringLiteral("no random source for the salt"));
            return 1;
        }
        printLine(hash);
        return 0;
    }
    case SandboxOptions::Mode::Run:
        break;
    }
    if (options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("rd.sim.*.debug=true"));

    quitOnShutdownSignals();
    Sandbox sandbox(options.config);
    if (!sandbox.start(&error)) {
        printError(error);
        return 1;
    }
    for (const QString& line : sandbox.summary())
        printLine(line);
    const int code = QCoreApplication::exec();
    sandbox.stop();
    return code;
}
