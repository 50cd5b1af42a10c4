#pragma once

#include "session/text/TextStyle.h"

#include <QColor>

// The colours of SGR styles on the list's light rows. The 16 basic colours are the VGA ones,
// as text darkened where they would not read on white (yellow, white, the bright green, cyan
// and magenta); as backgrounds they stay as they are, the default dark text reading on them.
// 16-231 are xterm's 6x6x6 cube, 232-255 its grays. Reverse swaps the two; the default
// background is then the default text colour and the text the row's white.
namespace TerminalPalette {

// The text colour of rows without a style of their own.
[[nodiscard]] QColor defaultForeground();
// Caret text ("^[[K") of control characters and escape sequences.
[[nodiscard]] QColor caretForeground();

[[nodiscard]] QColor foreground(const TextStyle& style);
// Invalid for the default background (the row's own shows).
[[nodiscard]] QColor background(const TextStyle& style);

// Colour `index` (0-255) as text and as a background.
[[nodiscard]] QColor indexedForeground(int index);
[[nodiscard]] QColor indexedBackground(int index);

} // namespace TerminalPalette
