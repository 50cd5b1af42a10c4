#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Writes a box's output to standard output as it arrives: with --echo a "# <command>" line
// before each command's output, and a line feed after an output that does not end with one (so
// two outputs never run together, as in the log files). A debug-log page is printed as the
// console shows it ("hh:mm:ss  text" per entry) unless raw: its pieces are held until the
// command's output is complete, because only the whole page can be rendered. Nothing is held
// otherwise.
class OutputPrinter
{
public:
    OutputPrinter(QIODevice& out, bool echo, bool raw);

    void commandSent(const QString& command, qint32 cmdId);
    void piece(const QString& text, qint32 cmdId);
    // The command's output is complete (or the run stops): prints what was held.
    void commandDone(qint32 cmdId);

    // False once a write failed (standard output closed, disk full).
    [[nodiscard]] bool ok() const { return writesOk; }

private:
    enum class Page { Undecided, Text, DebugLog };
    void write(const QByteArray& bytes);
    void writeCurrent(const QString& text);

    QIODevice& device;
    bool echo;
    bool raw;
    bool writesOk = true;
    qint32 currentId = 0;
    bool haveCurrent = false;
    Page page = Page::Undecided;
    QString held;           // the start of an output that may be a debug-log page
    bool lastWasNewline = true;
    bool wroteForCurrent = false;
};
