/*
 * Runs an incremental search over the kept history, holding the query, the last match and the
 * outcome of the latest step. begin() resets these; setQuery(), older() and newer() look up an
 * index and pass it to take(), which replaces the match only on success; accept() or cancel()
 * returns the text for the line.
 */
#include "session/history/HistorySearch.h"

HistorySearch::HistorySearch(QObject* parent) : QObject(parent) {}

void HistorySearch::setHistory(CommandHistory* history)
{
    if (kept == history)
        return;
    kept = history;
    emit historyChanged();
}

void HistorySearch::begin(const QString& line)
{
    active = true;
    lineBefore = line;
    text.clear();
    found.clear();
    foundIndex = -1;
    latest = Outcome::Waiting;
    emit changed();
}

void HistorySearch::setQuery(const QString& query)
{
    if (query == text)
        return;
    text = query;
    if (text.isEmpty()) {
        latest = Outcome::Waiting; // the last match stays, for a query typed again
        emit changed();
        return;
    }
    take(kept ? kept->findOlder(text, 0) : -1, Outcome::NoMatch);
}

void HistorySearch::older()
{
    if (!active || text.isEmpty())
        return;
    // Where the match stands now: another tab may have sent a command meanwhile.
    const int at = kept ? kept->indexOf(found) : -1;
    // A match found at 3 stands at 4 once a new command is added, so the search goes on from 5. If
    // the match is no longer kept, its old index serves instead.
    const int from = at >= 0 ? at + 1 : foundIndex + 1;
    take(kept ? kept->findOlder(text, from) : -1, nothingMatches() ? Outcome::NoMatch : Outcome::NoOlder);
}

void HistorySearch::newer()
{
    if (!active || text.isEmpty() || foundIndex < 0)
        return;
    const int at = kept ? kept->indexOf(found) : -1;
    const int from = at >= 0 ? at - 1 : foundIndex - 1;
    // From the newest command `from` is -1, so the lookup is skipped and the step counts as a
    // miss.
    take(kept && from >= 0 ? kept->findNewer(text, from) : -1, nothingMatches() ? Outcome::NoMatch : Outcome::NoNewer);
}

bool HistorySearch::nothingMatches() const
{
    return foundIndex < 0 || latest == Outcome::NoMatch;
}

void HistorySearch::take(int index, Outcome missing)
{
    if (index >= 0) {
        foundIndex = index;
        // `kept` is set here, because an index of 0 or more comes only from a lookup in it.
        found = kept->at(index);
        latest = Outcome::Found;
    } else {
        latest = missing;
    }
    emit changed();
}

QString HistorySearch::accept()
{
    const QString line = found.isEmpty() ? lineBefore : found;
    active = false;
    emit changed();
    return line;
}

QString HistorySearch::cancel()
{
    active = false;
    emit changed();
    return lineBefore;
}
