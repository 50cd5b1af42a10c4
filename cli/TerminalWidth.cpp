/*
 * Falls from the terminal's own figure to COLUMNS to 80, taking the first that is positive.
 */
#include "cli/TerminalWidth.h"

#include <QtGlobal>

int terminalColumns(std::FILE* stream)
{
    const int measured = platformTerminalColumns(stream);
    if (measured > 0)
        return measured;
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("COLUMNS", &ok);
    if (ok && fromEnvironment > 0)
        return fromEnvironment;
    return 80;
}
