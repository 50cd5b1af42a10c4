#pragma once

#include "sim/VirtualFileSystem.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Pathname expansion of POSIX sh over a box's file tree: "*", "?" and "[...]" in a word match
// names of the tree, "/" separates the levels, and a name starting with "." is only matched by
// a pattern that starts with a literal ".". Characters that were quoted in the command line
// match only themselves.
class PathGlob {
public:
    // `active[i]` tells whether text[i] may act as a pattern character (it was not quoted).
    PathGlob(QString text, QVector<bool> active);

    // True when the word has a pattern character that may act as one.
    [[nodiscard]] bool hasPattern() const;
    // The paths of the tree that match, sorted and written the way the pattern was (relative
    // ones relative to `cwd`); empty when none does (the shell then keeps the word as it is).
    [[nodiscard]] QStringList expand(const VirtualFileSystem& fs, const QString& cwd) const;

    // Whether `name` matches the pattern text[from, to) (one level, no "/").
    [[nodiscard]] bool matches(int from, int to, const QString& name) const;

private:
    [[nodiscard]] bool matchFrom(int p, int to, const QString& name) const;
    // Whether the pattern character at `p` (?, [...] or a literal) matches `c`; *next is after it.
    [[nodiscard]] bool matchOne(int p, int to, QChar c, int* next) const;
    // The end of a bracket expression starting at `p` ("["), or -1 when it is not one.
    [[nodiscard]] int bracketEnd(int p, int to) const;
    [[nodiscard]] bool bracketMatches(int p, int end, QChar c) const;
    [[nodiscard]] bool isActive(int i, QChar c) const { return active.at(i) && text.at(i) == c; }

    QString text;
    QVector<bool> active;
};
