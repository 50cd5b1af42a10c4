/*
 * Builds the shell command lines for the steps of a pull (stat, chunks, verify) and of a push
 * (prepare, chunks, verify, move); it only returns text and sends nothing. Framed commands print
 * the caller's token on their begin, end and label lines, which is how TransferAnswer finds the
 * sections again. The public builders take raw paths and quote them, while the local helpers
 * expect paths already quoted. Chunks are addressed as index times chunk size, so one transfer
 * must keep the same size throughout.
 */
#include "session/transfer/TransferCommands.h"

#include <QRandomGenerator>

namespace transfer {
namespace {
constexpr int kBase64ChunkBytes = 3072; // 4096 characters of base64
constexpr int kOdChunkBytes = 1024;     // about 3.1 KB of od lines
constexpr int kOctalChunkBytes = 1024;  // 4096 characters of printf escapes

// Token and label go in unquoted, so both must be plain words. echo puts one blank between them,
// just as framesIn expects.
QString echoLabel(const QString& token, const QString& label)
{
    return QStringLiteral("echo ") + TransferAnswer::marker() + QLatin1Char(' ') + token + QLatin1Char(' ') + label;
}

// The parts are joined with ";", so a failing one does not stop those after it and the end line is
// still printed.
QString framed(const QString& token, const QStringList& body)
{
    QStringList parts;
    parts << echoLabel(token, QStringLiteral("begin")) << body << echoLabel(token, QStringLiteral("end"));
    return parts.join(QLatin1Char(';'));
}

// dd counts skip in blocks of bs: index 5 with 3072 bytes starts at offset 15360. The last chunk
// simply comes out shorter. All values go into one arg() call, so a "%2" inside a file name is not
// taken for a placeholder.
QString readChunk(const QString& quoted, qint64 index, int chunkBytes)
{
    return QStringLiteral("dd if=%1 bs=%2 skip=%3 count=1 2>/dev/null")
        .arg(quoted, QString::number(chunkBytes), QString::number(index));
}

// wc prints the name after the number, which numberOf ignores. Errors are sent into the same
// section, where they do not parse as a number. arg() leaves the "%s" alone, as it is no numbered
// placeholder.
QString sizeCommand(const BoxTools& tools, const QString& quoted)
{
    return tools.stat ? QStringLiteral("stat -c %s %1 2>&1").arg(quoted) : QStringLiteral("wc -c %1 2>&1").arg(quoted);
}

// Each byte becomes a backslash and exactly three octal digits, so a digit that follows cannot be
// read as part of the escape. 0x41 gives \101, and a single quote gives \047, which cannot close
// the quotes around the text.
QString octalEscapes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() * 4);
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and the first digit would
        // come out wrong.
        const auto b = static_cast<unsigned char>(c);
        text += QLatin1Char('\\');
        text += QLatin1Char(char('0' + (b >> 6)));
        text += QLatin1Char(char('0' + ((b >> 3) & 7)));
        text += QLatin1Char(char('0' + (b & 7)));
    }
    return text;
}
} // namespace

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'. Empty text becomes '', still one argument.
QString quoteForShell(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Must pick by the same test as pullChunkCommand, since the size is matched to the encoder used
// there.
int pullChunkBytes(const BoxTools& tools)
{
    return tools.base64.isEmpty() ? kOdChunkBytes : kBase64ChunkBytes;
}

int pushChunkBytes(const BoxTools& tools)
{
    return tools.base64.isEmpty() ? kOctalChunkBytes : kBase64ChunkBytes;
}

// Conditions are reported as empty sections, to be tested with has(). The checks do not exclude
// each other: a missing file prints "missing" and also "unreadable", because test -r fails on it
// too.
QString pullStatCommand(const BoxTools& tools, const QString& token, const QString& remote)
{
    const QString f = quoteForShell(remote);
    return framed(token, {QStringLiteral("test -e %1||%2").arg(f, echoLabel(token, QStringLiteral("missing"))),
                          QStringLiteral("test -d %1&&%2").arg(f, echoLabel(token, QStringLiteral("dir"))),
                          QStringLiteral("test -r %1||%2").arg(f, echoLabel(token, QStringLiteral("unreadable"))),
                          echoLabel(token, QStringLiteral("size")), sizeCommand(tools, f)});
}

// The range is read twice, once encoded and once for its sum, so the decoded bytes can be checked
// against what the box read.
QString pullChunkCommand(const BoxTools& tools, const QString& token, const QString& remote, qint64 index,
                         int chunkBytes)
{
    const QString f = quoteForShell(remote);
    const QString encoder = tools.base64.isEmpty() ? QStringLiteral("od -An -tx1 -v") : tools.base64;
    return framed(token, {echoLabel(token, QStringLiteral("data")), readChunk(f, index, chunkBytes) + QLatin1Char('|') + encoder,
                          echoLabel(token, QStringLiteral("md5")), readChunk(f, index, chunkBytes) + QStringLiteral("|md5sum")});
}

// With size 10000 and chunks of 3072, three whole chunks cover 9216 bytes and the second dd reads
// the other 784 from there. The size section gives the present length, which shows whether the
// file has grown. chunkBytes must not be zero.
QString pullVerifyCommand(const BoxTools& tools, const QString& token, const QString& remote, qint64 size,
                          int chunkBytes)
{
    const QString f = quoteForShell(remote);
    const qint64 wholeChunks = size / chunkBytes;
    const qint64 rest = size % chunkBytes;
    // The first `size` bytes however long the file is now: whole chunks, then the rest a byte
    // at a time (dd skips by seeking, so only the rest is read byte-wise).
    QStringList readers;
    if (wholeChunks > 0)
        readers << QStringLiteral("dd if=%1 bs=%2 count=%3 2>/dev/null")
                       .arg(f, QString::number(chunkBytes), QString::number(wholeChunks));
    // An empty file still needs a reader, because empty braces are a shell syntax error; count=0
    // then feeds nothing to md5sum.
    if (rest > 0 || wholeChunks == 0)
        readers << QStringLiteral("dd if=%1 bs=1 skip=%2 count=%3 2>/dev/null")
                       .arg(f, QString::number(wholeChunks * chunkBytes), QString::number(rest));
    // The braces send the output of both readers through one pipe, giving a single sum over them
    // in order.
    return framed(token, {echoLabel(token, QStringLiteral("size")), sizeCommand(tools, f),
                          echoLabel(token, QStringLiteral("md5")),
                          QStringLiteral("{ %1; }|md5sum").arg(readers.join(QLatin1Char(';')))});
}

// The part stays in the destination's folder, so the final mv is normally a rename and not a copy
// between file systems.
QString partPathFor(const QString& remote, const QString& transferToken)
{
    return remote + QLatin1Char('.') + transferToken + QStringLiteral(".part");
}

// "created" is printed only if the part file could be opened for appending. A missing folder
// yields both "nodir" and "readonly", since test -w fails on it as well.
QString pushPrepareCommand(const QString& token, const QString& remote, const QString& part)
{
    const QString dir = quoteForShell(remoteFolderOf(remote));
    // ">>" creates the part file without emptying it: a prepare that arrives late, after the
    // first chunks were written, changes nothing.
    return framed(token,
                  {QStringLiteral("test -d %1||%2").arg(dir, echoLabel(token, QStringLiteral("nodir"))),
                   QStringLiteral("test -d %1&&%2").arg(quoteForShell(remote), echoLabel(token, QStringLiteral("isdir"))),
                   QStringLiteral("test -w %1||%2").arg(dir, echoLabel(token, QStringLiteral("readonly"))),
                   QStringLiteral("printf '' >>%1&&%2").arg(quoteForShell(part), echoLabel(token, QStringLiteral("created")))});
}

// The chunk is read back from the part file and summed, so the answer shows what was stored, not
// what was sent. dd's report and errors land in the unlabelled section, where messagesIn separates
// them.
QString pushChunkCommand(const BoxTools& tools, const QString& token, const QString& part, qint64 index,
                         int chunkBytes, const QByteArray& bytes)
{
    const QString p = quoteForShell(part);
    const QString source = tools.base64.isEmpty()
        ? QStringLiteral("printf '%1'").arg(octalEscapes(bytes))
        : QStringLiteral("printf %s %1|%2 -d").arg(quoteForShell(QString::fromLatin1(bytes.toBase64())), tools.base64);
    // Without conv=notrunc dd would cut the file off at the seek offset and lose later chunks
    // already written. arg() applies to this literal alone, not to the payload in front of it.
    return framed(token, {source + QStringLiteral("|dd of=%1 bs=%2 seek=%3 conv=notrunc 2>&1")
                                       .arg(p, QString::number(chunkBytes), QString::number(index)),
                          echoLabel(token, QStringLiteral("md5")),
                          readChunk(p, index, chunkBytes) + QStringLiteral("|md5sum")});
}

QString pushVerifyCommand(const QString& token, const QString& part)
{
    return framed(token, {echoLabel(token, QStringLiteral("md5")),
                          QStringLiteral("md5sum %1 2>&1").arg(quoteForShell(part))});
}

// The sum is taken from the destination whatever mv reported: when a repeated move finds the part
// already gone, mv fails but the sum still matches.
QString pushMoveCommand(const QString& token, const QString& part, const QString& remote)
{
    const QString r = quoteForShell(remote);
    // Once our part file is in place, part files that earlier transfers to this folder could not
    // remove (the box went away) go too. The patterns match this tool's part files only: a
    // name, a dot, "rdt", ten characters and ".part".
    const QString folder = remoteFolderOf(remote);
    const QString prefix = folder == QLatin1String("/") ? QString() : quoteForShell(folder);
    const QString glob = QStringLiteral("rdt??????????.part");
    // A leading "*" does not match names that start with a dot, hence the second pattern.
    return framed(token, {QStringLiteral("mv -f %1 %2 2>&1").arg(quoteForShell(part), r),
                          QStringLiteral("rm -f %1/*.%2 %1/.*.%2").arg(prefix, glob),
                          echoLabel(token, QStringLiteral("md5")), QStringLiteral("md5sum %1 2>&1").arg(r)});
}

// Has no frame, so it prints no answer that could be matched to a token.
QString removePartCommand(const QString& part)
{
    return QStringLiteral("rm -f %1").arg(quoteForShell(part));
}

// "/etc/hosts" gives "/etc"; "/hosts" and a name without a slash both give "/".
QString remoteFolderOf(const QString& remote)
{
    const int slash = remote.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return remote.left(slash);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in a slash
// gives an empty name.
QString remoteNameOf(const QString& remote)
{
    const int slash = remote.lastIndexOf(QLatin1Char('/'));
    return remote.mid(slash + 1);
}

// Forty random bits, padded to ten hex digits: 0xabc becomes rdt0000000abc. The fixed length is
// what the ten "?" in pushMoveCommand rely on, and the characters need no shell quoting.
QString newToken()
{
    const quint64 value = QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull;
    return QStringLiteral("rdt%1").arg(value, 10, 16, QLatin1Char('0'));
}

} // namespace transfer
