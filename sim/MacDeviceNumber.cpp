/*
 * Turns the text of a MAC address into a nine-character device number by means of a table of
 * digits and offsets matched by position to the caller's prefixes.
 */
#include "sim/MacDeviceNumber.h"

#include <QRegularExpression>

#include <iterator>

namespace {

struct Row {
    char digit;
    int offset;
};

// One row per prefix of the table, in its order.
constexpr Row kRows[] = {
    {'6', 0}, {'6', 20000000}, {'6', 60000000}, {'7', 0}, {'8', 0},
    {'8', 20000000}, {'8', 40000000}, {'8', 60000000}, {'8', 80000000},
};

} // namespace

QString macDeviceNumber(const QString& mac, const QStringList& prefixes)
{
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    if (!form.match(mac).hasMatch())
        return QString();
    Row row{'9', 0};
    for (int i = 0; i < prefixes.size() && i < int(std::size(kRows)); ++i) {
        if (mac.startsWith(prefixes.at(i), Qt::CaseInsensitive)) {
            row = kRows[i];
            break;
        }
    }
    // With the second prefix (digit 6, offset 20000000) and a MAC ending in 01:02:03, 0x010203 is
    // 66051, giving "620066051".
    const int low = mac.right(8).remove(QLatin1Char(':')).toInt(nullptr, 16);
    return QLatin1Char(row.digit) + QStringLiteral("%1").arg(low + row.offset, 8, 10, QLatin1Char('0'));
}
