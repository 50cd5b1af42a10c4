#include "session/history/CommandRecall.h"

#include "session/history/CommandHistory.h"
#include "session/rows/CommandRows.h"

#include <QSet>

QString CommandRecall::previous(const QString& onLine)
{
    if (!inKept) {
        const QString older = rows.previousCommand();
        if (!older.isEmpty()) {
            sessionShown = older;
            return older;
        }
        const int first = keptFrom(0, 1, sessionShown, onLine);
        if (first < 0)
            return QString();
        inKept = true;
        keptIndex = first;
        keptShown = history->at(first);
        return keptShown;
    }
    const int older = keptFrom(keptPosition() + 1, 1, keptShown, onLine);
    if (older < 0)
        return QString(); // the oldest kept command stays on the line
    keptIndex = older;
    keptShown = history->at(older);
    return keptShown;
}

QString CommandRecall::next(const QString& onLine)
{
    if (!inKept) {
        QString newer = rows.nextCommand();
        if (afterKept && newer == sessionShown)
            newer = rows.nextCommand(); // the session's walk offers again what the line shows
        afterKept = false;
        if (!newer.isEmpty())
            sessionShown = newer;
        return newer;
    }
    const int newer = keptFrom(keptPosition() - 1, -1, keptShown, onLine);
    if (newer >= 0) {
        keptIndex = newer;
        keptShown = history->at(newer);
        return keptShown;
    }
    // Out of the kept history: back to the session command the walk left. The session's cursor
    // still stands on it, or passed the oldest row, from where its next step may offer it again.
    inKept = false;
    keptShown.clear();
    const int cursor = rows.historyCursor();
    if (cursor >= 0 && cursor < rows.count())
        return sessionShown;
    if (sessionShown.isEmpty())
        return rows.nextCommand();
    afterKept = true;
    return sessionShown;
}

void CommandRecall::reset()
{
    inKept = false;
    afterKept = false;
    keptIndex = -1;
    keptShown.clear();
    sessionShown.clear();
}

int CommandRecall::keptPosition() const
{
    const int at = history ? history->indexOf(keptShown) : -1;
    return at >= 0 ? at : keptIndex;
}

int CommandRecall::keptFrom(int from, int step, const QString& shown, const QString& onLine) const
{
    if (!history)
        return -1;
    QSet<QString> session;
    for (const CmdResultItem& item : rows.all()) {
        if (item.isCmd)
            session.insert(item.content());
    }
    const QString line = onLine.trimmed();
    for (int index = from; index >= 0 && index < history->count(); index += step) {
        const QString command = history->at(index);
        if (command != shown && command != line && !session.contains(command))
            return index;
    }
    return -1;
}
