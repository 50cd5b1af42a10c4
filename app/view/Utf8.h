#pragma once

// Reading UTF-8 one code point at a time, for loops over a row's bytes that must not build
// strings. Bytes that are not valid UTF-8 read as U+FFFD, one byte each.
struct Utf8Char {
    char32_t code = 0;
    int length = 1;
};

[[nodiscard]] inline Utf8Char decodeUtf8(const char* p, const char* end)
{
    const auto b0 = static_cast<unsigned char>(*p);
    if (b0 < 0x80)
        return {b0, 1};
    int length = 0;
    char32_t code = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (end - p < length)
        return {0xFFFD, 1};
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80)
            return {0xFFFD, 1};
        code = (code << 6) | (b & 0x3F);
    }
    return {code, length};
}
