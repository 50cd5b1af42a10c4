#pragma once

#include <QString>
#include <QVector>

// rd-exec's exit status. It tells how the transport went, never what a command did on the box:
// the protocol carries no remote exit status. The same codes name each box's outcome in a fleet
// (summary, --json). Documented in docs/rd-exec.1 and `rd-exec --help`; keep all three in step.
enum class ExitCode : int {
    Ok = 0,                // every command answered
    OutputFailed = 1,      // a log file (or --out) could not be written
    Usage = 2,             // bad options or targets file, no password, a target that names no box
    PortTaken = 3,         // the console's UDP port is held (a GUI console is running)
    CloudUnreachable = 4,  // the login request got no answer
    LoginRefused = 5,      // the cloud refused the login
    BoxSilent = 6,         // no answer to the connection test
    CommandUnanswered = 7, // the box stopped answering while commands ran
    MixedFailures = 8,     // fleet: boxes failed in different ways
    Interrupted = 130,     // Ctrl+C (128 + SIGINT, as shells report it)
};

[[nodiscard]] constexpr int toInt(ExitCode code) { return static_cast<int>(code); }

// The word a box's outcome is reported with in the summary and the JSON lines ("ok",
// "login-refused", "silent", ...).
[[nodiscard]] QString outcomeWord(ExitCode code);

// The exit status of a whole fleet: 0 when every box succeeded; 130 when interrupted; the one
// code when every failed box failed the same way; otherwise MixedFailures.
[[nodiscard]] ExitCode fleetExitCode(const QVector<ExitCode>& boxCodes, bool interrupted);

// The table of codes as `--help` prints it.
[[nodiscard]] QString exitCodeTable();
