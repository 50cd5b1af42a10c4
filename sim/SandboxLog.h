#pragma once

#include <QLoggingCategory>

// Diagnostics of the sandbox peers, one category per side so a run can be filtered
// (QT_LOGGING_RULES="rd.sim.relay.debug=true"). Passwords and query strings are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcSimCloud)
Q_DECLARE_LOGGING_CATEGORY(lcSimRelay)
Q_DECLARE_LOGGING_CATEGORY(lcSimBox)
