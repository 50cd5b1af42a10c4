/*
 * Expands a shell word into the matching paths of a virtual file tree. expand() walks the word one
 * "/"-separated segment at a time and carries a list of candidate paths from level to level. Each
 * segment becomes a PathGlob of its own, which is either resolved as a plain name or matched
 * against a directory listing. Matching runs through matches() for the leading-dot rule,
 * matchFrom() for the stars and matchOne() for single characters.
 */
#include "sim/PathGlob.h"

#include <algorithm>

// Both arguments must have the same length, since isActive() reads them at the same index.
PathGlob::PathGlob(QString patternText, QVector<bool> patternActive)
    : text(std::move(patternText)), active(std::move(patternActive))
{
}

// An opening bracket counts only when it is closed: "a[b" has no pattern and is treated as a plain
// name.
bool PathGlob::hasPattern() const
{
    for (int i = 0; i < text.size(); ++i) {
        if (isActive(i, QLatin1Char('*')) || isActive(i, QLatin1Char('?'))
            || (isActive(i, QLatin1Char('[')) && bracketEnd(i, text.size()) > 0))
            return true;
    }
    return false;
}

// The result is at least p + 2 when found, so callers can test for "> 0". In "[]a]" the end is
// index 3, while "[]" gives -1.
int PathGlob::bracketEnd(int p, int to) const
{
    int i = p + 1;
    if (i < to && (text.at(i) == QLatin1Char('!') || text.at(i) == QLatin1Char('^')))
        ++i;
    if (i < to && text.at(i) == QLatin1Char(']'))
        ++i; // a "]" right after the opening is one of the characters
    for (; i < to; ++i) {
        if (text.at(i) == QLatin1Char('/'))
            return -1;
        if (text.at(i) == QLatin1Char(']'))
            return i;
    }
    return -1;
}

// Expects `end` from bracketEnd(), which guarantees at least one character between the brackets.
bool PathGlob::bracketMatches(int p, int end, QChar c) const
{
    int i = p + 1;
    bool negate = false;
    if (text.at(i) == QLatin1Char('!') || text.at(i) == QLatin1Char('^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    for (; i < end; ++i) {
        const QChar low = text.at(i);
        // The "-" needs a character on both sides within the brackets: in "[a-]" it stands for
        // itself.
        if (i + 2 < end && text.at(i + 1) == QLatin1Char('-')) { // a range such as a-z
            found = found || (c >= low && c <= text.at(i + 2));
            i += 2;
        } else {
            found = found || c == low;
        }
    }
    return found != negate;
}

// Requires p < to. A "[" that opens no bracket expression falls through to the literal comparison
// at the bottom.
bool PathGlob::matchOne(int p, int to, QChar c, int* next) const
{
    if (isActive(p, QLatin1Char('?'))) {
        *next = p + 1;
        return true;
    }
    if (isActive(p, QLatin1Char('['))) {
        const int end = bracketEnd(p, to);
        if (end > 0) {
            *next = end + 1;
            return bracketMatches(p, end, c);
        }
    }
    *next = p + 1;
    return text.at(p) == c;
}

bool PathGlob::matchFrom(int p, int to, const QString& name) const
{
    // Greedy with one way back to the last "*": linear in practice, never exponential, however
    // many stars a pattern holds.
    int n = 0, starP = -1, starN = 0;
    // Example: "a*bc" against "abbc". After the star the first "b" matches but "c" meets the
    // second "b", so the star takes one more character and matching resumes at "b", this time
    // reaching the end.
    while (n < name.size()) {
        if (p < to && isActive(p, QLatin1Char('*'))) {
            starP = ++p;
            starN = n;
            continue;
        }
        int next = p;
        if (p < to && matchOne(p, to, name.at(n), &next)) {
            p = next;
            ++n;
            continue;
        }
        // A mismatch, or a pattern used up too early, is final unless an earlier star can absorb
        // more of the name.
        if (starP < 0)
            return false;
        p = starP;
        n = ++starN;
    }
    // The name is used up, so only stars, which can match nothing, may remain.
    while (p < to && isActive(p, QLatin1Char('*')))
        ++p;
    return p == to;
}

bool PathGlob::matches(int from, int to, const QString& name) const
{
    // A leading dot is matched only by a literal dot.
    if (name.startsWith(QLatin1Char('.')) && !(from < to && text.at(from) == QLatin1Char('.')))
        return false;
    return matchFrom(from, to, name);
}

QStringList PathGlob::expand(const VirtualFileSystem& fs, const QString& cwd) const
{
    struct Candidate {
        QString shown;    // as the pattern writes it
        QString absolute; // in the tree
    };
    const bool rooted = text.startsWith(QLatin1Char('/'));
    // A relative word starts with an empty shown path, so results do not carry `cwd`.
    std::vector<Candidate> candidates{{rooted ? QStringLiteral("/") : QString(), rooted ? QStringLiteral("/") : cwd}};

    int from = rooted ? 1 : 0;
    // The "<=" admits one more pass after a trailing "/", when `from` equals the size, so that the
    // slash gets added to the results.
    while (from <= text.size() && !candidates.empty()) {
        int to = text.indexOf(QLatin1Char('/'), from);
        if (to < 0)
            to = text.size();
        const bool last = to == text.size();
        if (to == from) { // "//" or a trailing "/": kept as written
            for (Candidate& c : candidates)
                c.shown += QLatin1Char('/');
            if (last)
                break;
            from = to + 1;
            continue;
        }
        const QString segment = text.mid(from, to - from);
        // The segment is indexed from 0 together with its own slice of the quoting flags.
        const PathGlob part(segment, active.mid(from, to - from));
        std::vector<Candidate> next;
        for (const Candidate& c : candidates) {
            const QString join = c.shown.isEmpty() || c.shown.endsWith(QLatin1Char('/')) ? c.shown : c.shown + QLatin1Char('/');
            const QString base = c.absolute == QLatin1String("/") ? c.absolute : c.absolute + QLatin1Char('/');
            // Drops paths that are not in the tree and, before the last segment, those that are no
            // directory and so cannot be descended into.
            auto keep = [&](const QString& name, const QString& absolute) {
                const VirtualFileSystem::Node* node = fs.find(absolute);
                if (node && (last || node->isDir()))
                    next.push_back({join + name, absolute});
            };
            // A plain segment needs no listing. The result shows it as typed, while the walk goes
            // on from the path that resolve() gives.
            if (!part.hasPattern()) {
                QString absolute;
                if (fs.resolve(c.absolute, segment, &absolute) == VirtualFileSystem::Resolve::Ok)
                    keep(segment, absolute);
                continue;
            }
            const VirtualFileSystem::Node* dir = fs.find(c.absolute);
            if (!dir || !dir->isDir())
                continue;
            for (const QString& name : fs.list(c.absolute)) {
                if (part.matches(0, segment.size(), name))
                    keep(name, base + name);
            }
        }
        candidates = std::move(next);
        if (last)
            break;
        from = to + 1;
    }
    QStringList out;
    for (const Candidate& c : candidates)
        out << c.shown;
    std::sort(out.begin(), out.end());
    return out;
}
