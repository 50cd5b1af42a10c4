/*
 * Finds a word without regard to case and reports matches as byte ranges of the UTF-8 text. The
 * constructor settles the route: an all-ASCII word gets a lower-case copy, and findAll() takes a
 * filled copy as the sign to compare bytes directly. Other words are searched in decoded lines,
 * whose character positions are then turned back into byte offsets.
 */
#include "app/view/TextMatcher.h"

#include <algorithm>
#include <cstring>

namespace {
// Bytes from 0x80 up pass unchanged, so no part of a multi-byte character can equal an ASCII
// letter.
inline unsigned char lowerByte(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
} // namespace

TextMatcher::TextMatcher(const QString& word) : needle(word)
{
    if (!needle.isEmpty() && isAscii(needle))
        lowerAscii = needle.toLatin1().toLower();
}

void TextMatcher::findAll(const QByteArray& text, int from, QVector<Match>& out) const
{
    if (needle.isEmpty() || from >= text.size())
        return;
    if (!lowerAscii.isEmpty())
        findAscii(text, from, out);
    else
        findDecoded(text, from, out);
}

void TextMatcher::findAscii(const QByteArray& text, int from, QVector<Match>& out) const
{
    const auto* data = reinterpret_cast<const unsigned char*>(text.constData());
    const int size = text.size();
    const auto* word = reinterpret_cast<const unsigned char*>(lowerAscii.constData());
    const int length = lowerAscii.size();
    const unsigned char first = word[0];
    const unsigned char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<unsigned char>(first - ('a' - 'A')) : first;
    const int last = size - length;
    // The next place of the first letter in each case, each searched again only once passed.
    auto nextOf = [&](unsigned char b, int at) {
        // Needs at <= last. Searching no further than `last` leaves room for the whole word after
        // a found byte; `size` stands for "none", being greater than `last`.
        const void* found = std::memchr(data + at, b, static_cast<size_t>(last - at + 1));
        return found ? static_cast<int>(static_cast<const unsigned char*>(found) - data) : size;
    };
    int nextLower = -1;
    // A first character without case needs one search only: `size` is never below i inside the
    // loop, so the second is never made.
    int nextUpper = firstUpper == first ? size : -1;
    int i = from;
    while (i <= last) {
        if (nextLower < i)
            nextLower = nextOf(first, i);
        if (nextUpper < i)
            nextUpper = nextOf(firstUpper, i);
        // For "ab" in "xAbab", lower is at 3 and upper at 1: the match at 1 moves i to 3, where
        // only the upper-case search is repeated.
        i = std::min(nextLower, nextUpper);
        if (i > last)
            return;
        int k = 1;
        while (k < length && lowerByte(data[i + k]) == word[k])
            ++k;
        if (k == length) {
            out.append({i, length});
            i += length;
        } else {
            ++i;
        }
    }
}

void TextMatcher::findDecoded(const QByteArray& text, int from, QVector<Match>& out) const
{
    int lineStart = from;
    while (lineStart < text.size()) {
        int lineEnd = text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QString line = QString::fromUtf8(text.constData() + lineStart, lineEnd - lineStart);
        int at = 0;
        int bytesBefore = 0; // UTF-8 bytes of line[0, charsBefore)
        int charsBefore = 0;
        while ((at = line.indexOf(needle, at, Qt::CaseInsensitive)) >= 0) {
            // Only the stretch since the previous match is encoded again, so the cost stays in
            // step with the line. For "ñ" in "é ñ" the match is at character 2 but byte 3.
            bytesBefore += QStringView(line).mid(charsBefore, at - charsBefore).toUtf8().size();
            // Measured on the line's own characters, not the word, since the two cases of a letter
            // can differ in UTF-8 length.
            const int matchBytes = QStringView(line).mid(at, needle.size()).toUtf8().size();
            out.append({lineStart + bytesBefore, matchBytes});
            bytesBefore += matchBytes;
            at += needle.size();
            charsBefore = at;
        }
        lineStart = lineEnd + 1;
    }
}
