#pragma once

#include "cli/ExitCodes.h"

#include <functional>

// A stop from outside calls `handler` on the event loop of the running QCoreApplication with the
// code the run ends with, so that the run can disconnect and write what it received: SIGINT
// (Ctrl+C) Interrupted, SIGTERM Terminated, SIGHUP HungUp. A second signal of the same kind ends
// the process at once, as if the handler were not there. On Windows: Ctrl+C and Ctrl+Break
// Interrupted, closing the console window HungUp, logging off and shutting down Terminated.
// Call once, after the application object exists.
void onInterrupt(std::function<void(ExitCode)> handler);
