/*
 * Produces and checks a text whose every byte follows from its position alone. textAt builds the
 * lines covering a range and cuts the range out, and Check::take compares each arriving piece with
 * what textAt gives for the same place. Between pieces Check keeps just the count of matching
 * bytes and the first failure.
 */
#include "sim/StreamedOutput.h"

namespace streamed {

qint64 byteCount(const QString& text, qint64 min, qint64 max)
{
    qint64 unit = 1;
    QString digits = text;
    if (digits.endsWith(QLatin1Char('k'), Qt::CaseInsensitive))
        unit = 1024;
    else if (digits.endsWith(QLatin1Char('m'), Qt::CaseInsensitive))
        unit = 1024 * 1024;
    if (unit > 1)
        digits.chop(1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Comparing with max / unit first keeps value * unit from overflowing. With the default limits
    // "3k" gives 3072, while a bare "k" leaves no digits and gives -1.
    if (!ok || value < 1 || value > max / unit || value * unit < min)
        return -1;
    return value * unit;
}

namespace {

constexpr int kNumberDigits = 8;

// Line n in full: its number, a blank, letters starting at a place that moves with n, '\n'.
void appendLine(QByteArray* out, qint64 n)
{
    char line[kLineBytes];
    qint64 rest = n;
    for (int i = kNumberDigits - 1; i >= 0; --i, rest /= 10)
        line[i] = static_cast<char>('0' + rest % 10);
    line[kNumberDigits] = ' ';
    for (int i = kNumberDigits + 1; i < kLineBytes - 1; ++i)
        line[i] = static_cast<char>('a' + (n + i) % 26);
    line[kLineBytes - 1] = '\n';
    out->append(line, kLineBytes);
}

} // namespace

QByteArray textAt(qint64 offset, int length)
{
    if (offset < 0 || length <= 0)
        return QByteArray();
    const qint64 first = offset / kLineBytes;
    const qint64 last = (offset + length - 1) / kLineBytes;
    QByteArray lines;
    lines.reserve(static_cast<int>((last - first + 1) * kLineBytes));
    for (qint64 n = first; n <= last; ++n)
        appendLine(&lines, n);
    return lines.mid(static_cast<int>(offset - first * kLineBytes), length);
}

bool Check::take(const QByteArray& piece)
{
    if (!ok())
        return false;
    const QByteArray expected = textAt(received, piece.size());
    if (piece == expected) {
        received += piece.size();
        return true;
    }
    int at = 0;
    while (at < piece.size() && piece.at(at) == expected.at(at))
        ++at;
    const qint64 offset = received + at;
    // With 100 bytes received and a difference at 40, offset is 140, lineStart 128 and from 28.
    const qint64 lineStart = offset / kLineBytes * kLineBytes;
    // The line as it arrived, from its start where this piece holds it.
    const int from = static_cast<int>(qMax<qint64>(lineStart, received) - received);
    // The last arg call fills %3 and %4 together, so percent signs in the encoded bytes are not
    // taken for place markers.
    failure = QStringLiteral("byte %1 (line %2) differs: expected \"%3\", got \"%4\"")
                  .arg(offset)
                  .arg(offset / kLineBytes)
                  .arg(QString::fromLatin1(textAt(lineStart, kLineBytes).trimmed()),
                       QString::fromLatin1(piece.mid(from, kLineBytes).trimmed().toPercentEncoding(" ")));
    return false;
}

} // namespace streamed
