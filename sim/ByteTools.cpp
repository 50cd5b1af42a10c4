/*
 * Runs simulated versions of a few shell commands that write, encode, copy or count bytes. One
 * table maps a command name to its function, and both public methods look names up there. A tool
 * parses its own arguments, reaches files and streams through the context it is given, and returns
 * an exit status, 0 for success. The printf and echo tools share one backslash reader, while
 * base64 and od share the reader for their input. The tools keep no state of their own between
 * runs; their static tables are constant.
 */
#include "sim/ByteTools.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace {

using Error = VirtualFileSystem::Error;
using Tool = int (*)(const QStringList& args, const ToolContext& context);

// Large files are read in pieces of this size, so a generated 70 MB file is never held whole.
constexpr qint64 kReadPiece = qint64(1) << 20;

// The ASCII range is tested by hand because isDigit() also accepts 8, 9 and the digits of other
// scripts. After this test digitValue() is between 0 and 7.
bool isOctal(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('7');
}

// A backslash escape of printf's format, echo -e and %b at text[*at] (just after the
// backslash). `zeroPrefix`: \0NNN (echo -e, %b) in place of \NNN. Appends the byte(s);
// false for "\c" (no further output).
bool escape(const QString& text, int* at, QByteArray* out, bool zeroPrefix)
{
    // At least one character must follow the backslash. The callers test at + 1 < size first and
    // put out a lone trailing backslash as plain text. On return *at stands just past the escape,
    // where the caller reads on.
    const QChar c = text.at(*at);
    ++*at;
    // toLatin1() gives 0 for a character outside Latin-1, so such a character matches no case and
    // is kept, with its backslash, at the end of the function.
    switch (c.toLatin1()) {
    case '\\': out->append('\\'); return true;
    case 'a': out->append('\a'); return true;
    case 'b': out->append('\b'); return true;
    case 'e': out->append('\x1b'); return true; // GNU's and busybox's escape, for colours
    case 'f': out->append('\f'); return true;
    case 'n': out->append('\n'); return true;
    case 'r': out->append('\r'); return true;
    case 't': out->append('\t'); return true;
    case 'v': out->append('\v'); return true;
    case '"': out->append('"'); return true;
    case '\'': out->append('\''); return true;
    case 'c': return false;
    // One or two hexadecimal digits: \x41 gives 4 * 16 + 1 = 65, the letter A, and a third digit
    // is plain text again. Without a digit the two characters \x are put out unchanged.
    case 'x': {
        int value = 0, digits = 0;
        while (digits < 2 && *at < text.size() && isxdigit(text.at(*at).toLatin1())) {
            value = value * 16 + QString(text.at(*at)).toInt(nullptr, 16);
            ++*at;
            ++digits;
        }
        if (digits == 0)
            out->append("\\x");
        else
            out->append(static_cast<char>(value));
        return true;
    }
    default: break;
    }
    // With zeroPrefix only \0 starts an octal escape, so \101 is then kept as text while \0101
    // gives the byte 65. Without it \101 is 1 * 64 + 0 * 8 + 1 = 65.
    if (isOctal(c) && (!zeroPrefix || c == QLatin1Char('0'))) {
        // \NNN: one to three octal digits; with zeroPrefix, \0 and up to three more.
        int value = zeroPrefix ? 0 : c.digitValue();
        for (int digits = zeroPrefix ? 0 : 1; digits < 3 && *at < text.size() && isOctal(text.at(*at)); ++digits) {
            value = value * 8 + text.at(*at).digitValue();
            ++*at;
        }
        // Three octal digits can exceed a byte: \777 is 511, and the mask leaves 255.
        out->append(static_cast<char>(value & 0xFF));
        return true;
    }
    // An unknown escape keeps its backslash, so \q comes out as the same two characters.
    out->append('\\');
    out->append(QString(c).toUtf8());
    return true;
}

// printf's number argument as strtol would read it (also 'c, the character's code).
bool number(const QString& text, qint64* value)
{
    // An empty argument counts as 0 and is no error. That also covers missing arguments, which
    // formatBytes passes as empty strings.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = 0;
        return true;
    }
    if (t.startsWith(QLatin1Char('\'')) || t.startsWith(QLatin1Char('"'))) {
        *value = t.size() > 1 ? t.at(1).unicode() : 0;
        return true;
    }
    // Base 0 lets the prefix choose the base: 0x1F is 31, 010 is 8 and 10 is ten. Text that is no
    // number, or that does not fit 64 bits, gives false and leaves 0 in *value.
    bool ok = false;
    const QString digits = t.startsWith(QLatin1Char('+')) ? t.mid(1) : t;
    *value = digits.toLongLong(&ok, 0);
    return ok;
}

