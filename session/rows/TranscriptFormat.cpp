/*
 * Builds transcript entries as UTF-8 bytes, and writes a result entry to a device in up to three
 * steps, giving up at the first short write.
 */
#include "session/rows/TranscriptFormat.h"

#include <QDateTime>
#include <QIODevice>

namespace transcript {

QByteArray commandEntry(const QString& time, const QString& command)
{
    return '[' + time.toUtf8() + "] # " + command.toUtf8() + '\n';
}

QByteArray resultHeader(const QString& time)
{
    return '[' + time.toUtf8() + "]\n";
}

bool writeResult(QIODevice& out, const QString& time, const QByteArray& utf8Text)
{
    const QByteArray header = resultHeader(time);
    if (out.write(header) != header.size())
        return false;
    if (out.write(utf8Text) != utf8Text.size())
        return false;
    // Empty text gets the line feed too, so its entry is the header and a blank line.
    if (!utf8Text.endsWith('\n') && out.write("\n", 1) != 1)
        return false;
    return true;
}

QString defaultFileName(const QString& target, const QDateTime& when)
{
    QString name = target;
    // Windows file names can't hold a colon: "a:80" becomes "a-80".
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name + when.toString(QStringLiteral("-yyyyMMdd-HHmmss")) + QStringLiteral(".txt");
}

} // namespace transcript
