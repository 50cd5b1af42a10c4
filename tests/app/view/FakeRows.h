#pragma once

#include "app/view/RowSource.h"
#include "session/text/ResultText.h"

#include <QVector>

#include <optional>

// Rows as a test writes them: each a kind, a text that grows as pieces are appended, a time
// stamp (none unless given) and, when the test says so, the text lines that show.
class FakeRows : public RowSource
{
public:
    // Adds a row; returns its number.
    int add(Kind kind, const QString& text, const QString& stamp = QString())
    {
        rows.append(Row{kind, ResultText(text), stamp, std::nullopt});
        return rows.size() - 1;
    }
    void append(int row, const QString& piece) { rows[row].text.append(piece); }
    // Shows only text lines `lines` of `row` (every line again with std::nullopt).
    void showLines(int row, std::optional<QVector<int>> lines) { rows[row].lines = std::move(lines); }

    [[nodiscard]] int rowCount() const override { return rows.size(); }
    [[nodiscard]] const ResultText& text(int row) const override { return rows[row].text; }
    [[nodiscard]] Kind kind(int row) const override { return rows[row].kind; }
    [[nodiscard]] const StyledText* styled(int) const override { return nullptr; }
    [[nodiscard]] QString time(int row) const override { return rows[row].time; }
    [[nodiscard]] bool sentToSeveral(int) const override { return false; }
    [[nodiscard]] double transferProgress(int) const override { return -1; }
    [[nodiscard]] const QVector<int>* shownTextLines(int row) const override
    {
        return rows[row].lines ? &*rows[row].lines : nullptr;
    }

private:
    struct Row {
        Kind kind;
        ResultText text;
        QString time;
        std::optional<QVector<int>> lines;
    };
    QVector<Row> rows;
};
