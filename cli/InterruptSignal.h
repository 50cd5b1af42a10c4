#pragma once

#include <functional>

// Ctrl+C (SIGINT; also SIGTERM and SIGHUP) calls `handler` on the event loop of the running
// QCoreApplication, so that the run can disconnect and write what it received. A second
// Ctrl+C ends the process at once, as if the handler were not there. On Windows: Ctrl+C,
// Ctrl+Break and closing the console window. Call once, after the application object exists.
void onInterrupt(std::function<void()> handler);
