#pragma once

#include <cstdio>

// The width in columns of the terminal `stream` writes to: the terminal's own figure (POSIX
// TIOCGWINSZ, Windows GetConsoleScreenBufferInfo), else the COLUMNS environment variable, else 80.
[[nodiscard]] int terminalColumns(std::FILE* stream);

// The terminal's own figure only; 0 when it gives none (not a terminal). One file per platform.
[[nodiscard]] int platformTerminalColumns(std::FILE* stream);
