#pragma once

#include "sim/ShellIo.h"
#include "sim/ShellSyntax.h"
#include "sim/VirtualFileSystem.h"

#include <QStringList>
#include <optional>
#include <vector>

// Runs a parsed command line on a box, in memory: lists, pipelines and groups with their exit
// statuses, redirections to and from the box's files, "$?" and globbing. Each pipeline stage
// runs to its end before the next one reads its output. The commands themselves are the box's
// (BoxCommands); nothing here starts a process or touches a host file.
class BoxShell {
public:
    // The commands a line can name.
    class Commands {
    public:
        virtual ~Commands() = default;
        // Runs argv[0] with the other words; returns its exit status.
        virtual int runCommand(const QStringList& argv, const CommandIo& io) = 0;
    };

    // `cwd` is the box's working directory, which "cd" changes and subshells restore.
    BoxShell(VirtualFileSystem& fs, QString& cwd, Commands& commands);

    // Runs a line with an empty input; returns what it wrote to standard output and standard
    // error (both go to the answer unless redirected), in the order written.
    [[nodiscard]] QByteArray run(const shell::List& line);
    // The expanded words of a line that is one command on its own: no list, pipe, group or
    // redirection. Commands that answer over time (top, pm install, stream ...) run only so.
    [[nodiscard]] std::optional<QStringList> soleCommand(const shell::List& line);
    // Exit status of the last pipeline.
    [[nodiscard]] int lastStatus() const { return status; }

private:
    int runList(const shell::List& list, const CommandIo& io);
    int runAndOr(const shell::AndOr& item, const CommandIo& io);
    int runPipeline(const shell::Pipeline& pipeline, const CommandIo& io);
    int runCommand(const shell::Command& command, const CommandIo& io);
    int runBuiltin(const QStringList& argv, const CommandIo& io, bool* handled);
    // Applies a command's redirections to `io`; false (with the message on io.err) when one fails.
    bool redirect(const std::vector<shell::Redirection>& redirections, CommandIo* io,
        std::vector<ShellOutputPtr>* files);
    // Writes what went to redirected files into them; false when a file is full.
    bool flush(const std::vector<ShellOutputPtr>& files, const CommandIo& io, const QString& name);
    [[nodiscard]] QStringList expandWords(const std::vector<shell::Word>& words) const;
    // A word with "$?" and quotes resolved, without globbing (redirection targets).
    [[nodiscard]] QString expandPlain(const shell::Word& word) const;

    VirtualFileSystem& fs;
    QString& workingDir;
    Commands& commands;
    int status = 0;
    bool exiting = false; // "exit" ran: the rest of the line (or subshell) is skipped
};
