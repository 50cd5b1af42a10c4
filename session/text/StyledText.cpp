/*
 * Turns received bytes into shown text plus style runs. extend() scans on from `taken`, collects
 * the shown bytes in `out` and records each style change through setStyle(), which keeps
 * neighbouring runs different. Offsets count bytes of shown text, so the length shown before the
 * call is added to out.size(). `received` must begin with the bytes taken earlier.
 */
#include "session/text/StyledText.h"

#include "session/text/EscapeScanner.h"
#include "session/text/TerminalEscapes.h"

#include <algorithm>

void StyledText::clear()
{
    shown.clear();
    styleRuns.clear();
    current = TextStyle();
    taken = 0;
}

void StyledText::setStyle(const TextStyle& style, int at)
{
    if (!styleRuns.isEmpty() && styleRuns.last().start == at) {
        styleRuns.last().style = style; // nothing was shown in the run before
        // Red, then reset, with no text between leaves a run equal to its predecessor (or to the
        // default when it is the first), so it goes.
        if (styleRuns.size() >= 2 ? styleRuns.at(styleRuns.size() - 2).style == style : style.isDefault())
            styleRuns.removeLast();
        return;
    }
    const TextStyle before = styleRuns.isEmpty() ? TextStyle() : styleRuns.last().style;
    if (style != before)
        styleRuns.append({at, style});
}

void StyledText::extend(const QByteArray& received)
{
    const char* begin = received.constData();
    const char* end = begin + received.size();
    const int base = shown.byteSize();
    QByteArray out;
    out.reserve(static_cast<int>(end - begin) - taken);
    const char* p = begin + taken;
    while (p < end) {
        const EscapeScanner::Piece piece = EscapeScanner::scan(p, end);
        switch (piece.kind) {
        case EscapeScanner::Kind::Incomplete:
            // Ends the loop with p at the cut-off sequence, so `taken` stops before it and the
            // next call scans it again.
            end = p; // waits for the rest
            continue;
        case EscapeScanner::Kind::Text:
            out.append(p, piece.length);
            break;
        case EscapeScanner::Kind::Sgr:
            // Skips "ESC [" and drops the "m": the 5 bytes of ESC[31m pass on "31", and ESC[m
            // passes on nothing, which resets.
            current.applySgr(p + 2, piece.length - 3);
            setStyle(current, base + out.size());
            break;
        case EscapeScanner::Kind::Control:
        case EscapeScanner::Kind::Sequence: {
            TextStyle caret = current;
            caret.caret = true;
            setStyle(caret, base + out.size());
            TerminalEscapes::appendCaret(out, p, piece.length);
            setStyle(current, base + out.size());
            break;
        }
        }
        p += piece.length;
    }
    taken = static_cast<int>(p - begin);
    shown.appendUtf8(out);
}

int StyledText::runAt(int offset) const
{
    // Finds the first run starting after `offset`; the one before it applies. With runs at 0 and
    // 5, offset 4 gives 0 and offset 5 gives 1.
    const auto it = std::upper_bound(styleRuns.cbegin(), styleRuns.cend(), offset,
                                     [](int at, const Run& run) { return at < run.start; });
    return static_cast<int>(it - styleRuns.cbegin()) - 1;
}
