#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

struct SessionLogSettings;

// Keeps the log folder within its bounds: logs older than the age limit go, and while all logs
// together are larger than the size limit the oldest go, but never a log that is being written.
// Only files named as the logs are (<target>-YYYYMMDD-HHMMSS[-N].txt) are ever looked at, so a
// folder the user shares with other files keeps them.
namespace sessionlog {

struct LogFile {
    QString path;
    qint64 bytes = 0;
    QDateTime modified;
};

// True for a name a session log gets.
[[nodiscard]] bool isLogFileName(const QString& name);
// The logs in `folder` (none when it does not exist).
[[nodiscard]] QVector<LogFile> listLogs(const QString& folder);
// The paths of `logs` to remove, oldest first (by modification time, then by name): those
// modified before `now` minus `maxAgeDays`, then the oldest left while the total (open logs
// counted) exceeds `maxTotalBytes`. A path in `inUse` is never chosen.
[[nodiscard]] QStringList logsToRemove(QVector<LogFile> logs, const QSet<QString>& inUse, const QDateTime& now,
                                       int maxAgeDays, qint64 maxTotalBytes);
// Lists, chooses and removes, in this thread; returns the paths removed.
QStringList prune(const SessionLogSettings& settings, const QSet<QString>& inUse, const QDateTime& now);
// The same on a thread of the global pool, so that a large folder never holds up the window.
void pruneInBackground(const SessionLogSettings& settings, const QSet<QString>& inUse);

} // namespace sessionlog
