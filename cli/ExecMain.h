#pragma once

class QCoreApplication;

// rd-exec from its command line to its exit status: options, password, the console's UDP port,
// then the run of one box or a fleet on the application's event loop.
[[nodiscard]] int runExec(QCoreApplication& app);
