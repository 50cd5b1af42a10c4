/*
 * Turns a text style into the two colours a row is painted with. foreground() and background()
 * both go through resolve(), which maps a colour to a table entry, a computed xterm colour or
 * plain RGB. An invalid QColor carries "default" out of resolve(), and foreground() replaces it
 * with a real colour, while background() does so only for reversed styles. Nothing here keeps
 * state.
 */
#include "app/view/TerminalPalette.h"

#include <algorithm>
#include <array>

namespace TerminalPalette {
namespace {
using Rgb = std::array<int, 3>;

// VGA: black, red, green, yellow (VGA's brown), blue, magenta, cyan, white; then the bright ones.
constexpr std::array<Rgb, 16> kVga{{{0x00, 0x00, 0x00}, {0xaa, 0x00, 0x00}, {0x00, 0xaa, 0x00}, {0xaa, 0x55, 0x00},
                                    {0x00, 0x00, 0xaa}, {0xaa, 0x00, 0xaa}, {0x00, 0xaa, 0xaa}, {0xaa, 0xaa, 0xaa},
                                    {0x55, 0x55, 0x55}, {0xff, 0x55, 0x55}, {0x55, 0xff, 0x55}, {0xff, 0xff, 0x55},
                                    {0x55, 0x55, 0xff}, {0xff, 0x55, 0xff}, {0x55, 0xff, 0xff}, {0xff, 0xff, 0xff}}};
// As text on the light rows: what would not read on white is darker.
constexpr std::array<Rgb, 16> kOnLight{{{0x00, 0x00, 0x00}, {0xaa, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x8a, 0x5a, 0x00},
                                        {0x00, 0x00, 0xaa}, {0xaa, 0x00, 0xaa}, {0x00, 0x80, 0x80}, {0x70, 0x70, 0x70},
                                        {0x55, 0x55, 0x55}, {0xe0, 0x30, 0x30}, {0x20, 0xa0, 0x20}, {0xa0, 0x80, 0x00},
                                        {0x40, 0x40, 0xff}, {0xc0, 0x30, 0xc0}, {0x00, 0x98, 0xa8}, {0x40, 0x40, 0x40}}};

QColor fromRgb(const Rgb& c)
{
    return QColor(c[0], c[1], c[2]);
}

// xterm's colours 16-255: a 6x6x6 cube, then 24 grays.
QColor xterm256(int index)
{
    if (index >= 232) {
        // Gray levels rise by 10 from 8: 232 gives 8 and 255 gives 238, so neither pure black nor
        // pure white is among them.
        const int level = 8 + 10 * (index - 232);
        return QColor(level, level, level);
    }
    const int cube = index - 16;
    // Cube steps are uneven: 0, then 95, 135, 175, 215, 255. Index 110 is cube 94, steps 2, 3 and
    // 4, hence (135, 175, 215).
    auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
    return QColor(level(cube / 36), level((cube / 6) % 6), level(cube % 6));
}

// For an indexed colour the index travels in `r`; `asText` picks the darkened table over the VGA
// one.
QColor resolve(const TextStyle::Colour& colour, bool asText)
{
    switch (colour.kind) {
    case TextStyle::ColourKind::Default:
        return QColor();
    case TextStyle::ColourKind::Indexed:
        return asText ? indexedForeground(colour.r) : indexedBackground(colour.r);
    case TextStyle::ColourKind::Rgb:
        return QColor(colour.r, colour.g, colour.b);
    }
    return QColor();
}
} // namespace

QColor defaultForeground()
{
    return QColor(Qt::black);
}

QColor caretForeground()
{
    return QColor(0x90, 0x90, 0x90);
}

QColor indexedForeground(int index)
{
    // Clamped at both ends: a negative index reads entry 0, one above 255 the last gray.
    return index < 16 ? fromRgb(kOnLight[static_cast<size_t>(std::max(0, index))]) : xterm256(std::min(index, 255));
}

QColor indexedBackground(int index)
{
    return index < 16 ? fromRgb(kVga[static_cast<size_t>(std::max(0, index))]) : xterm256(std::min(index, 255));
}

QColor foreground(const TextStyle& style)
{
    // Checked before reverse, so caret text keeps its gray in a reversed style too.
    if (style.caret)
        return caretForeground();
    if (style.reverse) {
        const QColor back = resolve(style.background, false);
        return back.isValid() ? back : QColor(Qt::white);
    }
    const QColor fore = resolve(style.foreground, true);
    return fore.isValid() ? fore : defaultForeground();
}

QColor background(const TextStyle& style)
{
    if (style.reverse) {
        // The text colour becomes a fill here, so it is taken from the VGA table, not the darkened
        // one.
        const QColor fore = resolve(style.foreground, false);
        return fore.isValid() ? fore : defaultForeground();
    }
    return resolve(style.background, false);
}

} // namespace TerminalPalette
