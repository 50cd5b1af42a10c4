#pragma once

// Makes SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and console close on Windows) end the Qt event
// loop of the running QCoreApplication, so that the program leaves through its normal clean-up.
// Call once, after the application object exists.
void quitOnShutdownSignals();
