#pragma once

#include <QString>
#include <QVector>

// rd-exec's exit status. It tells how the transport went, never what a command did on the box:
// the protocol carries no remote exit status. The same codes name each box's outcome in a fleet
// (summary, --json). Documented in docs/rd-exec.1 and `rd-exec --help`; keep all three in step.
enum class ExitCode : int {
    Ok = 0,                // every command answered, every file copied
    OutputFailed = 1,      // a log file (or --out) could not be written
    Usage = 2,             // bad options or targets file, no password, a target that names no box
    PortTaken = 3,         // the console's UDP port is held (a GUI console is running)
    CloudUnreachable = 4,  // the login request got no answer
    LoginRefused = 5,      // the cloud refused the login
    BoxSilent = 6,         // no answer to the connection test
    CommandUnanswered = 7, // the box stopped answering while commands (or files) went
    MixedFailures = 8,     // fleet: boxes failed in different ways
    ConsoleClosed = 9,     // the console whose port the run borrowed closed mid-run
    TransferFailed = 10,   // a file could not be copied (or verified); the box's commands were not sent
    // Stopped from outside, 128 + the signal's number as shells report it. On Windows:
    // Ctrl+C and Ctrl+Break are Interrupted, closing the console window HungUp, logging off
    // and shutting down Terminated.
    HungUp = 129,          // SIGHUP: the terminal went away
    Interrupted = 130,     // SIGINT: Ctrl+C
    Terminated = 143,      // SIGTERM: kill, a service manager, a timeout
};

[[nodiscard]] constexpr int toInt(ExitCode code) { return static_cast<int>(code); }

// The word a box's outcome is reported with in the summary and the JSON lines ("ok",
// "login-refused", "silent", ...).
[[nodiscard]] QString outcomeWord(ExitCode code);

// True for the codes of a run stopped from outside: a signal (or its Windows counterpart), or
// the console that lent the run its port closing.
[[nodiscard]] constexpr bool isStop(ExitCode code)
{
    return code == ExitCode::HungUp || code == ExitCode::Interrupted || code == ExitCode::Terminated
        || code == ExitCode::ConsoleClosed;
}

// What stopped a run, as the summary names it: "Ctrl+C", "SIGTERM", "SIGHUP", or the console
// closing (in the run's language).
[[nodiscard]] QString stopName(ExitCode stop);

// The exit status of a whole fleet: 0 when every box succeeded; the stop's code when the run was
// stopped (stoppedBy, Ok when it was not); the one code when every failed box failed the same
// way; otherwise MixedFailures.
[[nodiscard]] ExitCode fleetExitCode(const QVector<ExitCode>& boxCodes, ExitCode stoppedBy);

// The table of codes as `--help` prints it, in the language of the translation installed.
[[nodiscard]] QString exitCodeTable();
