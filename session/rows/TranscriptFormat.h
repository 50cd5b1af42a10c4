#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;
class QIODevice;

// The saved form of a session's list, shared by the console's "save" and rd-exec's logs: UTF-8,
// no byte-order mark, LF line ends, oldest entry first, nothing between entries.
//
//     [hh:mm:ss] # <command as typed>
//     [hh:mm:ss]
//     <result text as received, ending with a line feed>
namespace transcript {

// "[<time>] # <command>\n".
[[nodiscard]] QByteArray commandEntry(const QString& time, const QString& command);
// "[<time>]\n": the line that opens a result entry; the text follows.
[[nodiscard]] QByteArray resultHeader(const QString& time);
// Writes a whole result entry, adding a line feed when `utf8Text` does not end with one.
// False when the device refuses a write.
bool writeResult(QIODevice& out, const QString& time, const QByteArray& utf8Text);

// The default file name for a session with `target`: ":" replaced by "-", then
// "-YYYYMMDD-HHMMSS.txt" of `when` (local time).
[[nodiscard]] QString defaultFileName(const QString& target, const QDateTime& when);

} // namespace transcript
