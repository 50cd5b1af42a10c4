#include "cli/TerminalWidth.h"

#include <io.h>
#include <windows.h>

int platformTerminalColumns(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info))
        return 0;
    // The visible window, not the buffer, which may be far wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}
