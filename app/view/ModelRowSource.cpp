#include "app/view/ModelRowSource.h"

#include "session/ListModelCmdResult.h"
#include "session/rows/DebugLogRender.h"
#include "session/text/TerminalEscapes.h"

void ModelRowSource::setModel(CListModelCmdResult* model)
{
    listModel = model;
    rows.clear();
}

void ModelRowSource::clear()
{
    rows.clear();
}

int ModelRowSource::takeNewRows(bool* commandAdded)
{
    *commandAdded = false;
    if (!listModel)
        return 0;
    const int added = listModel->rowCount() - rows.size();
    for (int i = 0; i < added; ++i) {
        // The model's row `added - 1 - i` is the i-th new one, oldest first.
        const CmdResultItem* item = listModel->rowItem(added - 1 - i);
        Row row;
        row.isCmd = item && item->isCmd;
        *commandAdded = *commandAdded || row.isCmd;
        rows.append(std::move(row));
    }
    return std::max(0, added);
}

const CmdResultItem* ModelRowSource::item(int row) const
{
    return listModel ? listModel->rowItem(modelRow(row)) : nullptr;
}

ModelRowSource::Change ModelRowSource::refresh(int row)
{
    Row& r = rows[row];
    const CmdResultItem* it = item(row);
    if (!it)
        return Change::Grew;
    if (r.isCmd) {
        if (!r.ownText) {
            r.shown = ResultText(QStringLiteral("# ") + it->content());
            r.ownText = true;
        }
        return Change::Grew;
    }
    if (it->transfer) {
        // Its text is replaced as the transfer goes on, and may get shorter: a copy is shown,
        // taken here, and laid out and searched again from its start.
        r.shown = it->text;
        r.ownText = true;
        return Change::Replaced;
    }
    if (it->debugLog) {
        // A page is small and rendered whole; it is laid out again as it grows.
        r.shown = ResultText(debugLogPlainText(it->content()));
        r.ownText = true;
        return Change::Replaced;
    }
    return refreshOutput(r, it->text);
}

ModelRowSource::Change ModelRowSource::refreshOutput(Row& r, const ResultText& received)
{
    const QByteArray& bytes = received.bytes();
    Change change = Change::Grew;
    if (!r.isStyled) {
        // Output without escapes or control characters is shown from the model's own copy.
        if (!TerminalEscapes::hasSpecialBytes(bytes.constData() + r.plainBytes, bytes.constData() + bytes.size())) {
            r.plainBytes = bytes.size();
            return Change::Grew;
        }
        r.isStyled = true;
        r.styled.clear();
        change = Change::Restyled;
    }
    r.styled.extend(bytes);
    return change;
}

const ResultText& ModelRowSource::text(int row) const
{
    static const ResultText empty;
    const Row& r = rows[row];
    if (r.ownText)
        return r.shown;
    if (r.isStyled)
        return r.styled.text();
    const CmdResultItem* it = item(row);
    return it ? it->text : empty;
}

RowSource::Kind ModelRowSource::kind(int row) const
{
    if (rows[row].isCmd)
        return Kind::Command;
    const CmdResultItem* it = item(row);
    if (it && it->transfer)
        return Kind::Transfer;
    if (it && it->debugLog)
        return Kind::DebugLog;
    return Kind::Output;
}

const StyledText* ModelRowSource::styled(int row) const
{
    const Row& r = rows[row];
    return r.isStyled && !r.ownText ? &r.styled : nullptr;
}

QString ModelRowSource::time(int row) const
{
    const CmdResultItem* it = item(row);
    return it ? it->time : QString();
}

bool ModelRowSource::sentToSeveral(int row) const
{
    const CmdResultItem* it = item(row);
    return it && it->isCmd && it->sentToSeveral;
}

double ModelRowSource::transferProgress(int row) const
{
    const CmdResultItem* it = item(row);
    if (!it || !it->transfer || listModel->runningTransferRow() != modelRow(row))
        return -1;
    return std::max(0.0, listModel->transferFraction());
}
