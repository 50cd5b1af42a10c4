/*
 * Removes SGR sequences from output, or spells control bytes in caret notation. Both removers walk
 * the bytes piece by piece with EscapeScanner and return the input as it is when it has no special
 * bytes. They differ at a cut-off end: withoutSgr() keeps it, while SgrStripper stores it in
 * `heldBack` for the next take() or for rest().
 */
#include "session/text/TerminalEscapes.h"

#include "session/text/EscapeScanner.h"

namespace TerminalEscapes {

QByteArray withoutSgr(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    if (!hasSpecialBytes(p, end))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    while (p < end) {
        const EscapeScanner::Piece piece = EscapeScanner::scan(p, end);
        if (piece.kind != EscapeScanner::Kind::Sgr)
            out.append(p, piece.length);
        p += piece.length;
    }
    return out;
}

QByteArray SgrStripper::take(const QByteArray& piece)
{
    // Joining first lets a split sequence be seen whole: "a", ESC[3 and then "1mb" give "a" and
    // "b".
    QByteArray bytes = heldBack + piece;
    heldBack.clear();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (!hasSpecialBytes(begin, end))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (const char* p = begin; p < end;) {
        const EscapeScanner::Piece scanned = EscapeScanner::scan(p, end);
        if (scanned.kind == EscapeScanner::Kind::Incomplete) {
            heldBack = QByteArray(p, int(end - p));
            break;
        }
        if (scanned.kind != EscapeScanner::Kind::Sgr)
            out.append(p, scanned.length);
        p += scanned.length;
    }
    return out;
}

QByteArray SgrStripper::rest()
{
    // The swap empties heldBack, so the same bytes are not given out twice.
    QByteArray held;
    held.swap(heldBack);
    return held;
}

bool hasSpecialBytes(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        if (EscapeScanner::isSpecial(static_cast<unsigned char>(*p)))
            return true;
    }
    return false;
}

void appendCaret(QByteArray& out, const char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass
        // the test below 0x20.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20) {
            out.append('^');
            // ESC is 0x1B, and 0x1B + 0x40 = 0x5B, which is '['.
            out.append(static_cast<char>(b + 0x40));
        } else if (b == 0x7F) {
            out.append("^?", 2);
        } else {
            out.append(static_cast<char>(b));
        }
    }
}

} // namespace TerminalEscapes
