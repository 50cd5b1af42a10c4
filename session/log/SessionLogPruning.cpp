/*
 * Deletes session logs that are too old or that push their folder past its size limit. listLogs()
 * gathers the candidates by name, logsToRemove() decides from that list alone without touching the
 * disk, and prune() deletes what was chosen. pruneInBackground() runs the same chain on a pool
 * thread.
 */
#include "session/log/SessionLogPruning.h"

#include "session/log/SessionLogSettings.h"
#include "util/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>

namespace sessionlog {

bool isLogFileName(const QString& name)
{
    // The digits are only counted, not checked as a date. The optional last group is the number a
    // log gets when its plain name is taken.
    static const QRegularExpression pattern(QStringLiteral("^.+-\\d{8}-\\d{6}(-\\d+)?\\.txt$"));
    return pattern.match(name).hasMatch();
}

QVector<LogFile> listLogs(const QString& folder)
{
    QVector<LogFile> logs;
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (isLogFileName(entry.fileName()))
            logs.push_back({entry.absoluteFilePath(), entry.size(), entry.lastModified()});
    }
    return logs;
}

QStringList logsToRemove(QVector<LogFile> logs, const QSet<QString>& inUse, const QDateTime& now, int maxAgeDays,
                         qint64 maxTotalBytes)
{
    // Oldest first is what lets one pass below apply both limits; the path settles equal times, so
    // the result does not depend on the order of listing.
    std::sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    qint64 total = 0;
    for (const LogFile& log : qAsConst(logs))
        total += log.bytes;
    const QDateTime oldestKept = now.addDays(-maxAgeDays);
    QStringList removed;
    for (const LogFile& log : qAsConst(logs)) {
        if (inUse.contains(log.path))
            continue;
        // With a limit of 100 bytes and young logs of 60, 50 and 40, the total is 150: the oldest
        // goes, 90 remain, and the other two stay.
        if (log.modified >= oldestKept && total <= maxTotalBytes)
            continue; // young enough, and the folder is within its size
        removed << log.path;
        total -= log.bytes;
    }
    return removed;
}

QStringList prune(const SessionLogSettings& settings, const QSet<QString>& inUse, const QDateTime& now)
{
    QStringList removed;
    if (settings.folder.isEmpty())
        return removed;
    const QStringList chosen =
        logsToRemove(listLogs(settings.folder), inUse, now, settings.maxAgeDays, settings.maxTotalBytes);
    for (const QString& path : chosen) {
        if (QFile::remove(path))
            removed << path;
        else
            qCDebug(lcSession).noquote() << "Cannot remove an old session log:" << path;
    }
    return removed;
}

void pruneInBackground(const SessionLogSettings& settings, const QSet<QString>& inUse)
{
    if (settings.folder.isEmpty())
        return;
    // Both arguments are captured by value, as the task may run after the caller has returned; a
    // log opened after that is not in this `inUse`.
    QThreadPool::globalInstance()->start([settings, inUse] { prune(settings, inUse, QDateTime::currentDateTime()); });
}

} // namespace sessionlog
