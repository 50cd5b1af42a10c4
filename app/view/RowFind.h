#pragma once

#include "app/view/TextMatcher.h"
#include "app/view/TextPosition.h"

#include <QVector>

class RowSource;

// The find over a row source: every match of a word in each row's shown text (ignoring case),
// kept per row, counted, and which of them is current ("3/17"). Rows grow: each is searched on
// from where the last search of it stopped, so that a stream costs in proportion to its pieces.
class RowFind
{
public:
    explicit RowFind(const RowSource& input) : source(input) {}

    // Starts over with `word` (empty: no find): no row searched, none current.
    void setWord(const QString& word);
    // The word found.
    [[nodiscard]] const QString& word() const { return matcher.word(); }
    // True when there is no word: nothing is found.
    [[nodiscard]] bool isEmpty() const { return matcher.isEmpty(); }

    // Follows the source's row count: rows added are not searched yet. Call after rows came.
    void syncRows();
    // Forgets every row and the current match (the source was emptied).
    void clear();
    // Forgets what was found in `row` (its text was replaced).
    void restartRow(int row);
    // Searches what `row` has gained since it was last searched.
    void searchRow(int row);
    // Counts the matches of all rows and finds the current one's number among them; true when
    // the count or that number changed.
    bool recount();

    // Matches of `row`, in rising order, none overlapping.
    [[nodiscard]] const QVector<TextMatcher::Match>& matches(int row) const { return rows[row].matches; }
    // The matches of all rows, as last counted.
    [[nodiscard]] int count() const { return total; }
    // The current match's number, 1 on; 0 when none is current.
    [[nodiscard]] int currentNumber() const { return currentOrdinal; }
    // Where the current match starts; or, while none is, the place the next step starts from
    // (row -1: nowhere).
    [[nodiscard]] TextPosition current() const { return currentAt; }
    // True when `match` of `row` is the current one.
    [[nodiscard]] bool isCurrent(int row, const TextMatcher::Match& match) const
    {
        return currentOrdinal > 0 && row == currentAt.row && match.start == currentAt.offset;
    }
    // Makes the next step start from `place` (offset -1: before the row's first match; a large
    // offset: after its last).
    void startFrom(TextPosition place) { currentAt = place; }
    // Makes the next match after the current place current (`direction` > 0), or the one before
    // it, round the ends; false when there is no match.
    bool step(int direction);

private:
    struct Row {
        QVector<TextMatcher::Match> matches;
        int searchedBytes = 0; // bytes of the shown text looked through
    };

    const RowSource& source;
    TextMatcher matcher;
    int wordBytes = 0;
    QVector<Row> rows;
    int total = 0;
    int currentOrdinal = 0;
    TextPosition currentAt;
};