// printf's conversions: %s %b %c %d %i %u %o %x %X %%, with flags, width and precision.
bool formatBytes(const QString& format, const QStringList& args, QByteArray* out, QString* error)
{
    // next counts the arguments used so far and runs on across the passes over the format. ok
    // turns false on a bad number, but formatting continues, so the remaining output is still
    // produced.
    int next = 0;
    bool ok = true;
    while (true) {
        // Set once a conversion takes an argument, and reset for each pass. Without this test a
        // format of plain text would be repeated forever when arguments are left, as next would
        // never move.
        bool converted = false;
        for (int i = 0; i < format.size();) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('\\') && i + 1 < format.size()) {
                ++i;
                // \c ends the whole output, including any further passes. Returning ok, not true,
                // keeps a bad number met earlier as a failure.
                if (!escape(format, &i, out, false))
                    return ok;
                continue;
            }
            if (c != QLatin1Char('%')) {
                out->append(QString(c).toUtf8());
                ++i;
                continue;
            }
            // start remembers the percent sign so that an error message can quote the conversion
            // from there.
            const int start = i++;
            QString flags;
            while (i < format.size() && QStringLiteral("-+ #0").contains(format.at(i)))
                flags += format.at(i++);
            // Reads a width or precision, either as digits or, for a star, from the next argument.
            // Both are limited to 10000, which keeps the int arithmetic from overflowing and the
            // padding small. The star takes its argument before the converted value: %*d with 5
            // and 42 uses 5 as the width and pads 42 to five places.
            auto readCount = [&](int* count) {
                if (i < format.size() && format.at(i) == QLatin1Char('*')) {
                    qint64 v = 0;
                    number(args.value(next++), &v);
                    *count = static_cast<int>(qBound<qint64>(-10000, v, 10000));
                    ++i;
                    return;
                }
                while (i < format.size() && format.at(i).isDigit())
                    *count = qMin(10000, *count * 10 + format.at(i++).digitValue());
            };
            // A precision of -1 means none was given. A negative one from a star has the same
            // effect, since the tests below ask for precision >= 0.
            int width = 0, precision = -1;
            readCount(&width);
            // A negative width can only come from a star argument and means left alignment: -6
            // acts like the flag - with width 6.
            if (width < 0) {
                flags += QLatin1Char('-');
                width = -width;
            }
            if (i < format.size() && format.at(i) == QLatin1Char('.')) {
                ++i;
                // A dot without digits means precision 0, so the value is set before the digits
                // are read.
                precision = 0;
                readCount(&precision);
            }
            while (i < format.size() && QStringLiteral("hlLqjzt").contains(format.at(i)))
                ++i; // length modifiers mean nothing here
            if (i >= format.size()) {
                *error = QStringLiteral("printf: %1: invalid format").arg(format.mid(start));
                return false;
            }
            const QChar conversion = format.at(i++);
            // %% takes no argument, so it leaves before converted is set and next is moved.
            if (conversion == QLatin1Char('%')) {
                out->append('%');
                continue;
            }
            converted = true;
            // value() gives an empty string past the end of the list, so missing arguments print
            // as empty text or as 0. With the format "%s %s" and the arguments a, b, c the second
            // pass has c and an empty string.
            const QString arg = args.value(next++);
            QByteArray field;
            QByteArray prefix; // sign or base marker, kept left of zero padding
            bool numeric = false;
            switch (conversion.toLatin1()) {
            case 's':
                // The precision cuts the UTF-8 bytes, not the characters, so a character of two
                // bytes counts as 2.
                field = arg.toUtf8();
                if (precision >= 0)
                    field.truncate(precision);
                break;
            case 'b': {
                int at = 0;
                bool more = true;
                while (at < arg.size() && more) {
                    if (arg.at(at) == QLatin1Char('\\') && at + 1 < arg.size()) {
                        ++at;
                        more = escape(arg, &at, &field, true);
                    } else {
                        field.append(QString(arg.at(at++)).toUtf8());
                    }
                }
                if (precision >= 0)
                    field.truncate(precision);
                // \c inside the argument ends everything: what was collected is put out without
                // padding to the width, and the rest of the format is dropped.
                if (!more) {
                    out->append(field);
                    return ok;
                }
                break;
            }
            case 'c':
                field = arg.left(1).toUtf8();
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                numeric = true;
                qint64 value = 0;
                // After a bad number the conversion goes on with the value 0, and ok makes the
                // final status a failure.
                if (!number(arg, &value)) {
                    *error = QStringLiteral("printf: invalid number '%1'").arg(arg);
                    ok = false;
                }
                const char kind = conversion.toLatin1();
                const bool isSigned = kind == 'd' || kind == 'i';
                const int base = kind == 'o' ? 8 : (kind == 'x' || kind == 'X') ? 16 : 10;
                if (isSigned) {
                    if (value < 0)
                        prefix = "-";
                    else if (flags.contains(QLatin1Char('+')))
                        prefix = "+";
                    else if (flags.contains(QLatin1Char(' ')))
                        prefix = " ";
                    // The sign is already in prefix, so only the magnitude is needed. Negating in
                    // unsigned arithmetic also works for the smallest 64-bit value, whose positive
                    // counterpart does not fit qint64.
                    const quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
                    field = QByteArray::number(magnitude, base);
                } else {
                    // Unsigned conversions show a negative value as its 64-bit pattern, so -1 with
                    // %x gives sixteen f digits.
                    field = QByteArray::number(static_cast<quint64>(value), base);
                }
                if (kind == 'X')
                    field = field.toUpper();
                // For numbers the precision is a least count of digits, and the sign is not
                // counted: %.5d with -42 gives -00042.
                if (precision >= 0 && field.size() < precision)
                    field.prepend(QByteArray(precision - field.size(), '0'));
                // Zero with precision 0 has no digits at all, though a sign from the + or blank
                // flag and the width padding still apply.
                if (precision == 0 && value == 0)
                    field.clear();
                // The marker goes into prefix after the digits are finished, so zero padding lands
                // between the two: %#06x with 255 gives 0x00ff.
                if (flags.contains(QLatin1Char('#')) && value != 0)
                    prefix += base == 8 ? QByteArray("0") : base == 16 ? QByteArray(kind == 'X' ? "0X" : "0x") : QByteArray();
                break;
            }
            default:
                *error = QStringLiteral("printf: %1: invalid format").arg(format.mid(start, i - start));
                return false;
            }
            // Lengths are counted in bytes. The flag - wins over 0, and 0 applies only to numbers
            // without a precision. For example %05d with -42 has length 3, so two zeros go after
            // the sign and the result is -0042, while %5d gives two blanks and -42.
            const int length = prefix.size() + field.size();
            if (length >= width) {
                out->append(prefix + field);
            } else if (flags.contains(QLatin1Char('-'))) {
                out->append(prefix + field + QByteArray(width - length, ' '));
            } else if (numeric && flags.contains(QLatin1Char('0')) && precision < 0) {
                out->append(prefix + QByteArray(width - length, '0') + field);
            } else {
                out->append(QByteArray(width - length, ' ') + prefix + field);
            }
        }
        // The format is used again while arguments are left, if it takes any.
        if (!converted || next >= args.size())
            return ok;
    }
}

