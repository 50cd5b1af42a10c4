#include "session/text/TextStyle.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {
// One number of an SGR sequence, and whether ':' (a sub-parameter) came before it.
struct Parameter {
    int value = 0;
    bool sub = false;
};

QVarLengthArray<Parameter, 16> parse(const char* p, int length)
{
    QVarLengthArray<Parameter, 16> out;
    Parameter current;
    for (int i = 0; i < length; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            current.value = std::min(current.value * 10 + (c - '0'), 100000); // saturates: no overflow
        } else if (c == ';' || c == ':') {
            out.append(current);
            current = Parameter{0, c == ':'};
        }
    }
    out.append(current);
    return out;
}

// 38/48 followed by 5;n or 2;r;g;b, with ';' or ':' (where "2:" may carry a colour-space number
// before r:g:b). `i` is at the 38/48; moves it to the colour's last number. False when the
// colour is not whole: the rest of the sequence is then ignored.
bool extendedColour(const QVarLengthArray<Parameter, 16>& params, int& i, TextStyle::Colour& colour)
{
    const int n = params.size();
    if (i + 1 >= n)
        return false;
    const int mode = params[i + 1].value;
    if (mode == 5) {
        if (i + 2 >= n || params[i + 2].value > 255)
            return false;
        colour = TextStyle::Colour::indexed(params[i + 2].value);
        i += 2;
        return true;
    }
    if (mode != 2)
        return false;
    int first = i + 2;
    if (params[i + 1].sub) {
        // 38:2:cs:r:g:b or 38:2:r:g:b: count the sub-parameters that follow.
        int subs = 0;
        while (first + subs < n && params[first + subs].sub)
            ++subs;
        if (subs >= 4)
            ++first;
    }
    if (first + 2 >= n)
        return false;
    const int r = params[first].value;
    const int g = params[first + 1].value;
    const int b = params[first + 2].value;
    if (r > 255 || g > 255 || b > 255)
        return false;
    colour = TextStyle::Colour::rgb(r, g, b);
    i = first + 2;
    return true;
}
} // namespace

void TextStyle::applySgr(const char* parameters, int length)
{
    const QVarLengthArray<Parameter, 16> params = parse(parameters, length);
    for (int i = 0; i < params.size(); ++i) {
        const int v = params[i].value;
        if (params[i].sub && i > 0)
            continue; // a sub-parameter of something not understood
        if (v == 0) {
            const bool keepCaret = caret;
            *this = TextStyle();
            caret = keepCaret;
        } else if (v == 1) {
            bold = true;
        } else if (v == 22) {
            bold = false;
        } else if (v == 4) {
            underline = true;
        } else if (v == 24) {
            underline = false;
        } else if (v == 7) {
            reverse = true;
        } else if (v == 27) {
            reverse = false;
        } else if (v >= 30 && v <= 37) {
            foreground = Colour::indexed(v - 30);
        } else if (v >= 90 && v <= 97) {
            foreground = Colour::indexed(v - 90 + 8);
        } else if (v == 39) {
            foreground = Colour();
        } else if (v >= 40 && v <= 47) {
            background = Colour::indexed(v - 40);
        } else if (v >= 100 && v <= 107) {
            background = Colour::indexed(v - 100 + 8);
        } else if (v == 49) {
            background = Colour();
        } else if (v == 38 || v == 48) {
            Colour colour;
            if (!extendedColour(params, i, colour))
                return;
            (v == 38 ? foreground : background) = colour;
        }
    }
}
