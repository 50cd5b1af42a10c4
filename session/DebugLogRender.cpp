#include "session/DebugLogRender.h"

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

QString renderDebugLog(const QString& content)
{
    const QString& header = debugLogHeader();
    if (!content.startsWith(header))
        return content;

    QString out;
    const QStringView text(content);
    int p = header.size();
    while (p < text.size()) {
        if (text.mid(p, kPageEnd.size()) == kPageEnd)
            break;
        const int e = content.indexOf(kLineEnd, p);
        if (e < 0)
            break;
        // The time stamp ends at the line's first tab; the search stays inside the line, so a
        // tab that only follows in a later line counts as no tab at all.
        const int t = text.mid(p, e - p).indexOf(QLatin1Char('\t'));
        if (t > 0) {
            out += QLatin1String("<font color=\"gray\">");
            out += formatTimeStamp(text.mid(p, t));
            out += QLatin1String("</font>  ");
            out += escapeDebugLogText(text.mid(p + t + 1, e - (p + t + 1)));
            out += kLineEnd;
        }
        p = e + kLineEnd.size();
    }
    return out;
}
