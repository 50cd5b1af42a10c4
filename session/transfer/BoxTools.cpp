/*
 * Finds out which shell tools work by running each on a small known input in one command line.
 * probeCommand() puts a labelled line before each tool's output, and fromProbe() reads the
 * sections back by the same names, so the two must change together. The missingFor functions then
 * turn the flags into the names of tools that a pull or a push cannot do without.
 */
#include "session/transfer/BoxTools.h"

#include <QCryptographicHash>

namespace {
QString label(const QString& token, const char* name)
{
    return TransferAnswer::marker() + QLatin1Char(' ') + token + QLatin1Char(' ') + QLatin1String(name);
}

// Trims as well, so the blank lines the probe's bare "echo" may add and stray line ends do not
// upset the comparisons.
QStringList nonEmpty(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

// "echo QUIK|base64 -d" then "echo AB|base64": "AB" and "QUIK".
bool base64Works(const QStringList& lines)
{
    return nonEmpty(lines) == QStringList({QStringLiteral("AB"), QStringLiteral("QUIK")});
}
} // namespace

QString BoxTools::probeCommand(const QString& token)
{
    const QString e = QStringLiteral("echo ");
    QStringList parts;
    parts << e + label(token, "begin");
    // Errors go into the section through 2>&1, where they spoil the match. The bare echo ends the
    // decoder's output, so that the encoder's starts on a line of its own.
    parts << e + label(token, "b64") << QStringLiteral("echo QUIK|base64 -d 2>&1") << QStringLiteral("echo")
          << QStringLiteral("echo AB|base64 2>&1");
    parts << e + label(token, "bb64") << QStringLiteral("echo QUIK|busybox base64 -d 2>&1") << QStringLiteral("echo")
          << QStringLiteral("echo AB|busybox base64 2>&1");
    parts << e + label(token, "od") << QStringLiteral("echo AB|od -An -tx1 -v 2>&1");
    parts << e + label(token, "md5") << QStringLiteral("echo AB|md5sum 2>&1");
    parts << e + label(token, "stat") << QStringLiteral("stat -c %s / 2>&1");
    parts << e + label(token, "wc") << QStringLiteral("echo AB|wc -c 2>&1");
    // Skipping one byte of "ABCD" and copying two gives "BC" without a line end; the echo after it
    // supplies one.
    parts << e + label(token, "dd") << QStringLiteral("echo ABCD|dd bs=1 skip=1 count=2 2>/dev/null")
          << QStringLiteral("echo");
    parts << e + label(token, "end");
    return parts.join(QLatin1Char(';'));
}

BoxTools BoxTools::fromProbe(const TransferAnswer& answer)
{
    BoxTools tools;
    tools.probed = true;
    if (base64Works(answer.lines(QStringLiteral("b64"))))
        tools.base64 = QStringLiteral("base64");
    else if (base64Works(answer.lines(QStringLiteral("bb64"))))
        tools.base64 = QStringLiteral("busybox base64");
    const auto od = decodeOdLines(answer.lines(QStringLiteral("od")));
    // echo adds a line feed, so the tools see three bytes, "AB\n"; the MD5 and wc checks below
    // count on it too.
    tools.od = od && *od == QByteArrayLiteral("AB\n");
    const QString abMd5 = QString::fromLatin1(QCryptographicHash::hash("AB\n", QCryptographicHash::Md5).toHex());
    tools.md5sum = answer.md5Of(QStringLiteral("md5")) == abMd5;
    // The size of "/" differs from box to box, so any number will do.
    tools.stat = answer.numberOf(QStringLiteral("stat")).has_value();
    tools.wc = answer.numberOf(QStringLiteral("wc")) == 3;
    tools.dd = nonEmpty(answer.lines(QStringLiteral("dd"))) == QStringList(QStringLiteral("BC"));
    return tools;
}

QStringList BoxTools::missingForPull() const
{
    QStringList missing;
    if (!md5sum)
        missing << QStringLiteral("md5sum");
    if (!dd)
        missing << QStringLiteral("dd");
    // Either of the two can carry the data, so only the lack of both counts; the same goes for
    // stat and wc below.
    if (base64.isEmpty() && !od)
        missing << QStringLiteral("base64 / od");
    if (!stat && !wc)
        missing << QStringLiteral("stat / wc");
    return missing;
}

QStringList BoxTools::missingForPush() const
{
    QStringList missing;
    if (!md5sum)
        missing << QStringLiteral("md5sum");
    if (!dd)
        missing << QStringLiteral("dd");
    return missing; // without base64, chunks are written with printf's octal escapes
}
