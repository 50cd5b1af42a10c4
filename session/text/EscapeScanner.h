#pragma once

// Splits a terminal's output into what is text and what is an escape sequence or a control
// character, one piece at a time, without state: a sequence cut off at the end of the bytes is
// reported as incomplete, and the caller scans again from its start once more bytes arrived.
// Total: every byte belongs to exactly one piece, whatever the input; a piece is never longer
// than the limits below, so a sequence that never ends cannot hide the output after it.
namespace EscapeScanner {

enum class Kind {
    Text,       // bytes shown as they are: printable text, UTF-8, tab, line feed, carriage return
    Control,    // one C0 control character (other than tab, line feed, carriage return) or DEL
    Sgr,        // a whole CSI sequence that sets colours or attributes: ESC [ digits ; : ... m
    Sequence,   // any other escape sequence, whole (CSI, OSC, ESC x, or a lone ESC)
    Incomplete, // the bytes end inside a sequence: scan again from its start with more bytes
};

struct Piece {
    Kind kind = Kind::Text;
    int length = 0; // bytes, at least 1 (for Incomplete: the bytes the sequence has so far)
};

// A CSI sequence longer than this without its final byte is shown as it is.
constexpr int kMaxCsiBytes = 64;
// The same for a string sequence (OSC, DCS, APC, PM, SOS) without its terminator.
constexpr int kMaxStringBytes = 512;

// The piece that starts at `p` (p < end).
[[nodiscard]] Piece scan(const char* p, const char* end);

// True for a byte that starts a piece other than text.
[[nodiscard]] inline bool isSpecial(unsigned char b)
{
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
}

} // namespace EscapeScanner
