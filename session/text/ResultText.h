#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The text of one list row, kept compactly: its UTF-8 bytes and the offset where each line
// starts (4 bytes a line, no per-line objects). Appending costs in proportion to the piece.
// Lines end at '\n'; the line break belongs to the line before it. A text that ends with '\n'
// has an empty last line.
class ResultText
{
public:
    ResultText() = default;
    explicit ResultText(const QString& text) { append(text); }

    void append(const QString& piece) { appendUtf8(piece.toUtf8()); }
    // `piece` is UTF-8 (the list's rows are made from strings); other bytes are kept as they
    // are and show as replacement characters.
    void appendUtf8(const QByteArray& piece);
    void clear();

    [[nodiscard]] const QByteArray& bytes() const { return data; }
    [[nodiscard]] int byteSize() const { return data.size(); }
    [[nodiscard]] bool isEmpty() const { return data.isEmpty(); }
    [[nodiscard]] QString toString() const { return QString::fromUtf8(data); }

    // Always at least one line (an empty text has one empty line).
    [[nodiscard]] int lineCount() const { return starts.size(); }
    [[nodiscard]] int lineStart(int line) const { return starts.at(line); }
    // Where the line's text ends, before its '\n'.
    [[nodiscard]] int lineEnd(int line) const
    {
        return line + 1 < starts.size() ? starts.at(line + 1) - 1 : data.size();
    }
    // The line holding byte `offset` (the line of a '\n' is the one it ends).
    [[nodiscard]] int lineAt(int offset) const;
    [[nodiscard]] QString lineText(int line) const { return text(lineStart(line), lineEnd(line)); }
    // The text of bytes [from, to), clamped to the text.
    [[nodiscard]] QString text(int from, int to) const;

private:
    QByteArray data;
    QVector<int> starts{0};
};
