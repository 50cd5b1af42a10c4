// A result row's bytes as the list lays them out: appended in pieces to its line index, wrapped
// incrementally at a width, measured, hit-tested and searched. The first byte picks the width,
// the second the piece size and the length of the word searched for (taken from the text).
// Invariants: line starts rise strictly and stay inside the text; a line break always starts a
// line; every position found is inside its line; every match is inside the text and equals the
// word but for case.
#include "app/view/GlyphWidths.h"
#include "app/view/RowWrap.h"
#include "app/view/TextMatcher.h"
#include "session/text/ResultText.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Never destroyed: at exit Qt's own globals may already be gone.
QGuiApplication* application = nullptr;
GlyphWidths* glyphs = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(*argc, *argv);
    glyphs = new GlyphWidths(fixedPitchFont());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qreal width = 4 * glyphs->advance(U'x', 0) + data[0] * 3;
    const int piece = 1 + data[1] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<int>(size - 2));

    ResultText text;
    RowWrap wrap;
    wrap.reset(width);
    for (int at = 0; at < bytes.size(); at += piece) {
        text.appendUtf8(bytes.mid(at, piece));
        wrap.extend(text.bytes(), *glyphs);
    }
    require(text.bytes() == bytes);
    require(wrap.takenBytes() == bytes.size());

    int newlines = 0;
    for (const char c : bytes)
        newlines += c == '\n';
    require(text.lineCount() == newlines + 1);

    const QVector<int>& starts = wrap.lineStarts();
    require(!starts.isEmpty() && starts.first() == 0);
    for (int i = 1; i < starts.size(); ++i)
        require(starts[i] > starts[i - 1] && starts[i] <= bytes.size());
    for (int line = 1; line < text.lineCount(); ++line)
        require(std::binary_search(starts.cbegin(), starts.cend(), text.lineStart(line)));

    for (int i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        const qreal right = RowWrap::xOf(bytes, starts[i], end, *glyphs);
        require(right >= 0);
        for (const qreal x : {-5.0, 0.0, right / 2, right + 5}) {
            const int at = RowWrap::offsetAt(bytes, starts[i], end, x, *glyphs);
            require(at >= starts[i] && at <= end);
        }
    }

    // Row texts are always valid UTF-8 (made from strings); the find is tried on such text.
    const QByteArray valid = QString::fromUtf8(bytes).toUtf8();
    const QString word = QString::fromUtf8(valid.left(data[1] % 8));
    QVector<TextMatcher::Match> matches;
    TextMatcher(word).findAll(valid, 0, matches);
    int previousEnd = 0;
    for (const TextMatcher::Match& m : matches) {
        require(m.start >= previousEnd && m.length > 0 && m.start + m.length <= valid.size());
        require(QString::fromUtf8(valid.mid(m.start, m.length)).compare(word, Qt::CaseInsensitive) == 0);
        previousEnd = m.start + m.length;
    }
    return 0;
}
