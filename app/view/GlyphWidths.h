#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <cmath>

// The system's fixed-pitch font; where the platform names none that is fixed pitch (a bare
// platform without a desktop theme), the font configuration's "monospace".
[[nodiscard]] QFont fixedPitchFont();

// How a row's characters are measured and shown in one font: the advance of each character
// (cached; a table for ASCII), line height and ascent, and the text drawn for characters that
// have no glyph of their own (control characters show in caret notation, "^[" for escape, a
// carriage return and the line break as nothing, a tab as blanks to the next stop of eight).
// Result rows reach here with their control characters already turned into caret text
// (StyledText); commands and debug-log pages come as they are.
class GlyphWidths
{
public:
    explicit GlyphWidths(const QFont& font = QFont());

    [[nodiscard]] const QFont& font() const { return shownFont; }
    [[nodiscard]] qreal lineHeight() const { return height; }
    [[nodiscard]] qreal ascent() const { return ascentValue; }
    [[nodiscard]] qreal tabStop() const { return tabWidth; }

    // The advance of a character; a tab's depends on where it starts (`x` from the line start).
    [[nodiscard]] qreal advance(char32_t code, qreal x) const
    {
        if (code == U'\t')
            return tabWidth - std::fmod(x, tabWidth);
        if (code < 0x80)
            return ascii[code];
        return otherAdvance(code);
    }
    // Appends what is drawn for `code` at `x` to `out`.
    void appendShown(QString& out, char32_t code, qreal x) const;

private:
    [[nodiscard]] qreal otherAdvance(char32_t code) const;

    QFont shownFont;
    QFontMetricsF metrics;
    qreal height = 0;
    qreal ascentValue = 0;
    qreal tabWidth = 0;
    std::array<qreal, 128> ascii{};
    mutable QHash<char32_t, qreal> others;
};