int toolPrintf(const QStringList& args, const ToolContext& context)
{
    if (args.isEmpty()) {
        context.io.error(QStringLiteral("printf: missing operand"));
        return 1;
    }
    QByteArray out;
    QString error;
    const bool ok = formatBytes(args.first(), args.mid(1), &out, &error);
    // The output is printed before the error message, so whatever was formatted up to a failure
    // still appears.
    context.io.print(out);
    if (!ok)
        context.io.error(error);
    return ok ? 0 : 1;
}

// echo [-n] [-e] [-E] words: a blank between the words and a line break (not with -n); -e
// reads backslash escapes (\0NNN for a byte, \c ends the output).
int toolEcho(const QStringList& args, const ToolContext& context)
{
    bool newline = true, escapes = false;
    int first = 0;
    // Options end at the first word that is not a dash followed only by the letters n, e and E.
    // That word and all after it are text, so -nx and a single dash are printed. Of several e and
    // E the last one counts: -eE leaves escapes off.
    for (; first < args.size(); ++first) {
        const QString& a = args.at(first);
        if (a.size() < 2 || !a.startsWith(QLatin1Char('-')) || a.mid(1).contains(QRegularExpression(QStringLiteral("[^neE]"))))
            break;
        for (const QChar f : a.mid(1)) {
            if (f == QLatin1Char('n'))
                newline = false;
            else
                escapes = f == QLatin1Char('e');
        }
    }
    const QString text = args.mid(first).join(QLatin1Char(' '));
    QByteArray out;
    if (!escapes) {
        out = text.toUtf8();
    } else {
        for (int at = 0; at < text.size();) {
            if (text.at(at) == QLatin1Char('\\') && at + 1 < text.size()) {
                ++at;
                // \c also drops the final line break, so the function prints and returns here
                // without reaching the code that adds it.
                if (!escape(text, &at, &out, true)) {
                    context.io.print(out);
                    return 0;
                }
            } else {
                out.append(QString(text.at(at++)).toUtf8());
            }
        }
    }
    if (newline)
        out.append('\n');
    context.io.print(out);
    return 0;
}

