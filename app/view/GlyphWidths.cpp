/*
 * Measures characters and produces the text drawn for them, so that positions computed from
 * advances match what is painted. The constructor fills the ASCII table once; advance() reads it
 * and turns to otherAdvance() for the rest, which caches each width on first use. appendShown()
 * has to make the same distinctions between hidden, tab, control and ordinary characters as the
 * measuring does.
 */
#include "app/view/GlyphWidths.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>

namespace {
// What stands for a control character: its caret notation ("^[" for escape, "^?" for delete).
// (The control pictures U+2400... are in no font the package brings: they showed as boxes.)
QString caretOf(char32_t code)
{
    const char caret[2] = {'^', code == 0x7F ? '?' : static_cast<char>(code + 0x40)};
    return QString::fromLatin1(caret, 2);
}

bool isHidden(char32_t code)
{
    return code == U'\r' || code == U'\n';
}

bool isControl(char32_t code)
{
    return code < 0x20 || code == 0x7F;
}
} // namespace

QFont fixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFontInfo tells of the font actually matched, not the one asked for. If neither candidate
    // turns out to be fixed pitch, the system's answer is returned.
    if (QFontInfo(font).fixedPitch())
        return font;
    QFont monospace(QStringLiteral("monospace"));
    monospace.setStyleHint(QFont::TypeWriter);
    monospace.setFixedPitch(true);
    return QFontInfo(monospace).fixedPitch() ? monospace : font;
}

GlyphWidths::GlyphWidths(const QFont& font) : shownFont(font), metrics(font)
{
    height = metrics.height();
    ascentValue = metrics.ascent();
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    // Falls back to 8 because advance() divides by tabWidth in fmod.
    tabWidth = space > 0 ? 8 * space : 8;
    for (char32_t c = 0; c < 128; ++c) {
        if (isHidden(c))
            ascii[c] = 0;
        else if (c == U'\t')
            ascii[c] = tabWidth;
        else
            ascii[c] = isControl(c) ? metrics.horizontalAdvance(caretOf(c))
                                    : metrics.horizontalAdvance(QChar(static_cast<ushort>(c)));
    }
}

qreal GlyphWidths::otherAdvance(char32_t code) const
{
    const auto found = others.constFind(code);
    if (found != others.constEnd())
        return *found;
    qreal width = 0;
    if (code == 0x2028 || code == 0x2029) {
        width = 0; // line and paragraph separators would break the line: shown as nothing
    } else {
        const QString text = QString::fromUcs4(&code, 1);
        width = metrics.horizontalAdvance(text);
    }
    others.insert(code, width);
    return width;
}

void GlyphWidths::appendShown(QString& out, char32_t code, qreal x) const
{
    if (code == U'\t') {
        const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
        // With blanks 8 wide and the tab stop at 64, a tab at x = 24 advances 40 and becomes 5
        // blanks; at least one is drawn.
        const int blanks = space > 0 ? std::max(1, int(std::lround(advance(code, x) / space))) : 1;
        out += QString(blanks, QLatin1Char(' '));
    } else if (isHidden(code) || code == 0x2028 || code == 0x2029) {
        // nothing
    } else if (isControl(code)) {
        out += caretOf(code);
    } else if (code < 0x10000) {
        out += QChar(static_cast<ushort>(code));
    } else {
        out += QString::fromUcs4(&code, 1);
    }
}
