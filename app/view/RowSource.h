#pragma once

#include <QString>
#include <QVector>

class ResultText;
class StyledText;

// The rows a result view shows, oldest first, as the view reads them: each row's text (UTF-8
// with its line index), what kind of row it is, how it is marked, and which of its text lines
// (the lines between line feeds) show. The list model's rows are one source (ModelRowSource);
// the line filter (LineFilter) is another, over them, that shows only some lines.
class RowSource
{
public:
    enum class Kind { Command, Output, DebugLog, Transfer };

    RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    virtual ~RowSource() = default;

    // How many rows there are.
    [[nodiscard]] virtual int rowCount() const = 0;
    // The text row `row` shows (a command with "# ", a debug-log page as plain lines, output
    // with its escape sequences taken out or in caret notation).
    [[nodiscard]] virtual const ResultText& text(int row) const = 0;
    [[nodiscard]] virtual Kind kind(int row) const = 0;
    // The style runs of the row's text; null when it is all in the default style.
    [[nodiscard]] virtual const StyledText* styled(int row) const = 0;
    // The row's time stamp ("hh:mm:ss"); a null string when it has none.
    [[nodiscard]] virtual QString time(int row) const = 0;
    // True for a command typed once for several boxes.
    [[nodiscard]] virtual bool sentToSeveral(int row) const = 0;
    // How far the transfer of a transfer row has got (0 to 1) while it runs; negative otherwise.
    [[nodiscard]] virtual double transferProgress(int row) const = 0;
    // The row's text lines that show, in rising order; null when every line does.
    [[nodiscard]] virtual const QVector<int>* shownTextLines(int row) const = 0;
};
