#pragma once

#include <QString>
#include <deque>

// A box's debug log and the page "vod/debuglog.html" that shows it: the fixed five-line header,
// then one line per entry, "<unix seconds>\t<text><br>\n", then "</body></html>". The text is
// written raw; the console escapes it when it renders the page.
class DebugLog {
public:
    static const char kPageHeader[];
    static const char kPageFooter[];

    // Starts with a few entries, one of them holding characters that need escaping.
    explicit DebugLog(qint64 bootSeconds);

    // Adds an entry stamped now. Line breaks in the text become blanks, so an entry stays one line.
    void add(const QString& text);
    void addAt(qint64 unixSeconds, const QString& text);

    [[nodiscard]] QString page() const;

private:
    static constexpr size_t kMaxEntries = 500;
    struct Entry {
        qint64 seconds;
        QString text;
    };
    std::deque<Entry> entries;
};
