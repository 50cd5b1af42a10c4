/*
 * Cuts box output into token-framed answers and reads sums, numbers, messages or bytes out of
 * their sections. framesIn does the cutting; the accessors then find a section by its label
 * through lines(), and the decoders take the lines of a data section. Text that does not fit the
 * expected form gives an empty value or nullopt, not a partial result, so a caller can refuse the
 * answer.
 */
#include "session/transfer/TransferAnswer.h"

#include <QRegularExpression>

namespace {
// The longest line this parser looks at: a chunk's answer is a few kilobytes, so anything far
// longer is not ours (and costs nothing to refuse).
constexpr int kMaxFrameChars = 1 << 20;

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isStatistics(const QString& line)
{
    // dd's report: "1+0 records in", "1+0 records out", "3072 bytes (3.0KB) copied, ..."
    static const QRegularExpression stats(
        QStringLiteral("^\\s*(\\d+\\+\\d+ records (in|out)|\\d+ bytes? .*copied.*|\\d+ bytes? \\(.*\\) copied.*)\\s*$"));
    return stats.match(line).hasMatch();
}
} // namespace

// The command builders put this same text into their echo lines, so what is printed and what is
// searched for change together.
const QString& TransferAnswer::marker()
{
    static const QString text = QStringLiteral("=rd=");
    return text;
}

// Each begin line is scanned on its own. For begin, data, begin, data, end, the first scan stops
// at the second begin without a frame, and the second scan yields one.
QVector<TransferAnswer> TransferAnswer::framesIn(const QString& text, const QString& token)
{
    QVector<TransferAnswer> frames;
    if (token.isEmpty())
        return frames;
    // The closing blank keeps a token from matching a longer one that starts the same way.
    const QString prefix = marker() + QLatin1Char(' ') + token + QLatin1Char(' ');
    const QString beginLine = prefix + QStringLiteral("begin");
    const QString endLine = prefix + QStringLiteral("end");

    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Output may end its lines with CR LF; a CR left in place would make the exact comparisons
        // below fail.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    int chars = 0;
    for (int begin = 0; begin < lines.size(); ++begin) {
        // The whole line must match, so an echoed command line, where "echo" stands before the
        // marker, opens no frame.
        if (lines.at(begin) != beginLine)
            continue;
        TransferAnswer frame;
        // The unlabelled section takes what comes before the first label, and it makes
        // parts.last() valid from the start.
        frame.parts.append(Section());
        chars = 0;
        bool ended = false;
        for (int i = begin + 1; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            chars += line.size() + 1;
            if (chars > kMaxFrameChars)
                break;
            // Tested before the label branch: the end line starts with the prefix too and would
            // otherwise open a section named "end".
            if (line == endLine) {
                ended = true;
                break;
            }
            if (line == beginLine)
                break; // a later begin holds its own frame
            if (line.startsWith(prefix)) {
                frame.parts.append(Section{line.mid(prefix.size()), {}});
                continue;
            }
            frame.parts.last().lines.append(line);
        }
        if (ended)
            frames.append(frame);
    }
    return frames;
}

bool TransferAnswer::has(const QString& label) const
{
    for (const Section& section : parts) {
        if (section.label == label)
            return true;
    }
    return false;
}

QStringList TransferAnswer::lines(const QString& label) const
{
    for (const Section& section : parts) {
        if (section.label == label)
            return section.lines;
    }
    return {};
}

// The first non-blank line decides. An error such as "md5sum: ..." fails at its first character,
// since "m" is no hex digit.
QString TransferAnswer::md5Of(const QString& label) const
{
    for (const QString& line : lines(label)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() < 32)
            return QString();
        for (int i = 0; i < 32; ++i) {
            if (!isHexDigit(trimmed.at(i)))
                return QString();
        }
        // A longer run of hex digits is refused, not cut down to its first 32.
        if (trimmed.size() > 32 && !trimmed.at(32).isSpace())
            return QString();
        return trimmed.left(32).toLower();
    }
    return QString();
}

// "123 /tmp/a" gives 123, while "12x" and "stat: ..." give nullopt; later lines are not tried.
std::optional<qint64> TransferAnswer::numberOf(const QString& label) const
{
    for (const QString& line : lines(label)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        int digits = 0;
        // isDigit() also accepts digits of other scripts, so the code is held to ASCII.
        while (digits < trimmed.size() && trimmed.at(digits).isDigit() && trimmed.at(digits).unicode() < 128)
            ++digits;
        // Eighteen digits always fit a qint64, so the conversion below cannot overflow.
        if (digits == 0 || digits > 18 || (digits < trimmed.size() && !trimmed.at(digits).isSpace()))
            return std::nullopt;
        return trimmed.left(digits).toLongLong();
    }
    return std::nullopt;
}

QStringList TransferAnswer::messagesIn(const QString& label) const
{
    QStringList messages;
    for (const QString& line : lines(label)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !isStatistics(trimmed))
            messages.append(trimmed);
    }
    return messages;
}

// Blanks are dropped and the lines joined before decoding, so the wrapping does not matter. No
// lines at all give an empty array, not nullopt, as for a read past the file's end.
std::optional<QByteArray> decodeBase64Lines(const QStringList& lines)
{
    QByteArray encoded;
    for (const QString& line : lines) {
        for (const QChar c : line) {
            if (c.isSpace())
                continue;
            const ushort u = c.unicode();
            const bool valid = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                || u == '/' || u == '=';
            if (!valid)
                return std::nullopt;
            encoded.append(char(u));
        }
    }
    // Padded base64 comes in groups of four; another length means characters were lost.
    if (encoded.size() % 4 != 0)
        return std::nullopt;
    // Without the abort option Qt skips over bad input and returns what it could decode.
    const auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// " 0a ff" gives the two bytes 0x0a and 0xff; blank lines add nothing.
std::optional<QByteArray> decodeOdLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        int i = 0;
        const int n = line.size();
        while (i < n) {
            if (line.at(i).isSpace()) {
                ++i;
                continue;
            }
            // A lone digit at a line's end and a run such as "0aff" are both refused, so a lost
            // blank or digit cannot shift the pairs after it.
            if (i + 1 >= n || !isHexDigit(line.at(i)) || !isHexDigit(line.at(i + 1))
                || (i + 2 < n && !line.at(i + 2).isSpace()))
                return std::nullopt;
            bytes.append(char(line.mid(i, 2).toUInt(nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}
