#pragma once

#include "cli/ExitCodes.h"
#include "cli/TransferPlan.h"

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

// What became of one file on one box.
struct TransferOutcome {
    enum class State {
        NotStarted, // the box failed or the run stopped before it
        Ok,         // copied and verified
        Failed,
        Cancelled,  // the run was stopped while it ran: nothing partial was left
    };
    TransferJob job; // a push into a folder: the remote path with the file's name once it ran
    State state = State::NotStarted;
    qint64 size = -1;   // the file's bytes; -1 while unknown
    QString md5;        // lower-case hex, once verified
    QString error;      // why it failed, in the user's words
    qint64 grewTo = -1; // pull: the remote file was this long at the end (its first `size` bytes were taken)
    double seconds = 0;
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
    QVector<TransferOutcome> transfers; // one a file of the run, from the start
};

// "not-sent", "cut-short", "answered".
[[nodiscard]] QString commandStateWord(CommandOutcome::State state);
// "not-started", "ok", "failed", "cancelled".
[[nodiscard]] QString transferStateWord(TransferOutcome::State state);

// One JSON object on one line: target, line, device_number, route, outcome, exit_code, seconds,
// log (null where there is nothing to say; a box that did not run has outcome "not-run"),
// outputs: for each command, its text, state, and the SHA-256 and size of its output as logged;
// and transfers: for each file, direction ("pull", "push"), remote, local, state, size, md5,
// error, grew_to and seconds (null where there is nothing to say).
[[nodiscard]] QByteArray boxJsonLine(const BoxResult& box, const QStringList& commands);

// The table printed after a fleet: one line per box (target, route, outcome, its files' states
// counted when the run copies files, time), then a
// count of outcomes and, when the run was stopped (stoppedBy: Ctrl+C, SIGTERM or SIGHUP; Ok when
// it was not), the boxes it stopped in flight. The outcome words stay English: they are the JSON's too.
[[nodiscard]] QString summaryText(const QVector<BoxResult>& boxes, ExitCode stoppedBy);
