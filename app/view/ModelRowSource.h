#pragma once

#include "app/view/RowSource.h"
#include "session/rows/RowOrder.h"
#include "session/text/ResultText.h"
#include "session/text/StyledText.h"

#include <QPointer>
#include <QVector>

class CListModelCmdResult;
struct CmdResultItem;

// The list model's rows as a row source, oldest first (the model numbers them newest first).
// Output is shown from the model's own text while it holds no escape or control character, and
// from a StyledText kept here once it does; a command ("# " before it), a debug-log page (as
// plain lines) and a transfer's row (rewritten as it goes) are shown from a copy kept here. The
// model's changes reach this mirror only when the view asks (`takeNewRows`, `refresh`), once a
// frame.
class ModelRowSource : public RowSource
{
public:
    // What a refresh did to a row's shown text.
    enum class Change {
        Grew,     // bytes were appended, or nothing changed
        Replaced, // it was replaced (a transfer's row, a debug-log page): laid out and searched again
        Restyled, // it is now shown from its styled copy, from the start: laid out and searched again
    };

    // Shows `model`'s rows (none until they are taken).
    void setModel(CListModelCmdResult* model);
    // The model shown; null without one, or once it is gone.
    [[nodiscard]] CListModelCmdResult* model() const { return listModel; }
    // Forgets every row.
    void clear();
    // Takes the rows the model has beyond those taken; returns how many were added, and in
    // `commandAdded` whether a command row was among them.
    int takeNewRows(bool* commandAdded);
    // Brings row `row`'s shown text up to the model's text.
    Change refresh(int row);
    // The model's number for `row`.
    [[nodiscard]] int modelRow(int row) const { return flippedRow(row, rows.size()); }

    // RowSource: the rows taken, every line of them shown.
    [[nodiscard]] int rowCount() const override { return rows.size(); }
    [[nodiscard]] const ResultText& text(int row) const override;
    [[nodiscard]] Kind kind(int row) const override;
    [[nodiscard]] const StyledText* styled(int row) const override;
    [[nodiscard]] QString time(int row) const override;
    [[nodiscard]] bool sentToSeveral(int row) const override;
    [[nodiscard]] double transferProgress(int row) const override;
    [[nodiscard]] const QVector<int>* shownTextLines(int) const override { return nullptr; }

private:
    struct Row {
        bool isCmd = false;
        bool ownText = false;  // shows `shown` (a command, a debug-log page, a transfer)
        bool isStyled = false; // output with escapes or control characters: shows `styled`
        ResultText shown;
        StyledText styled;
        int plainBytes = 0;    // bytes of the model's text seen to need no styling
    };

    Change refreshOutput(Row& r, const ResultText& received);
    // The model's item for `row` (null out of range or without a model).
    [[nodiscard]] const CmdResultItem* item(int row) const;

    QPointer<CListModelCmdResult> listModel;
    QVector<Row> rows;
};
