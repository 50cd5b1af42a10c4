#pragma once

#include <QAbstractListModel>

// Placeholder: the list model and device session arrive with their own change.
class CListModelCmdResult : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CListModelCmdResult(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Q_INVOKABLE int calculateUiSize(int nSize) { return nSize; }
};
