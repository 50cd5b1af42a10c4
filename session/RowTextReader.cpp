/*
 * Each call casts the QObject that QML passes to the list model, so a null or foreign object reads
 * as an empty row.
 */
#include "session/RowTextReader.h"

#include "session/ListModelCmdResult.h"

int RowTextReader::length(QObject* model, int row) const
{
    const auto* list = qobject_cast<const CListModelCmdResult*>(model);
    const QString* text = list ? list->rowText(row) : nullptr;
    return text ? text->size() : 0;
}

QString RowTextReader::part(QObject* model, int row, int from, int length) const
{
    const auto* list = qobject_cast<const CListModelCmdResult*>(model);
    const QString* text = list ? list->rowText(row) : nullptr;
    // A delegate that has seen all 5 characters asks from 5 and gets the empty text.
    if (!text || from < 0 || from >= text->size())
        return QString();
    return text->mid(from, length);
}
