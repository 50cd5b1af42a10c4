#include "session/text/EscapeScanner.h"

namespace EscapeScanner {
namespace {
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// ESC [ parameters (0x30-0x3F), intermediates (0x20-0x2F), a final byte (0x40-0x7E). A byte
// outside those ends the sequence early: it is shown up to there, the byte itself is not in it.
Piece scanCsi(const char* p, const char* end)
{
    const long available = end - p;
    bool sgrShape = true; // only digits, ';' and ':' so far
    bool intermediates = false;
    for (int i = 2; i < available; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (i >= kMaxCsiBytes)
            return {Kind::Sequence, i};
        if (b >= 0x30 && b <= 0x3F) {
            if (intermediates)
                return {Kind::Sequence, i}; // a parameter after an intermediate: malformed
            sgrShape = sgrShape && ((b >= '0' && b <= '9') || b == ';' || b == ':');
        } else if (b >= 0x20 && b <= 0x2F) {
            intermediates = true;
            sgrShape = false;
        } else if (b >= 0x40 && b <= 0x7E) {
            return {sgrShape && b == 'm' ? Kind::Sgr : Kind::Sequence, i + 1};
        } else {
            return {Kind::Sequence, i};
        }
    }
    return available >= kMaxCsiBytes ? Piece{Kind::Sequence, kMaxCsiBytes}
                                     : Piece{Kind::Incomplete, static_cast<int>(available)};
}

// ESC ] (or P, _, ^, X) text, ended by BEL or by ESC \ (both part of the sequence).
Piece scanString(const char* p, const char* end)
{
    const long available = end - p;
    for (int i = 2; i < available; ++i) {
        if (i >= kMaxStringBytes)
            return {Kind::Sequence, i};
        const auto b = static_cast<unsigned char>(p[i]);
        if (b == kBel)
            return {Kind::Sequence, i + 1};
        if (b == kEsc) {
            // ESC \ must fit within the limit; an ESC on the limit's last byte starts the next
            // piece whatever follows it, so that the pieces never depend on where the bytes
            // were cut.
            if (i + 1 >= kMaxStringBytes)
                return {Kind::Sequence, i};
            if (i + 1 >= available)
                break; // ESC at the end: the terminator may be on its way
            return {Kind::Sequence, static_cast<unsigned char>(p[i + 1]) == '\\' ? i + 2 : i};
        }
    }
    return available >= kMaxStringBytes ? Piece{Kind::Sequence, kMaxStringBytes}
                                        : Piece{Kind::Incomplete, static_cast<int>(available)};
}

// ESC, intermediates (0x20-0x2F), a final byte (0x30-0x7E): ESC 7, ESC ( B, ESC =, ...
Piece scanEscape(const char* p, const char* end)
{
    const long available = end - p;
    for (int i = 1; i < available; ++i) {
        if (i >= kMaxCsiBytes)
            return {Kind::Sequence, i};
        const auto b = static_cast<unsigned char>(p[i]);
        if (b >= 0x20 && b <= 0x2F)
            continue;
        if (b >= 0x30 && b <= 0x7E)
            return {Kind::Sequence, i + 1};
        return {Kind::Sequence, i}; // a lone ESC (and its intermediates)
    }
    return {Kind::Incomplete, static_cast<int>(available)};
}
} // namespace

Piece scan(const char* p, const char* end)
{
    const auto b = static_cast<unsigned char>(*p);
    if (b != kEsc) {
        if (isSpecial(b))
            return {Kind::Control, 1};
        const char* q = p + 1;
        while (q < end && !isSpecial(static_cast<unsigned char>(*q)))
            ++q;
        return {Kind::Text, static_cast<int>(q - p)};
    }
    if (end - p < 2)
        return {Kind::Incomplete, 1};
    switch (p[1]) {
    case '[':
        return scanCsi(p, end);
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
        return scanString(p, end);
    default:
        return scanEscape(p, end);
    }
}

} // namespace EscapeScanner
