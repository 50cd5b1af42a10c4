#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// Standard input of a command of the box's shell: all its bytes at once, and how far the
// commands sharing it have read (in "{ dd ...; dd ...; } <file" each dd goes on where the
// last one stopped). The terminal, the input of a command line, is empty.
class ShellInput {
public:
    ShellInput() = default;
    explicit ShellInput(QByteArray bytes) : data(std::move(bytes)), terminal(false) {}

    [[nodiscard]] QByteArray readAll();
    [[nodiscard]] QByteArray read(qint64 count);
    // The command line's own input, which has nothing to read: cat without a file says so.
    [[nodiscard]] bool isTerminal() const { return terminal; }

private:
    QByteArray data;
    int position = 0;
    bool terminal = true;
};

// Where a command's standard output or error goes: the answer (what the technician sees), a
// pipe to the next command, a file (written once the command ends), or nowhere (/dev/null).
class ShellOutput {
public:
    enum class Kind { Answer, Pipe, File, Discard };

    explicit ShellOutput(Kind outputKind, QString filePath = QString(), bool appending = false)
        : kind(outputKind), path(std::move(filePath)), append(appending) {}

    void write(const QByteArray& bytes)
    {
        if (kind != Kind::Discard)
            data += bytes;
    }
    // A line of text; UTF-8 and a line break.
    void line(const QString& text) { write(text.toUtf8() + '\n'); }

    const Kind kind;
    const QString path;  // File: absolute path on the box
    const bool append;   // File: ">>"
    QByteArray data;     // what was written and is not yet taken
};

using ShellOutputPtr = std::shared_ptr<ShellOutput>;

// The three standard streams of one command.
struct CommandIo {
    std::shared_ptr<ShellInput> in;
    ShellOutputPtr out;
    ShellOutputPtr err;

    void print(const QByteArray& bytes) const { out->write(bytes); }
    void printLine(const QString& text) const { out->line(text); }
    void error(const QString& text) const { err->line(text); }
    // Output that only a person reads: binary files are shown by size when it goes there.
    [[nodiscard]] bool outIsAnswer() const { return out->kind == ShellOutput::Kind::Answer; }
};
