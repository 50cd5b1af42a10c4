#pragma once

#include <QByteArray>

// Terminal escape sequences in a box's output, for the places that keep the output as text.
namespace TerminalEscapes {

// `bytes` without their SGR sequences (ESC [ ... m: colours and attributes); every other byte,
// other escape sequences and control characters included, is kept as it is. A sequence cut off
// at the end is kept (it is not known to be one). Total: any input, no state.
[[nodiscard]] QByteArray withoutSgr(const QByteArray& bytes);

// withoutSgr over output that arrives in pieces: a sequence cut off at the end of a piece is held
// back until the next piece says whether it is one (the scanner's length limits bound it).
class SgrStripper
{
public:
    // The piece without its SGR sequences, less a sequence cut off at its end.
    [[nodiscard]] QByteArray take(const QByteArray& piece);
    // What is held back (an unfinished sequence), given up as it is.
    [[nodiscard]] QByteArray rest();

private:
    QByteArray heldBack;
};

// True when `bytes` hold an escape or a control character other than tab, line feed and
// carriage return, i.e. when they would not show as they are.
[[nodiscard]] bool hasSpecialBytes(const char* begin, const char* end);

// Appends `bytes` (an escape sequence or a control character) in caret notation: "^[" for ESC,
// "^A" for 0x01, "^?" for DEL; other bytes as they are.
void appendCaret(QByteArray& out, const char* bytes, int length);

} // namespace TerminalEscapes
