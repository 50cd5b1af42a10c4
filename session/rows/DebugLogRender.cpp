#include "session/rows/DebugLogRender.h"

#include <QDateTime>

namespace {

const QLatin1String kLineEnd("<br>\n");
const QLatin1String kPageEnd("</body></html>");

// Time stamps beyond year 9999 (or before year 1) are not dates a box writes; they show as 0.
constexpr qint64 kMaxAbsSeconds = 253402300799LL;

QString formatTimeStamp(QStringView digits)
{
    bool ok = false;
    qint64 seconds = digits.toString().toLongLong(&ok);
    if (!ok || seconds > kMaxAbsSeconds || seconds < -kMaxAbsSeconds)
        seconds = 0;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

const QString& debugLogHeader()
{
    static const QString header = QStringLiteral(
        "<html><head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<title>debuglog</title>\n"
        "</head>\n"
        "<body>\n");
    return header;
}

QString escapeDebugLogText(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// Calls `entry(time, text)` for every entry of a page that opens with the header, in order.
template <typename Entry>
void forEachEntry(const QString& content, Entry entry)
{
    const QStringView text(content);
    int p = debugLogHeader().size();
    while (p < text.size()) {
        if (text.mid(p, kPageEnd.size()) == kPageEnd)
            break;
        const int e = content.indexOf(kLineEnd, p);
        if (e < 0)
            break;
        // The time stamp ends at the line's first tab; the search stays inside the line, so a
        // tab that only follows in a later line counts as no tab at all.
        const int t = text.mid(p, e - p).indexOf(QLatin1Char('\t'));
        if (t > 0)
            entry(formatTimeStamp(text.mid(p, t)), text.mid(p + t + 1, e - (p + t + 1)));
        p = e + kLineEnd.size();
    }
}

} // namespace

bool isDebugLogPage(const QString& content)
{
    return content.startsWith(debugLogHeader());
}

QString renderDebugLog(const QString& content)
{
    if (!isDebugLogPage(content))
        return content;
    QString out;
    forEachEntry(content, [&out](const QString& time, QStringView text) {
        out += QLatin1String("<font color=\"gray\">");
        out += time;
        out += QLatin1String("</font>  ");
        out += escapeDebugLogText(text);
        out += kLineEnd;
    });
    return out;
}

QString debugLogPlainText(const QString& content)
{
    if (!isDebugLogPage(content))
        return content;
    QString out;
    forEachEntry(content, [&out](const QString& time, QStringView text) {
        out += time;
        out += QLatin1String("  ");
        out += text;
        out += QLatin1Char('\n');
    });
    return out;
}
