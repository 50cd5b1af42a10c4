#pragma once

#include "cli/ExitCodes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// How one box of a run went, for the summary and the JSON lines.
struct BoxResult {
    QString target;
    QString deviceNumber; // empty on the direct route (the login does not tell it)
    QString route;        // "direct", "relay", or empty for a target that names no box
    bool ran = false;     // false: the run stopped before this box
    ExitCode code = ExitCode::Ok;
    double seconds = 0;
    QString logFile;      // path written, empty when none
};

// One JSON object on one line: target, device_number, route, outcome, exit_code, seconds, log
// (null where there is nothing to say; a box that did not run has outcome "not-run").
[[nodiscard]] QByteArray boxJsonLine(const BoxResult& box);

// The table printed after a fleet: one line per box (target, route, outcome, time), then a
// count of outcomes and, when the run was stopped (stoppedBy: Ctrl+C, SIGTERM or SIGHUP; Ok when
// it was not), the box it stopped at. The outcome words stay English: they are the JSON's too.
[[nodiscard]] QString summaryText(const QVector<BoxResult>& boxes, ExitCode stoppedBy);
