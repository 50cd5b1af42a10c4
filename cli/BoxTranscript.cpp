/*
 * Keeps a box's commands and outputs as rows of one list and writes them out as a transcript.
 * addCommand() appends a row each time, addPiece() extends an output row or appends one, and the
 * lookups and write() read that list without changing it.
 */
#include "cli/BoxTranscript.h"

#include "session/DebugLogRender.h"
#include "session/TranscriptFormat.h"

#include <QIODevice>

void BoxTranscript::addCommand(const QString& command, qint32 cmdId, const QString& time)
{
    list.append(Row{true, command, time, cmdId});
}

void BoxTranscript::addPiece(const QString& text, qint32 cmdId, const QString& time)
{
    // The console's rule (CListModelCmdResult::addResultText), newest row first.
    for (int i = list.size() - 1; i >= 0; --i) {
        Row& row = list[i];
        if (row.isCommand)
            continue;
        // An older output ends the search: with output rows 5 and 7, a piece for 5 passes 7 and
        // joins 5, while a piece for 8 stops at 7 and opens a row.
        if (row.cmdId < cmdId)
            break;
        if (row.cmdId == cmdId) {
            row.text += text;
            return;
        }
    }
    list.append(Row{false, text, time, cmdId});
}

QString BoxTranscript::outputOf(qint32 cmdId) const
{
    for (const Row& row : list) {
        if (!row.isCommand && row.cmdId == cmdId)
            return row.text;
    }
    return QString();
}

bool BoxTranscript::hasOutput(qint32 cmdId) const
{
    for (const Row& row : list) {
        if (!row.isCommand && row.cmdId == cmdId)
            return true;
    }
    return false;
}

bool BoxTranscript::write(QIODevice& out, bool raw) const
{
    for (const Row& row : list) {
        if (row.isCommand) {
            const QByteArray entry = transcript::commandEntry(row.time, row.text);
            if (out.write(entry) != entry.size())
                return false;
            continue;
        }
        const QString shown = raw || !isDebugLogPage(row.text) ? row.text : debugLogPlainText(row.text);
        if (!transcript::writeResult(out, row.time, shown.toUtf8()))
            return false;
    }
    return true;
}