// The one input of a filter: a file operand, or standard input ("-" or none).
bool filterInput(const QString& tool, const QStringList& operands, const ToolContext& context, QByteArray* data)
{
    // A false return means the message has already been written, so the callers just return 1.
    if (operands.size() > 1) {
        context.io.error(QStringLiteral("%1: extra operand '%2'").arg(tool, operands.at(1)));
        return false;
    }
    if (operands.isEmpty() || operands.first() == QLatin1String("-")) {
        *data = context.io.in->readAll();
        return true;
    }
    QString absolute, why;
    // readableFile() fills in the absolute path on success and the reason on failure. The file is
    // read by that absolute path, while messages keep the name as the user typed it.
    if (!context.readableFile(operands.first(), &absolute, &why)) {
        context.io.error(QStringLiteral("%1: %2: %3").arg(tool, operands.first(), why));
        return false;
    }
    *data = context.fs.readAll(absolute);
    return true;
}

int base64Decode(const QByteArray& text, const ToolContext& context)
{
    // The position of a character in this string is its 6-bit value: A is 0, a is 26 and / is 63.
    static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QByteArray out;
    int quad[4];
    int filled = 0, padding = 0;
    bool bad = false;
    // Collects four 6-bit values and turns them into up to three bytes. TWE= gives 19, 22, 4 and a
    // padding 0, which make the bits 0x4D6100; with one padding sign the first two bytes are
    // written, the letters M and a. Blanks and line breaks are skipped anywhere, so wrapped text
    // decodes as well.
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f')
            continue;
        if (c == '=') {
            // Padding ends a quad at its third or fourth place.
            if (filled < 2) {
                bad = true;
                break;
            }
            quad[filled++] = 0;
            ++padding;
        } else {
            const int value = alphabet.indexOf(c);
            // Once a padding sign was seen, only another one may complete the quad. A character
            // after it is as wrong as one outside the alphabet.
            if (value < 0 || padding > 0) {
                bad = true;
                break;
            }
            quad[filled++] = value;
        }
        if (filled == 4) {
            const quint32 bits = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
            out.append(static_cast<char>(bits >> 16));
            if (padding < 2)
                out.append(static_cast<char>((bits >> 8) & 0xFF));
            if (padding < 1)
                out.append(static_cast<char>(bits & 0xFF));
            // Both counters start again after each full quad, so encoded texts joined after their
            // padding decode one after the other.
            filled = 0;
            padding = 0;
        }
    }
    // The bytes decoded before a bad character are still printed, then the error follows. An
    // unfinished quad is an error too and adds no bytes of its own.
    context.io.print(out);
    if (bad || filled != 0) {
        context.io.error(QStringLiteral("base64: invalid input"));
        return 1;
    }
    return 0;
}

int toolBase64(const QStringList& args, const ToolContext& context)
{
    bool decode = false;
    int wrap = 76;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-d") || a == QLatin1String("--decode")) {
            decode = true;
        } else if (a == QLatin1String("-w") || (a.startsWith(QLatin1String("-w")) && a.size() > 2)
                   || a.startsWith(QLatin1String("--wrap="))) {
            // The columns may be the next argument, joined to -w, or after --wrap=. If -w is the
            // last argument, value() gives an empty string, which toInt() rejects below, so the
            // user gets the message about the wrap size.
            const QString value = a == QLatin1String("-w") ? args.value(++i)
                : a.startsWith(QLatin1String("-w"))        ? a.mid(2)
                                                           : a.mid(7);
            bool ok = false;
            wrap = value.toInt(&ok);
            if (!ok || wrap < 0) {
                context.io.error(QStringLiteral("base64: invalid wrap size: '%1'").arg(value));
                return 1;
            }
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            context.io.error(QStringLiteral("base64: invalid option -- '%1'\nusage: base64 [-d] [-w COLUMNS] [FILE]")
                                 .arg(a.mid(1)));
            return 1;
        } else {
            operands << a;
        }
    }
    QByteArray data;
    if (!filterInput(QStringLiteral("base64"), operands, context, &data))
        return 1;
    // Decoding ignores the wrap size, though a bad one has been rejected by then.
    if (decode)
        return base64Decode(data, context);
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 + 2);
    // With a wrap size of 0 the step is the whole length, so the loop runs once. For empty data it
    // does not run at all, so a step of 0 cannot loop forever. By default 100 bytes encode to 136
    // characters, written as lines of 76 and 60.
    for (int at = 0; at < encoded.size(); at += wrap > 0 ? wrap : encoded.size()) {
        out.append(encoded.constData() + at, qMin(encoded.size() - at, wrap > 0 ? wrap : encoded.size()));
        if (wrap > 0)
            out.append('\n');
    }
    // Unwrapped output also ends with a line break, but empty input gives empty output in both
    // modes.
    if (wrap == 0 && !encoded.isEmpty())
        out.append('\n');
    context.io.print(out);
    return 0;
}

