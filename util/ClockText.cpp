/*
 * Formats seconds as minutes and padded seconds: 67 gives "1:07".
 */
#include "util/ClockText.h"

QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
