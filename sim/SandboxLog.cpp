#include "sim/SandboxLog.h"

Q_LOGGING_CATEGORY(lcSimCloud, "rd.sim.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSimRelay, "rd.sim.relay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSimBox, "rd.sim.box", QtInfoMsg)
