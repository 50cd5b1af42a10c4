#pragma once

#include "app/view/TextPosition.h"

#include <QString>

class RowSource;

// The text selected with the mouse: from where the button went down (the anchor) to where it
// is now (the caret), within a row or across rows. A value; the rows it reads are given.
class TextSelection
{
public:
    // Nothing is selected: both ends nowhere.
    void clear() { anchorAt = caretAt = TextPosition(); }
    // Starts a selection at `position`, empty so far.
    void start(TextPosition position) { anchorAt = caretAt = position; }
    // Moves the caret end; false when it was there already.
    bool moveCaret(TextPosition position);
    // Selects [from, to) of one row.
    void select(int row, int from, int to);
    // Pulls both ends of `row` back to `size` bytes at most (its text was replaced).
    void clampRow(int row, int size);

    // True when both ends are somewhere (the selection may still be empty).
    [[nodiscard]] bool isStarted() const { return anchorAt.row >= 0; }
    // True when some text is selected.
    [[nodiscard]] bool hasText() const { return isStarted() && anchorAt != caretAt; }
    // The end that comes first in the text, and the other.
    [[nodiscard]] TextPosition from() const { return caretAt < anchorAt ? caretAt : anchorAt; }
    [[nodiscard]] TextPosition to() const { return caretAt < anchorAt ? anchorAt : caretAt; }

    // The selected text as `rows` show it: rows joined by line breaks, only the lines each row
    // shows, rows that show nothing left out. Empty without a selection.
    [[nodiscard]] QString text(const RowSource& rows) const;

private:
    TextPosition anchorAt;
    TextPosition caretAt;
};
