/*
 * Forwards each command's text to a device and holds back only what may be a debug-log page.
 * commandSent opens a command, piece feeds it and commandDone closes it; in between, the first
 * characters are compared with the debug-log header until the page is settled as text or log.
 * Everything leaves through write, which also notes failures and whether the last byte was a line
 * feed.
 */
#include "cli/OutputPrinter.h"

#include "session/rows/DebugLogRender.h"

#include <QFileDevice>

OutputPrinter::OutputPrinter(QIODevice& out, bool echoCommands, bool rawPages)
    : device(out), echo(echoCommands), raw(rawPages)
{
}

void OutputPrinter::write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // A short write counts as a failure too, and the flag is not set back by later successes.
    if (device.write(bytes) != bytes.size())
        writesOk = false;
    // Piece by piece, so that a pipe's reader sees the output as it arrives.
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->flush();
    lastWasNewline = bytes.endsWith('\n');
}

void OutputPrinter::writeCurrent(const QString& text)
{
    if (text.isEmpty())
        return;
    write(text.toUtf8());
    wroteForCurrent = true;
}

void OutputPrinter::commandSent(const QString& command, qint32 cmdId)
{
    // Closing the command still open first puts its held text out before the new echo line.
    if (haveCurrent)
        commandDone(currentId);
    currentId = cmdId;
    haveCurrent = true;
    page = raw ? Page::Text : Page::Undecided;
    held.clear();
    wroteForCurrent = false;
    if (echo)
        write("# " + command.toUtf8() + '\n');
}

void OutputPrinter::piece(const QString& text, qint32 cmdId)
{
    if (!haveCurrent || cmdId != currentId) {
        // A late piece of an earlier command: printed as it comes, nothing is lost.
        write(text.toUtf8());
        return;
    }
    switch (page) {
    case Page::Text:
        writeCurrent(text);
        return;
    case Page::DebugLog:
        held += text;
        return;
    case Page::Undecided:
        held += text;
        break;
    }
    // With a header "ABCD", a held "AB" stays undecided, "AX" is text at once, and "ABCDE" is a
    // log page.
    const QString& header = debugLogHeader();
    if (held.size() >= header.size()) {
        page = held.startsWith(header) ? Page::DebugLog : Page::Text;
    } else if (!header.startsWith(held)) {
        page = Page::Text;
    }
    if (page == Page::Text) {
        writeCurrent(held);
        held.clear();
    }
}

void OutputPrinter::commandDone(qint32 cmdId)
{
    if (!haveCurrent || cmdId != currentId)
        return;
    haveCurrent = false;
    // An output that ended while still undecided is printed as it stands; for plain text `held` is
    // already empty and this does nothing.
    writeCurrent(page == Page::DebugLog ? debugLogPlainText(held) : held);
    held.clear();
    if (wroteForCurrent && !lastWasNewline)
        write("\n");
}
