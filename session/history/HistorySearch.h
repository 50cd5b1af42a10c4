#pragma once

#include "session/history/CommandHistory.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Ctrl+R in the command line: a reverse incremental search through the kept command history.
// The typed text finds the newest command that contains it, whatever its case; older() and
// newer() step to the next match either way. Accepted, the match goes on the command line (it is
// not sent); cancelled, the line is as it was before the search began. When nothing matches, the
// last match stays.
class HistorySearch : public QObject
{
    Q_OBJECT
    // The kept history searched.
    Q_PROPERTY(CommandHistory* history READ history WRITE setHistory NOTIFY historyChanged)
    // True from begin() to accept() or cancel().
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    // The text looked for; setting it searches again from the newest command.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The command found last (kept when a later step finds nothing); empty before any match.
    Q_PROPERTY(QString match READ match NOTIFY changed)
    // What the latest step found.
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY changed)
public:
    enum class Outcome {
        Waiting, // nothing typed yet
        Found,   // `match` contains the query
        NoMatch, // no command contains the query
        NoOlder, // no older command contains it: the match stays
        NoNewer, // no newer command contains it: the match stays
    };
    Q_ENUM(Outcome)

    explicit HistorySearch(QObject* parent = nullptr);

    [[nodiscard]] CommandHistory* history() const { return kept; }
    void setHistory(CommandHistory* history);
    [[nodiscard]] bool isActive() const { return active; }
    [[nodiscard]] QString query() const { return text; }
    void setQuery(const QString& query);
    [[nodiscard]] QString match() const { return found; }
    [[nodiscard]] Outcome outcome() const { return latest; }

    // Starts a search from a command line that holds `line`.
    Q_INVOKABLE void begin(const QString& line);
    // The next older match (Ctrl+R again, Up); the next newer one (Down).
    Q_INVOKABLE void older();
    Q_INVOKABLE void newer();
    // Ends the search; returns what the command line gets: the match, or when none was found
    // the line as it was.
    Q_INVOKABLE QString accept();
    // Ends the search; returns the line as it was before it began.
    Q_INVOKABLE QString cancel();

signals:
    void historyChanged();
    void changed();

private:
    // The query matches no command (the match shown, if any, is one of an earlier query).
    [[nodiscard]] bool nothingMatches() const;
    // Takes the match at `index` of the history, or says `missing` when there is none.
    void take(int index, Outcome missing);

    QPointer<CommandHistory> kept;
    bool active = false;
    QString text;
    QString found;
    int foundIndex = -1; // 0 = the newest kept command
    Outcome latest = Outcome::Waiting;
    QString lineBefore;
};
