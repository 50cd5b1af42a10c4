#pragma once

// A frame built without the LZMA SDK: an LZMA stream that codes every byte as a literal (lc 3,
// lp 0, pb 2, no end marker), behind four header bytes and the biased length field, with this
// console's properties trailer. It decodes like any frame of the protocol and costs a few
// nanoseconds per byte, where compressFrame builds a whole encoder; harnesses use it to wrap
// their texts, and it is a second, independent producer of streams for the decoder.

#include "codec/FrameFormat.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace fuzzing {

class LiteralEncoder
{
public:
    explicit LiteralEncoder(QByteArray* out) : output(out) {}

    void encode(const QByteArray& text)
    {
        // Copies of tables filled once: filling 6144 entries in a loop, with its comparison traced
        // for the fuzzer on every entry, took a sixth of the session target's time.
        static const std::vector<std::uint16_t> freshIsMatch(4, kProbInit);          // state 0, four position states
        static const std::vector<std::uint16_t> freshLiterals(0x300 * 8, kProbInit); // lc 3: eight contexts
        std::vector<std::uint16_t> isMatch = freshIsMatch;
        std::vector<std::uint16_t> literals = freshLiterals;
        std::uint8_t previous = 0;
        for (int pos = 0; pos < text.size(); ++pos) {
            const auto byte = static_cast<std::uint8_t>(text.at(pos));
            encodeBit(isMatch[pos & 3], 0);
            std::uint16_t* probs = &literals[0x300 * (previous >> 5)];
            unsigned symbol = byte | 0x100u;
            do {
                encodeBit(probs[symbol >> 8], (symbol >> 7) & 1);
                symbol <<= 1;
            } while (symbol < 0x10000u);
            previous = byte;
        }
        for (int i = 0; i < 5; ++i)
            shiftLow();
    }

private:
    static constexpr std::uint16_t kProbInit = 1024;

    void encodeBit(std::uint16_t& prob, unsigned bit)
    {
        const std::uint32_t bound = (range >> 11) * prob;
        if (bit == 0) {
            range = bound;
            prob = static_cast<std::uint16_t>(prob + ((2048 - prob) >> 5));
        } else {
            low += bound;
            range -= bound;
            prob = static_cast<std::uint16_t>(prob - (prob >> 5));
        }
        while (range < (1u << 24)) {
            range <<= 8;
            shiftLow();
        }
    }

    void shiftLow()
    {
        if (static_cast<std::uint32_t>(low) < 0xFF000000u || (low >> 32) != 0) {
            std::uint8_t carry = cache;
            do {
                output->append(static_cast<char>(static_cast<std::uint8_t>(carry + (low >> 32))));
                carry = 0xFF;
            } while (--cacheSize != 0);
            cache = static_cast<std::uint8_t>(static_cast<std::uint32_t>(low) >> 24);
        }
        ++cacheSize;
        low = (low & 0x00FFFFFFu) << 8;
    }

    QByteArray* output;
    std::uint64_t low = 0;
    std::uint32_t range = 0xFFFFFFFFu;
    std::uint8_t cache = 0;
    std::uint64_t cacheSize = 1;
};

// The datagram for a text: zero header, length field, literal-only stream, properties trailer.
// A text whose stream does not fit the length field gives a frame the receiver refuses.
inline QByteArray literalFrame(const QByteArray& text)
{
    QByteArray frame(6, '\0');
    LiteralEncoder(&frame).encode(text);
    const auto streamLength = static_cast<std::uint32_t>(frame.size() - 6);
    const auto field = static_cast<std::uint16_t>((streamLength + kFrameLengthBias) & 0xFFFFu);
    frame[4] = static_cast<char>(field & 0xFF);
    frame[5] = static_cast<char>(field >> 8);
    frame.append(reinterpret_cast<const char*>(kFrameProperties), kLzmaPropertiesSize);
    return frame;
}

} // namespace fuzzing