// od, as the transfer reads bytes where base64 is missing: only -An -tx1 [-v].
int toolOd(const QStringList& args, const ToolContext& context)
{
    bool noAddress = false, hexBytes = false, all = false;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-An") || (a == QLatin1String("-A") && args.value(i + 1) == QLatin1String("n"))) {
            noAddress = true;
            // Adds 1 when the value was a separate argument, so that the n after -A is not taken
            // for a file name.
            i += a == QLatin1String("-A");
        } else if (a == QLatin1String("-tx1") || (a == QLatin1String("-t") && args.value(i + 1) == QLatin1String("x1"))) {
            hexBytes = true;
            i += a == QLatin1String("-t");
        } else if (a == QLatin1String("-v")) {
            all = true;
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            // Any other option clears both flags, even if they were given before, which leads to
            // the usage message below.
            noAddress = hexBytes = false;
            break;
        } else {
            operands << a;
        }
    }
    if (!noAddress || !hexBytes) {
        context.io.error(QStringLiteral("usage: od -An -tx1 [-v] [FILE]\n(this box's od only dumps bytes in hexadecimal)"));
        return 1;
    }
    QByteArray data;
    if (operands.size() > 1) {
        // filterInput() takes one operand at most, so it is called for each file. The bytes are
        // joined before they are split into rows, so a row can hold the end of one file and the
        // start of the next. One unreadable file stops the run before anything is printed.
        for (const QString& file : operands) { // od reads its files one after the other
            QByteArray one;
            if (!filterInput(QStringLiteral("od"), {file}, context, &one))
                return 1;
            data += one;
        }
    } else if (!filterInput(QStringLiteral("od"), operands, context, &data)) {
        return 1;
    }
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // Each byte takes three characters, a blank and two digits, and each row of 16 adds a line
    // break.
    out.reserve(data.size() * 3 + data.size() / 16 + 1);
    QByteArray previous;
    bool starred = false;
    for (int at = 0; at < data.size(); at += 16) {
        const QByteArray row = data.mid(at, 16);
        // Without -v a row like the one before shows as one "*".
        if (!all && row == previous && row.size() == 16) {
            // The star is printed for the first repeated row only. With 48 equal bytes the first
            // row is shown, the second becomes the star and the third prints nothing. A last row
            // shorter than 16 bytes is shown in full.
            if (!starred)
                out.append("*\n");
            starred = true;
            continue;
        }
        starred = false;
        previous = row;
        for (const char b : row) {
            out.append(' ');
            // The cast to an unsigned type keeps bytes from 0x80 up from becoming negative table
            // indexes.
            out.append(hex[static_cast<quint8>(b) >> 4]);
            out.append(hex[static_cast<quint8>(b) & 0x0F]);
        }
        out.append('\n');
    }
    context.io.print(out);
    return 0;
}

// dd's numbers: 512, 4k, 1K, 2M, 3b (blocks of 512), 1kB (1000) ...
bool ddNumber(const QString& text, qint64* value)
{
    static const QHash<QString, qint64> units = {{QStringLiteral("c"), 1}, {QStringLiteral("w"), 2},
        {QStringLiteral("b"), 512}, {QStringLiteral("k"), 1024}, {QStringLiteral("K"), 1024},
        {QStringLiteral("kB"), 1000}, {QStringLiteral("KB"), 1000}, {QStringLiteral("M"), 1 << 20},
        {QStringLiteral("MB"), 1000000}, {QStringLiteral("G"), 1 << 30}, {QStringLiteral("GB"), 1000000000}};
    int digits = 0;
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    // A number must start with a digit, so signs and empty text are refused. At most 15 digits
    // always fit qint64, so the conversion below cannot overflow.
    if (digits == 0 || digits > 15)
        return false;
    qint64 unit = 1;
    const QString suffix = text.mid(digits);
    if (!suffix.isEmpty()) {
        // Suffixes are case sensitive and must match exactly: 4k is 4096 and 1kB is 1000, while 1m
        // is refused.
        if (!units.contains(suffix))
            return false;
        unit = units.value(suffix);
    }
    const qint64 n = text.left(digits).toLongLong();
    // Dividing the limit by the unit tests the product before it is computed. *value is written
    // only on success, so a caller's default survives a failure.
    if (n > std::numeric_limits<qint64>::max() / 4 / unit)
        return false;
    *value = n * unit;
    return true;
}

// base must be 1000 or 1024, as it also picks the unit names. One decimal is shown below 10 except
// for plain bytes: 1536 is 1.5 KiB with base 1024, and 15360 is 15 KiB. The last unit is the
// fifth, so larger amounts stay in TB or TiB.
QString humanBytes(double bytes, int base)
{
    static const char* const si[] = {"B", "kB", "MB", "GB", "TB"};
    static const char* const iec[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= base && unit < 4) {
        bytes /= base;
        ++unit;
    }
    const QString figure = bytes < 10 && unit > 0 ? QString::number(bytes, 'f', 1) : QString::number(qRound64(bytes));
    return figure + QLatin1Char(' ') + QLatin1String(base == 1000 ? si[unit] : iec[unit]);
}

