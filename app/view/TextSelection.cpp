/*
 * Keeps the two ends of a selection and builds the text between them. The ends are stored as set,
 * in either order; from() and to() sort them when text() walks the rows. Each row gives its own
 * byte range, cut down to its shown lines where the row source lists them.
 */
#include "app/view/TextSelection.h"

#include "app/view/RowSource.h"
#include "session/text/ResultText.h"

#include <algorithm>

namespace {

// Bytes [from, to) of the lines `shown` of `text`, each line that ends with a line feed ending
// with one when the selection goes past it.
QString shownLinesBetween(const ResultText& text, const QVector<int>& shown, int from, int to)
{
    QString out;
    for (const int line : shown) {
        const int start = text.lineStart(line);
        const int end = text.lineEnd(line);
        // A line that ends exactly at `from` is kept: it adds no characters, but its line break is
        // still selected if `to` lies beyond it.
        if (end < from || start >= to)
            continue;
        out += text.text(std::max(start, from), std::min(end, to));
        if (end < text.byteSize() && to > end)
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

bool TextSelection::moveCaret(TextPosition position)
{
    if (position == caretAt)
        return false;
    caretAt = position;
    return true;
}

void TextSelection::select(int row, int from, int to)
{
    anchorAt = {row, from};
    caretAt = {row, to};
}

void TextSelection::clampRow(int row, int size)
{
    // One row may hold both ends, so each is checked; offsets already within `size` stay.
    for (TextPosition* end : {&anchorAt, &caretAt}) {
        if (end->row == row)
            end->offset = std::min(end->offset, size);
    }
}

QString TextSelection::text(const RowSource& rows) const
{
    if (!hasText())
        return QString();
    const TextPosition first = from();
    const TextPosition last = to();
    // The ends are in order, so checking the later row covers the earlier one as well.
    if (last.row >= rows.rowCount())
        return QString();
    QString out;
    for (int row = first.row; row <= last.row; ++row) {
        const ResultText& text = rows.text(row);
        const int begin = row == first.row ? first.offset : 0;
        const int end = row == last.row ? last.offset : text.byteSize();
        // Null means the row's text is taken whole, an empty list that no line of it shows.
        const QVector<int>* shown = rows.shownTextLines(row);
        if (shown && shown->isEmpty())
            continue; // the row shows nothing
        QString part = shown ? shownLinesBetween(text, *shown, begin, end) : text.text(begin, end);
        // Text that already ends with a line feed gets no second one, and the last row gets none
        // added.
        if (row != last.row && !part.endsWith(QLatin1Char('\n')))
            part += QLatin1Char('\n');
        out += part;
    }
    return out;
}
