#include "session/ListModelCmdResult.h"

CListModelCmdResult::CListModelCmdResult(QObject* parent) : QAbstractListModel(parent) {}

int CListModelCmdResult::rowCount(const QModelIndex&) const { return 0; }

QVariant CListModelCmdResult::data(const QModelIndex&, int) const { return {}; }

QHash<int, QByteArray> CListModelCmdResult::roleNames() const
{
    return {{Qt::UserRole, "cmdOrResult"}, {Qt::UserRole + 1, "content"}, {Qt::UserRole + 2, "time"}};
}
