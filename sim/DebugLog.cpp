/*
 * Keeps a box's log as a bounded queue of stamped lines and renders it as an HTML page on request.
 * Entries appear in the order they were added, not sorted by time.
 */
#include "sim/DebugLog.h"

#include <QDateTime>

const char DebugLog::kPageHeader[] =
    "<html><head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    "<title>debuglog</title>\n"
    "</head>\n"
    "<body>\n";
const char DebugLog::kPageFooter[] = "</body></html>";

DebugLog::DebugLog(qint64 bootSeconds)
{
    // A boot at 1000 stamps these entries 1000, 1002, 1005 and 1009.
    addAt(bootSeconds, QStringLiteral("system boot completed"));
    addAt(bootSeconds + 2, QStringLiteral("network up, web service listening on port 12080"));
    addAt(bootSeconds + 5, QStringLiteral("karaoke service started: a & b <tag> \"quoted\""));
    addAt(bootSeconds + 9, QStringLiteral("song index loaded: 2500 songs"));
}

void DebugLog::add(const QString& text)
{
    addAt(QDateTime::currentSecsSinceEpoch(), text);
}

void DebugLog::addAt(qint64 unixSeconds, const QString& text)
{
    QString line = text;
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    entries.push_back({unixSeconds, line});
    // The 501st entry pushes out the oldest, so the boot entries are the first to go.
    while (entries.size() > kMaxEntries)
        entries.pop_front();
}

QString DebugLog::page() const
{
    QString out = QString::fromLatin1(kPageHeader);
    for (const Entry& e : entries)
        out += QString::number(e.seconds) + QLatin1Char('\t') + e.text + QStringLiteral("<br>\n");
    out += QLatin1String(kPageFooter);
    return out;
}