// The statistics GNU dd writes to standard error.
QString ddStatistics(qint64 bytesIn, qint64 bytesOut, qint64 blockSize, qint64 nanoseconds, bool transfer)
{
    // Full blocks, a plus sign, then 1 if a shorter block is left: 1300 bytes in blocks of 512
    // give 2+1. blockSize must not be 0.
    auto records = [&](qint64 bytes) {
        return QStringLiteral("%1+%2").arg(bytes / blockSize).arg(bytes % blockSize ? 1 : 0);
    };
    QString text = QStringLiteral("%1 records in\n%2 records out").arg(records(bytesIn), records(bytesOut));
    if (!transfer)
        return text;
    // The time is taken as at least 1000 ns, so the rate never divides by zero.
    const double seconds = qMax<qint64>(nanoseconds, 1000) / 1e9;
    QString amount = bytesOut == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytesOut);
    if (bytesOut >= 1000)
        amount += QStringLiteral(" (%1, %2)").arg(humanBytes(double(bytesOut), 1000), humanBytes(double(bytesOut), 1024));
    return text + QStringLiteral("\n%1 copied, %2 s, %3/s")
                      .arg(amount, QString::number(seconds, 'g', 6), humanBytes(bytesOut / seconds, 1000));
}

int toolDd(const QStringList& args, const ToolContext& context)
{
    QElapsedTimer clock;
    // The clock starts before the operands are parsed, so the reported time covers the whole run.
    clock.start();
    QString inName, outName;
    bool hasIn = false, hasOut = false, notrunc = false, statistics = true, transfer = true;
    // count = -1 means copy to the end of the input; count=0 is a real request to copy nothing.
    qint64 blockSize = 512, skip = 0, seek = 0, count = -1;
    for (const QString& a : args) {
        // Only the first equals sign splits the operand, so of=a=b names the file a=b.
        const int eq = a.indexOf(QLatin1Char('='));
        const QString key = a.left(eq);
        const QString value = a.mid(eq + 1);
        if (eq < 0) {
            context.io.error(QStringLiteral("dd: unrecognized operand '%1'").arg(a));
            return 1;
        }
        qint64* numberTarget = key == QLatin1String("bs") ? &blockSize
            : key == QLatin1String("skip")                 ? &skip
            : key == QLatin1String("seek")                 ? &seek
            : key == QLatin1String("count")                ? &count
                                                           : nullptr;
        if (numberTarget) {
            // A block size of 0 is refused here because bytesOf and ddStatistics divide by it.
            // skip, seek and count may be 0.
            if (!ddNumber(value, numberTarget) || (numberTarget == &blockSize && blockSize <= 0)) {
                context.io.error(QStringLiteral("dd: invalid number: '%1'").arg(value));
                return 1;
            }
        } else if (key == QLatin1String("if")) {
            inName = value;
            hasIn = true;
        } else if (key == QLatin1String("of")) {
            outName = value;
            hasOut = true;
        } else if (key == QLatin1String("conv")) {
            // fsync, fdatasync and noerror are accepted without effect; only notrunc changes the
            // copy.
            for (const QString& c : value.split(QLatin1Char(','))) {
                if (c == QLatin1String("notrunc"))
                    notrunc = true;
                else if (c != QLatin1String("fsync") && c != QLatin1String("fdatasync") && c != QLatin1String("noerror")) {
                    context.io.error(QStringLiteral("dd: invalid conversion: '%1'").arg(c));
                    return 1;
                }
            }
        } else if (key == QLatin1String("status")) {
            // none drops the statistics, noxfer only their last line, and progress is accepted
            // without effect.
            if (value == QLatin1String("none"))
                statistics = false;
            else if (value == QLatin1String("noxfer"))
                transfer = false;
            else if (value != QLatin1String("progress")) {
                context.io.error(QStringLiteral("dd: invalid status level: '%1'").arg(value));
                return 1;
            }
        } else {
            context.io.error(QStringLiteral("dd: unrecognized operand '%1'").arg(a));
            return 1;
        }
    }
    // Blocks of more than 64 MiB are refused with dd's own kind of message: bs=64M passes, bs=65M
    // does not.
    if (blockSize > (qint64(64) << 20)) {
        context.io.error(QStringLiteral("dd: memory exhausted by input buffer of size %1 bytes").arg(blockSize));
        return 1;
    }
    // bytesOf turns blocks into bytes and stops at the largest int, so the product cannot
    // overflow. With 512-byte blocks 4194303 still multiplies normally, and from 4194304 on the
    // result is the limit.
    const qint64 limit = std::numeric_limits<int>::max();
    auto bytesOf = [&](qint64 blocks) { return blocks > limit / blockSize ? limit : blocks * blockSize; };

    // Both files are opened before anything is copied, as dd does.
    QString inPath, outPath, why;
    if (hasIn && !context.readableFile(inName, &inPath, &why)) {
        context.io.error(QStringLiteral("dd: can't open '%1': %2").arg(inName, why));
        return 1;
    }
    if (hasOut) {
        // why carries the outcome of both steps, resolving the path and opening the file. An empty
        // text means success.
        if (context.absolutePath(outName, &outPath, &why))
            why = VirtualFileSystem::errorText(context.fs.openForWrite(outPath, false));
        if (!why.isEmpty()) {
            context.io.error(QStringLiteral("dd: can't open '%1': %2").arg(outName, why));
            return 1;
        }
    }

    // The input is read completely before the output is resized or written.
    QByteArray data;
    if (hasIn) {
        data = context.fs.read(inPath, bytesOf(skip), count < 0 ? limit : bytesOf(count));
    } else {
        (void)context.io.in->read(bytesOf(skip));
        // A stream has no position to jump to, so the skipped bytes are read and thrown away
        // first, and the copy starts after them.
        data = count < 0 ? context.io.in->readAll() : context.io.in->read(bytesOf(count));
    }

    // Starts as the full size, which stands for output to the stream. For a file, write() sets the
    // real number of bytes, and a failed resize sets 0, so the statistics show what was written.
    qint64 written = data.size();
    QString failure;
    if (hasOut) {
        // seek counts output blocks, as skip does for the input: seek=2 with bs=1k starts at byte
        // 2048.
        const qint64 at = bytesOf(seek);
        Error error = Error::None;
        // Without conv=notrunc the file ends where the output starts, as GNU dd's ftruncate.
        if (!notrunc)
            error = context.fs.resize(outPath, at);
        // With conv=notrunc no resize took place and error is still None, so the write goes ahead.
        if (error != Error::None) {
            written = 0;
            failure = QStringLiteral("dd: can't truncate '%1': %2").arg(outName, VirtualFileSystem::errorText(error));
        } else {
            error = context.fs.write(outPath, at, data, &written);
            if (error != Error::None)
                failure = QStringLiteral("dd: writing '%1': %2").arg(outName, VirtualFileSystem::errorText(error));
        }
    } else {
        // The zeros are limited to 64 MiB and are not part of written, so the statistics leave
        // them out.
        if (seek > 0) // a pipe cannot seek: dd writes the blocks it skips as zeros
            context.io.print(QByteArray(static_cast<int>(qMin<qint64>(bytesOf(seek), 64 << 20)), '\0'));
        context.io.print(data);
    }
    if (!failure.isEmpty())
        context.io.error(failure);
    // The statistics are written after a failure too, below its message, since part of the data
    // may have been copied.
    if (statistics)
        context.io.error(ddStatistics(data.size(), written, blockSize, clock.nsecsElapsed(), transfer));
    return failure.isEmpty() ? 0 : 1;
}

