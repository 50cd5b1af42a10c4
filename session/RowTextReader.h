#pragma once

#include <QObject>
#include <QString>

// Reads parts of a result list row's text for the list's delegate. A delegate that shows a long,
// growing row takes only the text it has not seen yet, so it never holds the row's whole text:
// the model then appends every new piece in place instead of copying the whole row (which it must
// do while anyone else shares the text). The text is the row's text as received (a debug-log page
// unrendered).
class RowTextReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The length of the text of model row `row`; 0 for a row out of range or another model.
    Q_INVOKABLE int length(QObject* model, int row) const;
    // `length` characters of that text from `from` on (up to its end when negative); empty out of range.
    Q_INVOKABLE QString part(QObject* model, int row, int from, int length = -1) const;
};
