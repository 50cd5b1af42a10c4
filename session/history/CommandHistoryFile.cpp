/*
 * Turns a list of commands into the bytes of the history file and back. Encoding escapes
 * backslashes and line breaks, so a raw line feed ends a record and is never part of one; decoding
 * can therefore cut at line feeds first and undo the escapes afterwards. A damaged line costs only
 * itself, since each is checked on its own.
 */
#include "session/history/CommandHistoryFile.h"

#include <QTextCodec>

namespace {

QByteArray escaped(const QString& command)
{
    QByteArray out;
    const QByteArray utf8 = command.toUtf8();
    out.reserve(utf8.size());
    // Going byte by byte is enough: every byte of a multi-byte UTF-8 character is 0x80 or above,
    // so none can pass for a backslash, LF or CR.
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The line's bytes with their escapes undone; false for an escape this format never writes.
bool unescape(const QByteArray& line, QByteArray& out)
{
    out.clear();
    out.reserve(line.size());
    for (int i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c != '\\') {
            out += c;
            continue;
        }
        // Moves on to the byte after the backslash; a backslash that ends the line has none, and
        // the line is refused.
        if (++i == line.size())
            return false;
        switch (line.at(i)) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

// The text of UTF-8 bytes; false when they are not UTF-8 (a foreign or damaged file).
bool fromUtf8(const QByteArray& bytes, QString& out)
{
    static QTextCodec* const utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    out = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a character cut off at the end of the bytes, which is not counted as
    // invalid.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

namespace historyfile {

QByteArray encode(const QStringList& commands)
{
    QByteArray out(kHeader);
    out += '\n';
    for (const QString& command : commands) {
        out += escaped(command);
        out += '\n';
    }
    return out;
}

QStringList decode(const QByteArray& bytes, int longest)
{
    QStringList commands;
    QByteArray raw;
    QString text;
    int start = 0;
    for (int lineNumber = 0; start < bytes.size(); ++lineNumber) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        start = end + 1;
        // A carriage return inside a command is written as an escape, so a raw one here belongs to
        // the line end.
        if (line.endsWith('\r'))
            line.chop(1);
        if (lineNumber == 0 && line == kHeader)
            continue;
        if (line.contains('\0') || !unescape(line, raw) || !fromUtf8(raw, text))
            continue;
        // Trimming follows unescaping, so a record made only of escaped line breaks becomes empty
        // too and is dropped.
        text = text.trimmed();
        if (!text.isEmpty() && text.size() <= longest)
            commands << text;
    }
    return commands;
}

} // namespace historyfile
