#pragma once

// Compares at most n bytes of two NUL-terminated texts, folding ASCII a-z to A-Z only.
// Returns -1, 0 or 1 (bytes compared as signed 8-bit); n == 0 compares equal.
// Never reads past either text's terminating NUL or past n bytes.
[[nodiscard]] int compareNoCaseN(const char* a, const char* b, int n);
