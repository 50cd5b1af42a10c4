/*
 * Asks the terminal driver for its window size; a stream that is no terminal fails the ioctl.
 */
#include "cli/TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

int platformTerminalColumns(std::FILE* stream)
{
    winsize size = {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
