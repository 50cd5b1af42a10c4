/*
 * Keeps for each row the matches found so far and how many bytes were looked through, so that
 * growing text is searched only near its end. syncRows has to give a new row its entry before
 * searchRow can use it. searchRow and restartRow leave the total as it was; recount brings it and
 * the current match's number up to date, and step relies on that total.
 */
#include "app/view/RowFind.h"

#include "app/view/RowSource.h"
#include "session/text/ResultText.h"

#include <algorithm>
#include <limits>

void RowFind::setWord(const QString& word)
{
    matcher = TextMatcher(word);
    // Counted in UTF-8 bytes, since searchRow subtracts it from a byte offset.
    wordBytes = word.toUtf8().size();
    for (Row& r : rows)
        r = Row();
    total = 0;
    currentOrdinal = 0;
    currentAt = TextPosition();
}

void RowFind::syncRows()
{
    rows.resize(source.rowCount());
}

void RowFind::clear()
{
    rows.clear();
    total = 0;
    currentOrdinal = 0;
    currentAt = TextPosition();
}

void RowFind::restartRow(int row)
{
    rows[row] = Row();
}

void RowFind::searchRow(int row)
{
    if (matcher.isEmpty())
        return;
    Row& r = rows[row];
    const QByteArray& bytes = source.text(row).bytes();
    // Look again at the last word's length before the old end: a match may span two pieces.
    // That place may fall inside a character: the search resumes at the character's start.
    int from = std::max(0, r.searchedBytes - wordBytes + 1);
    // With 100 bytes searched and a 5-byte word the search resumes at byte 96; bytes of the form
    // 10xxxxxx continue a character.
    while (from > 0 && from < bytes.size() && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80)
        --from;
    // Keeps matches from overlapping: for "aa" found at 0 in "aa", a third "a" would otherwise
    // give a match at 1.
    if (!r.matches.isEmpty())
        from = std::max(from, r.matches.last().start + r.matches.last().length);
    matcher.findAll(bytes, from, r.matches);
    r.searchedBytes = bytes.size();
}

bool RowFind::recount()
{
    const int before = total;
    const int beforeOrdinal = currentOrdinal;
    total = 0;
    currentOrdinal = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const QVector<TextMatcher::Match>& matches = rows[row].matches;
        if (row == currentAt.row) {
            // With 3 matches in earlier rows, the second match here is number 5. If no match
            // starts exactly at the place, the number stays 0.
            for (int i = 0; i < matches.size(); ++i)
                if (matches[i].start == currentAt.offset)
                    currentOrdinal = total + i + 1;
        }
        total += matches.size();
    }
    return total != before || currentOrdinal != beforeOrdinal;
}

bool RowFind::step(int direction)
{
    if (total == 0 || rows.isEmpty())
        return false;
    // From the current match (or the place set as one), the next one in the step's direction,
    // round the ends.
    int row = std::clamp(currentAt.row, 0, rows.size() - 1);
    int offset = currentAt.offset;
    // One visit more than there are rows: the starting row comes up again with its offset reset,
    // so a sole match that is already current is found again.
    for (int visited = 0; visited <= rows.size(); ++visited) {
        const QVector<TextMatcher::Match>& matches = rows[row].matches;
        if (direction > 0) {
            for (const TextMatcher::Match& m : matches) {
                if (m.start > offset) {
                    currentAt = {row, m.start};
                    recount();
                    return true;
                }
            }
            row = (row + 1) % rows.size();
            offset = -1;
        } else {
            for (int i = matches.size() - 1; i >= 0; --i) {
                if (matches[i].start < offset) {
                    currentAt = {row, matches[i].start};
                    recount();
                    return true;
                }
            }
            row = (row - 1 + rows.size()) % rows.size();
            offset = std::numeric_limits<int>::max();
        }
    }
    return false;
}
