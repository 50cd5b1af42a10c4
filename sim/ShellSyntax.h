#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The command lines a box's shell understands, a small subset of POSIX sh: lists (";", "&&",
// "||", line breaks), pipelines ("|", "!"), groups "{ ...; }" and "( ... )", redirections
// ("<", ">", ">>", "N>&M", "N>&-"), quoting ('...', "...", backslash), "$?" and comments.
// Variables, command substitution, here-documents, background jobs and the compound commands
// (if, for, while, case) are refused with a message: the line is then not run at all.
namespace shell {

// One piece of a word as written: text (quoted or not), or "$?".
struct WordPart {
    enum class Kind { Text, LastStatus };
    Kind kind = Kind::Text;
    QString text;
    bool quoted = false;
};

struct Word {
    std::vector<WordPart> parts;

    // True when the word is exactly `text`, unquoted (a reserved word such as "{").
    [[nodiscard]] bool isBare(const QString& text) const;
};

struct Redirection {
    enum class Op {
        Input,     // N<file
        Output,    // N>file, N>|file
        Append,    // N>>file
        Duplicate, // N>&M, N<&M
        Close,     // N>&-, N<&-
    };
    int fd = 1;
    Op op = Op::Output;
    Word target;   // file name (Input, Output, Append)
    int toFd = -1; // Duplicate
};

struct List;

struct Command {
    enum class Kind { Simple, Group, Subshell };
    Kind kind = Kind::Simple;
    std::vector<Word> words;                 // Simple
    std::shared_ptr<const List> body;        // Group, Subshell
    std::vector<Redirection> redirections;   // in the order written
};

struct Pipeline {
    bool negated = false;
    std::vector<Command> commands;
};

// Pipelines joined by "&&" and "||", run left to right.
struct AndOr {
    std::vector<Pipeline> pipelines;
    std::vector<bool> andThen; // between pipeline i and i+1: true for "&&", false for "||"
};

struct List {
    std::vector<AndOr> items;
};

// Parses a whole command line. On a line it refuses or cannot read, returns nothing and sets
// *error to the shell's message ("sh: syntax error: ...").
[[nodiscard]] std::optional<List> parse(const QString& line, QString* error);

} // namespace shell
