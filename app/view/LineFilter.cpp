/*
 * Keeps, for each source row, the rising list of text lines in which a match starts. Output
 * arrives in pieces, so filterRow() resumes at doneLines instead of the row's first line, and
 * reads matches the find must already have. updateCommands() has to come after it, since command
 * rows are decided from the output rows that follow them.
 */
#include "app/view/LineFilter.h"

#include "app/view/RowFind.h"
#include "session/text/ResultText.h"

#include <algorithm>

void LineFilter::syncRows()
{
    rows.resize(source.rowCount());
}

void LineFilter::clear()
{
    rows.clear();
}

void LineFilter::restartRow(int row)
{
    rows[row].lines.clear();
    rows[row].doneLines = 0;
}

void LineFilter::filterRow(int row)
{
    if (source.kind(row) == Kind::Command)
        return;
    Row& r = rows[row];
    // The last line, still growing, is looked at again: a match may yet arrive in it.
    while (!r.lines.isEmpty() && r.lines.last() >= r.doneLines)
        r.lines.removeLast();
    const ResultText& text = source.text(row);
    const QVector<TextMatcher::Match>& found = matches.matches(row);
    for (int line = r.doneLines; line < text.lineCount(); ++line) {
        const int from = text.lineStart(line);
        const int to = text.lineEnd(line);
        // The matches are ordered by start, so the first one at or after the line's start settles
        // it: for a line of bytes 10 to 20, one at 14 shows it, one at 20 does not.
        const auto match = std::lower_bound(found.cbegin(), found.cend(), from,
                                            [](const TextMatcher::Match& m, int at) { return m.start < at; });
        if (match != found.cend() && match->start < to)
            r.lines.append(line);
        if (to < text.byteSize())
            r.doneLines = line + 1; // the line has ended
    }
}

QVector<int> LineFilter::updateCommands()
{
    QVector<int> changed;
    bool outputShown = false; // of the command above, walking up from the newest row
    for (int row = rows.size() - 1; row >= 0; --row) {
        Row& r = rows[row];
        if (source.kind(row) != Kind::Command) {
            outputShown = outputShown || !r.lines.isEmpty();
            continue;
        }
        // A command without a match of its own shows if a row between it and the next newer
        // command has lines; the flag is then reset for the command above.
        const bool shown = outputShown || !matches.matches(row).isEmpty();
        outputShown = false;
        if (shown != r.shownWhole) {
            r.shownWhole = shown;
            changed.append(row);
        }
    }
    return changed;
}

void LineFilter::refilterAll()
{
    rows.resize(source.rowCount());
    for (int row = 0; row < rows.size(); ++row) {
        rows[row] = Row();
        filterRow(row);
    }
    updateCommands();
}

const QVector<int>* LineFilter::shownTextLines(int row) const
{
    static const QVector<int> none;
    const Row& r = rows[row];
    if (source.kind(row) == Kind::Command)
        return r.shownWhole ? nullptr : &none;
    return &r.lines;
}
