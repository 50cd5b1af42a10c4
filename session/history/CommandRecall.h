#pragma once

#include <QPointer>
#include <QString>

class CommandHistory;
class CommandRows;

// The command line's Up and Down: first the tab's own commands of this session (CommandRows'
// walk, unchanged), then, past the oldest of them, the commands kept between runs, which every
// tab shares (CommandHistory), newest first. Down walks back out the same way: from the newest
// kept command to the session command it left, and past the session's newest to the empty line.
// The kept part leaves out the commands of this tab's session (the walk has just shown them) and
// the text on the line.
class CommandRecall
{
public:
    explicit CommandRecall(CommandRows& sessionRows) : rows(sessionRows) {}

    // The kept history to walk into; none (null) keeps the walk to the session.
    void setHistory(CommandHistory* kept) { history = kept; }
    [[nodiscard]] CommandHistory* keptHistory() const { return history; }

    // The next older command, or the empty text at the end (the line then stays as it is).
    // `onLine` is the text on the command line.
    [[nodiscard]] QString previous(const QString& onLine = QString());
    // The next newer command, or the empty text past the newest (the line is emptied).
    [[nodiscard]] QString next(const QString& onLine = QString());
    // Back to the start: a command was sent, or the connection began or ended.
    void reset();
    // True while the walk is in the kept history.
    [[nodiscard]] bool inKeptHistory() const { return inKept; }

private:
    // The first kept command from `from` on, towards older (`step` 1) or newer (-1), that is
    // neither a command of the session nor one of `shown`; -1 when none.
    [[nodiscard]] int keptFrom(int from, int step, const QString& shown, const QString& onLine) const;
    // Where the kept walk stands now (the history may have changed since its last step).
    [[nodiscard]] int keptPosition() const;

    CommandRows& rows;
    QPointer<CommandHistory> history;
    bool inKept = false;
    bool afterKept = false; // just back from the kept history, past the session's oldest row
    int keptIndex = -1;   // 0 = the newest kept command
    QString keptShown;    // the kept command the walk put on the line
    QString sessionShown; // the session command the walk put on the line last
};
