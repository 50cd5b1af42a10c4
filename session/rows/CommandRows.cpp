/*
 * Keeps a session's rows and serves merging of output, a walk through sent commands, and a
 * transcript from them. New rows enter through append(), which brackets the insertion with
 * signals, while later output or transfer progress changes a row in place and signals its index.
 * Clearing moves the rows to a second list, which the transcript reads as long as the live one is
 * empty.
 */
#include "session/rows/CommandRows.h"

#include "session/rows/DebugLogRender.h"
#include "session/rows/TranscriptFormat.h"
#include "session/text/TerminalEscapes.h"

#include <QIODevice>
#include <QTime>

namespace {
QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

const QByteArray& debugLogHeaderUtf8()
{
    static const QByteArray header = debugLogHeader().toUtf8();
    return header;
}

// A row is a debug-log page when its text opens with the page's header.
bool opensDebugLogPage(const ResultText& text)
{
    return text.bytes().startsWith(debugLogHeaderUtf8());
}

// A result row's text as the transcript holds it.
QByteArray loggedBytes(const CmdResultItem& item, bool raw)
{
    return item.debugLog && !raw ? debugLogPlainText(item.content()).toUtf8() : item.text.bytes();
}
} // namespace

CommandRows::CommandRows(QObject* parent) : QObject(parent) {}

void CommandRows::append(CmdResultItem item)
{
    emit rowAboutToBeAppended();
    list.append(std::move(item));
    emit rowAppended();
    // From the first row on, the transcript comes from this list and no longer from the ended
    // session's rows; further rows don't change that source.
    if (list.size() == 1)
        emit transcriptChanged();
}

void CommandRows::addCommand(const QString& text, qint32 id, const QString& time, bool sentToSeveral)
{
    CmdResultItem item{true, ResultText(text), time.isEmpty() ? nowText() : time, id};
    item.sentToSeveral = sentToSeveral;
    append(std::move(item));
}

void CommandRows::addResult(const QString& text, qint32 id, const QString& time)
{
    // With result rows for ids 3 and 5, a late piece for 3 passes 5 and joins row 3; one for 6
    // stops at 5 and opens a new row.
    for (int i = list.size() - 1; i >= 0; --i) {
        CmdResultItem& item = list[i];
        if (item.isCmd || item.transfer)
            continue;
        if (item.cmdId < id)
            break; // output of a newer command: a row of its own
        if (item.cmdId == id) {
            item.text.append(text);
            // The header may arrive split over several pieces, so the joined text is tested again
            // after each one until it matches.
            if (!item.debugLog)
                item.debugLog = opensDebugLogPage(item.text);
            emit rowTextAppended(i);
            return;
        }
    }
    CmdResultItem item{false, ResultText(text), time.isEmpty() ? nowText() : time, id};
    item.debugLog = opensDebugLogPage(item.text);
    append(std::move(item));
}

int CommandRows::addTransfer(const QString& text)
{
    CmdResultItem item{false, ResultText(text), nowText(), 0};
    item.transfer = true;
    append(std::move(item));
    // Rows are only added at the end, so this index holds until clear().
    return list.size() - 1;
}

void CommandRows::setTransferText(int index, const QString& text)
{
    // An index kept across clear() may lie past the end or name another kind of row; such an
    // update is dropped.
    if (index < 0 || index >= list.size() || !list.at(index).transfer)
        return;
    list[index].text = ResultText(text);
    emit rowTextAppended(index);
}

void CommandRows::clear()
{
    emit aboutToClear();
    // A second clear with no rows in between must not wipe the transcript still kept.
    if (!list.isEmpty())
        ended = std::move(list);
    list.clear();
    emit cleared();
    emit transcriptChanged();
}

void CommandRows::forgetEnded()
{
    if (ended.isEmpty())
        return;
    ended.clear();
    emit transcriptChanged();
}

QString CommandRows::outputOf(qint32 id) const
{
    for (const CmdResultItem& item : list) {
        if (!item.isCmd && item.cmdId == id)
            return item.content();
    }
    return QString();
}

bool CommandRows::hasOutput(qint32 id) const
{
    for (const CmdResultItem& item : list) {
        if (!item.isCmd && item.cmdId == id)
            return true;
    }
    return false;
}

QByteArray CommandRows::loggedOutputOf(qint32 id, bool raw) const
{
    for (const QVector<CmdResultItem>* rows : {&list, &ended}) {
        for (const CmdResultItem& item : *rows) {
            if (!item.isCmd && item.cmdId == id)
                return loggedBytes(item, raw);
        }
    }
    return QByteArray();
}

// With rows A, its output, B (oldest first), the walk gives B at cursor 0, skips the output, gives
// A at cursor 2, then returns empty with the cursor unmoved. If it runs out of rows while
// searching, the cursor is left at n, one past the oldest row.
QString CommandRows::previousCommand()
{
    const int n = list.size();
    int c = qMax(cursor, -1);
    if (n == 0 || c >= n - 1)
        return QString();
    const QString current = c >= 0 ? atModelRow(c).content() : QString();
    for (;;) {
        ++c;
        cursor = c;
        if (c >= n)
            return QString();
        const CmdResultItem& item = atModelRow(c);
        if (item.isCmd && item.content() != current)
            return item.content();
    }
}

QString CommandRows::nextCommand()
{
    const int n = list.size();
    int c = cursor;
    if (n == 0 || c <= 0)
        return QString();
    if (c > n)
        c = n; // left over from before a clear
    // At n there is no row to compare with, so the oldest one stands in.
    const QString current = atModelRow(c == n ? n - 1 : c).content();
    for (;;) {
        --c;
        cursor = c;
        if (c < 0)
            return QString();
        const CmdResultItem& item = atModelRow(c);
        if (item.isCmd && item.content() != current)
            return item.content();
    }
}

bool CommandRows::writeTranscript(QIODevice& out, bool raw, bool withoutSgr) const
{
    const QVector<CmdResultItem>& source = list.isEmpty() ? ended : list;
    for (const CmdResultItem& item : source) {
        if (item.isCmd) {
            const QByteArray entry = transcript::commandEntry(item.time, item.content());
            // Stops at the first refused write; entries already written stay in the device.
            if (out.write(entry) != entry.size())
                return false;
        } else if (!transcript::writeResult(out, item.time, withoutSgr ? TerminalEscapes::withoutSgr(loggedBytes(item, raw))
                                                                       : loggedBytes(item, raw))) {
            return false;
        }
    }
    return true;
}
