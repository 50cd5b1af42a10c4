#pragma once

#include "cli/ExitCodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// What became of one command on one box.
struct CommandOutcome {
    enum class State {
        NotSent,  // the box failed or the run stopped before it
        CutShort, // sent, and the box ended (fell silent, was stopped) before its output was complete
        Answered, // its output is complete (it may be empty)
    };
    State state = State::NotSent;
    QByteArray sha256; // hex, of the output as logged (--raw or rendered); empty when not sent
    qint64 bytes = 0;
};

// How one box of a run went, for the summary and the JSON lines.
struct BoxResult {
    QString target;
    QString deviceNumber; // empty on the direct route (the login does not tell it)
    QString route;        // "direct", "relay", or empty for a target that names no box
    bool ran = false;     // false: the run stopped before this box
    ExitCode code = ExitCode::Ok;
    double seconds = 0;
    QString logFile;      // path written, empty when none
    int line = 0;         // its line in the targets file; 0 for --target
    QVector<CommandOutcome> outputs; // one a command once the box has ended; empty before
};

// "not-sent", "cut-short", "answered".
[[nodiscard]] QString commandStateWord(CommandOutcome::State state);

// One JSON object on one line: target, line, device_number, route, outcome, exit_code, seconds,
// log (null where there is nothing to say; a box that did not run has outcome "not-run"), and
// outputs: for each command, its text, state, and the SHA-256 and size of its output as logged.
[[nodiscard]] QByteArray boxJsonLine(const BoxResult& box, const QStringList& commands);

// The table printed after a fleet: one line per box (target, route, outcome, time), then a
// count of outcomes and, when the run was stopped (stoppedBy: Ctrl+C, SIGTERM or SIGHUP; Ok when
// it was not), the boxes it stopped in flight. The outcome words stay English: they are the JSON's too.
[[nodiscard]] QString summaryText(const QVector<BoxResult>& boxes, ExitCode stoppedBy);
