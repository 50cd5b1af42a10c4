#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Finds a word in UTF-8 text, ignoring case. A word of ASCII letters is matched on the bytes
// directly (fast enough to count through megabytes as the user types); any other word on the
// decoded text, line by line (a match never spans a line break).
class TextMatcher
{
public:
    struct Match {
        int start = 0;  // byte offset
        int length = 0; // bytes
    };

    explicit TextMatcher(const QString& word = QString());

    [[nodiscard]] bool isEmpty() const { return needle.isEmpty(); }
    [[nodiscard]] const QString& word() const { return needle; }

    // Appends to `out` every match that starts in [from, text end), not overlapping one another.
    void findAll(const QByteArray& text, int from, QVector<Match>& out) const;

private:
    void findAscii(const QByteArray& text, int from, QVector<Match>& out) const;
    void findDecoded(const QByteArray& text, int from, QVector<Match>& out) const;

    QString needle;
    QByteArray lowerAscii; // the word in lower case when it is all ASCII, else empty
};