// The MD5 of a file, read piece by piece.
QByteArray md5Of(const ToolContext& context, const QString& absolute)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The path must name an existing file, as the entry found is used directly. toolMd5sum calls
    // this only after readableFile() has accepted the path.
    const qint64 size = context.fs.find(absolute)->size;
    // A file of 2.5 MiB takes three reads, at 0, 1 MiB and 2 MiB. An empty file takes none and
    // gets the digest of no data.
    for (qint64 at = 0; at < size; at += kReadPiece)
        hash.addData(context.fs.read(absolute, at, kReadPiece));
    return hash.result().toHex();
}

int toolMd5sum(const QStringList& args, const ToolContext& context)
{
    QStringList files;
    for (const QString& a : args) {
        // The binary and text switches are accepted without effect, since the bytes are hashed as
        // they are either way.
        if (a == QLatin1String("-b") || a == QLatin1String("-t"))
            continue;
        if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            context.io.error(QStringLiteral("md5sum: this box's md5sum only hashes (option %1 not supported)").arg(a));
            return 1;
        }
        files << a;
    }
    if (files.isEmpty())
        files << QStringLiteral("-");
    int status = 0;
    for (const QString& file : files) {
        QByteArray digest;
        if (file == QLatin1String("-")) {
            digest = QCryptographicHash::hash(context.io.in->readAll(), QCryptographicHash::Md5).toHex();
        } else {
            QString absolute, why;
            // An unreadable file sets the status to 1, but the files after it are still hashed.
            if (!context.readableFile(file, &absolute, &why)) {
                context.io.error(QStringLiteral("md5sum: %1: %2").arg(file, why));
                status = 1;
                continue;
            }
            digest = md5Of(context, absolute);
        }
        // Two blanks separate the digest from the name, and the name is printed as given, a dash
        // for standard input.
        context.io.print(digest + "  " + file.toUtf8() + '\n');
    }
    return status;
}

