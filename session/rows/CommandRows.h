#pragma once

#include "session/rows/CmdResultItem.h"
#include "session/rows/RowOrder.h"

#include <QObject>
#include <QVector>

class QIODevice;

// The rows of one connection: each command sent and each command's output, oldest first, with
// the merge rule (pieces join the result row of their command id; output of a newer command
// opens a row; a late piece of an older command finds its own), the walk through the sent
// commands, and the transcript. Emits the changes a list view needs, announcing each before it
// happens. When the list is cleared (a disconnect), its rows stay as the ended session's
// transcript until the next connection.
class CommandRows : public QObject
{
    Q_OBJECT
public:
    explicit CommandRows(QObject* parent = nullptr);

    [[nodiscard]] int count() const { return list.size(); }
    // Row `index` of the array, oldest first.
    [[nodiscard]] const CmdResultItem& at(int index) const { return list.at(index); }
    [[nodiscard]] const QVector<CmdResultItem>& all() const { return list; }

    // A row is stamped with the local time now ("hh:mm:ss"), or with `time` when given.
    void addCommand(const QString& text, qint32 id, const QString& time = QString(), bool sentToSeveral = false);
    void addResult(const QString& text, qint32 id, const QString& time = QString());
    // A file transfer's row; its text is replaced as the transfer goes on. Returns its index.
    int addTransfer(const QString& text);
    void setTransferText(int index, const QString& text);
    // Empties the list; its rows stay for a transcript until forgetEnded().
    void clear();
    // A new session began: the rows of the one that ended are no longer kept.
    void forgetEnded();

    // The output received for a command so far (empty also when none arrived).
    [[nodiscard]] QString outputOf(qint32 id) const;
    [[nodiscard]] bool hasOutput(qint32 id) const;
    // A command's output as the transcript writes it (a debug-log page rendered unless `raw`),
    // from the list or, after a disconnect, from the ended session's rows; empty when none came.
    [[nodiscard]] QByteArray loggedOutputOf(qint32 id, bool raw) const;

    // History walk over the command rows, newest first, as the command line's Up and Down use
    // it: the cursor is a model row (0 = newest row), -1 when none.
    QString previousCommand();
    QString nextCommand();
    void resetHistory() { cursor = -1; }
    [[nodiscard]] int historyCursor() const { return cursor; }

    [[nodiscard]] bool hasTranscript() const { return !list.isEmpty() || !ended.isEmpty(); }
    // Writes the transcript (the list, or the ended session's rows) oldest first; a debug-log
    // page as plain "hh:mm:ss  text" lines unless `raw`; the output's SGR sequences (colours)
    // taken out with `withoutSgr`. False when the device refuses a write.
    bool writeTranscript(QIODevice& out, bool raw = false, bool withoutSgr = false) const;

signals:
    void rowAboutToBeAppended();
    void rowAppended();
    void rowTextAppended(int index);
    void aboutToClear();
    void cleared();
    void transcriptChanged();

private:
    [[nodiscard]] const CmdResultItem& atModelRow(int row) const { return list.at(flippedRow(row, list.size())); }
    void append(CmdResultItem item);

    QVector<CmdResultItem> list;  // oldest first
    QVector<CmdResultItem> ended; // the rows of the session a clear ended, oldest first
    int cursor = -1;
};
