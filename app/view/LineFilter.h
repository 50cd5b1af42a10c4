#pragma once

#include "app/view/RowSource.h"

#include <QVector>

class RowFind;

// The line filter: a row source over another that shows only the text lines holding a match of
// the find, each line whole. A command row shows whole when it matches itself or when lines of
// its output show, and not at all otherwise; so does every other row that has no line to show.
// It follows the text as it arrives: a line that has ended is decided for good, the last line
// of a row is looked at again as it grows (its match may still come).
class LineFilter : public RowSource
{
public:
    LineFilter(const RowSource& input, const RowFind& find) : source(input), matches(find) {}

    // Follows the source's row count: rows added show nothing yet. Call after rows came.
    void syncRows();
    // Forgets every row.
    void clear();
    // Forgets what was decided for `row` (its text was replaced).
    void restartRow(int row);
    // Decides the lines of `row` not decided for good yet (the find has searched it).
    void filterRow(int row);
    // Decides again which command rows show, walking up from the newest row; returns those whose
    // showing changed.
    QVector<int> updateCommands();
    // Decides every row again from its start (the word changed, or the filter went on).
    void refilterAll();

    // RowSource: the rows as the source has them, but the lines that show.
    [[nodiscard]] int rowCount() const override { return source.rowCount(); }
    [[nodiscard]] const ResultText& text(int row) const override { return source.text(row); }
    [[nodiscard]] Kind kind(int row) const override { return source.kind(row); }
    [[nodiscard]] const StyledText* styled(int row) const override { return source.styled(row); }
    [[nodiscard]] QString time(int row) const override { return source.time(row); }
    [[nodiscard]] bool sentToSeveral(int row) const override { return source.sentToSeveral(row); }
    [[nodiscard]] double transferProgress(int row) const override { return source.transferProgress(row); }
    [[nodiscard]] const QVector<int>* shownTextLines(int row) const override;

private:
    struct Row {
        QVector<int> lines; // text lines that show, rising
        int doneLines = 0;  // text lines decided for good (they have ended)
        bool shownWhole = false; // a command row that shows
    };

    const RowSource& source;
    const RowFind& matches;
    QVector<Row> rows;
};
