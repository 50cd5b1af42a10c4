#pragma once

#include <QLoggingCategory>

// Diagnostics of the sandbox peers, one category per side so a run can be filtered
// (QT_LOGGING_RULES="rd.sim.relay.debug=true"). Passwords and query strings are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcSimCloud)
Q_DECLARE_LOGGING_CATEGORY(lcSimRelay)
Q_DECLARE_LOGGING_CATEGORY(lcSimBox)

// Writes every log line to standard error as
//     18:51:10.123 mono=734519022 rd.sim.box: box 300000002 sent 310 bytes to ...
// "mono" is the machine's monotonic clock in milliseconds (the reference clock of QElapsedTimer,
// CLOCK_MONOTONIC on Linux), taken as the line is written: a test on the same machine reads
// when an event happened in the sandbox, however late it reads the line.
void installSandboxLogFormat();
