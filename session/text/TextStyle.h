#pragma once

#include <QtGlobal>

// How a stretch of a result row is drawn, as SGR sequences set it: a foreground and a background
// colour (the terminal's default, one of 256 indexed colours, or 24-bit), bold, underline,
// reverse; and whether the stretch is a control character or escape sequence shown in caret
// notation (drawn dim). A value type of 12 bytes; the palette that turns it into colours is the
// view's.
struct TextStyle {
    enum class ColourKind : quint8 { Default, Indexed, Rgb };
    struct Colour {
        ColourKind kind = ColourKind::Default;
        quint8 r = 0; // the index for Indexed
        quint8 g = 0;
        quint8 b = 0;
        bool operator==(const Colour& o) const { return kind == o.kind && r == o.r && g == o.g && b == o.b; }
        bool operator!=(const Colour& o) const { return !(*this == o); }
        [[nodiscard]] static Colour indexed(int index) { return {ColourKind::Indexed, quint8(index), 0, 0}; }
        [[nodiscard]] static Colour rgb(int r, int g, int b) { return {ColourKind::Rgb, quint8(r), quint8(g), quint8(b)}; }
    };

    Colour foreground;
    Colour background;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool caret = false; // shown control text, not the box's own text

    [[nodiscard]] bool isDefault() const { return *this == TextStyle(); }
    bool operator==(const TextStyle& o) const
    {
        return foreground == o.foreground && background == o.background && bold == o.bold
               && underline == o.underline && reverse == o.reverse && caret == o.caret;
    }
    bool operator!=(const TextStyle& o) const { return !(*this == o); }

    // Applies the parameters of one SGR sequence (what stands between "ESC [" and "m"): 0 or
    // nothing resets; 1/22 bold, 4/24 underline, 7/27 reverse; 30-37, 90-97, 38;5;n, 38;2;r;g;b
    // (also with ':') and 39 the foreground; 40-47, 100-107, 48;... and 49 the background.
    // Anything else is ignored; a colour with missing or out-of-range numbers ends the sequence.
    void applySgr(const char* parameters, int length);
};