int toolWc(const QStringList& args, const ToolContext& context)
{
    bool lines = false, words = false, bytes = false;
    QStringList files;
    for (const QString& a : args) {
        if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            // Letters may be joined, so -lw asks for lines and words.
            for (const QChar f : a.mid(1)) {
                if (f == QLatin1Char('l'))
                    lines = true;
                else if (f == QLatin1Char('w'))
                    words = true;
                else if (f == QLatin1Char('c'))
                    bytes = true;
                else {
                    context.io.error(QStringLiteral("wc: invalid option -- '%1'").arg(f));
                    return 1;
                }
            }
        } else {
            files << a;
        }
    }
    // Without any option all three figures are shown.
    if (!lines && !words && !bytes)
        lines = words = bytes = true;
    const int columns = int(lines) + int(words) + int(bytes);
    // The figures come as lines, words, bytes, whatever the order of the options. A single figure
    // is printed bare, which suits scripts that read it; several are right-aligned to 7 places. An
    // empty name adds nothing after the figures.
    auto row = [&](qint64 l, qint64 w, qint64 c, const QString& name) {
        QStringList figures;
        for (const auto& [wanted, value] : {std::pair{lines, l}, std::pair{words, w}, std::pair{bytes, c}}) {
            if (wanted)
                figures << (columns == 1 ? QString::number(value) : QStringLiteral("%1").arg(value, 7));
        }
        context.io.printLine(figures.join(QLatin1Char(' ')) + (name.isEmpty() ? QString() : QLatin1Char(' ') + name));
    };
    // A word is counted where a non-blank byte follows a blank or the start, so "a b" and a line
    // break make 2 words and 1 line. Lines are counted by their line breaks, so text after the
    // last one adds none.
    auto count = [&](const QByteArray& data, qint64* l, qint64* w) {
        bool inWord = false;
        for (const char c : data) {
            *l += c == '\n';
            const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
            *w += !blank && !inWord;
            inWord = !blank;
        }
    };
    if (files.isEmpty()) {
        const QByteArray data = context.io.in->readAll();
        qint64 l = 0, w = 0;
        count(data, &l, &w);
        row(l, w, data.size(), QString());
        return 0;
    }
    int status = 0;
    qint64 totalLines = 0, totalWords = 0, totalBytes = 0;
    for (const QString& file : files) {
        QByteArray data;
        qint64 size = 0;
        if (file == QLatin1String("-")) {
            data = context.io.in->readAll();
            size = data.size();
        } else {
            QString absolute, why;
            if (!context.readableFile(file, &absolute, &why)) {
                context.io.error(QStringLiteral("wc: %1: %2").arg(file, why));
                status = 1;
                continue;
            }
            // The size comes from the file's entry, so -c alone leaves data empty. The counts are
            // then 0, but row() does not show them.
            size = context.fs.find(absolute)->size;
            if (lines || words) // the size alone needs no reading
                data = context.fs.readAll(absolute);
        }
        qint64 l = 0, w = 0;
        count(data, &l, &w);
        row(l, w, size, file);
        totalLines += l;
        totalWords += w;
        totalBytes += size;
    }
    // The total depends on how many files were named, not on how many could be read. Unreadable
    // ones add nothing to it.
    if (files.size() > 1)
        row(totalLines, totalWords, totalBytes, QStringLiteral("total"));
    return status;
}

// The table is built on the first call and shared afterwards. A new tool needs only a function of
// the Tool type and an entry here, since has() and run() both use it.
const QHash<QString, Tool>& tools()
{
    static const QHash<QString, Tool> table = {
        {QStringLiteral("echo"), toolEcho},
        {QStringLiteral("printf"), toolPrintf},
        {QStringLiteral("base64"), toolBase64},
        {QStringLiteral("od"), toolOd},
        {QStringLiteral("dd"), toolDd},
        {QStringLiteral("md5sum"), toolMd5sum},
        {QStringLiteral("wc"), toolWc},
    };
    return table;
}

} // namespace

bool ByteTools::has(const QString& name)
{
    return tools().contains(name);
}

// An unknown name yields a null function pointer and the status 127, which shells use for a
// command that was not found. No message is written in that case.
int ByteTools::run(const QString& name, const QStringList& args, const ToolContext& context)
{
    const Tool tool = tools().value(name);
    return tool ? tool(args, context) : 127;
}
