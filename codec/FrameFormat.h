#pragma once

#include <cstddef>
#include <cstdint>

// Layout of the compressed frame that every datagram carries (docs/protocol.md, "Compressed frame"):
//
//   offset 0      R bytes   reserved for the caller's header (zero when built)
//   offset R      2 bytes   stream length S + kFrameLengthBias, modulo 65536, little-endian
//   offset R + 2  S bytes   raw LZMA stream: no header, no size, no end marker; first byte 0
//   offset R+2+S  5 bytes   LZMA properties: lc/lp/pb byte, dictionary size (32-bit LE)
//
// Every value here is shared with the boxes; changing one breaks the exchange with them.

// Added to the stream length by the sender and subtracted by the receiver.
constexpr std::uint16_t kFrameLengthBias = 0x0020;

// Size of the stream length field that follows the reserved bytes.
constexpr std::uint32_t kFrameLengthFieldSize = 2;

// Size of the LZMA properties that make up the trailer.
constexpr std::uint32_t kLzmaPropertiesSize = 5;

// A trailer of this many bytes or more is refused; 5 to 7 bytes decode (extra bytes ignored).
constexpr std::uint32_t kFrameTrailerLimit = 8;

// The longest stream that the biased 16-bit length field can describe.
constexpr std::uint32_t kMaxFrameStreamLength = 0xFFFFu - kFrameLengthBias;

// The properties trailer of every frame this console builds: lc 3, lp 0, pb 2, 16 MiB dictionary.
constexpr std::uint8_t kFrameProperties[kLzmaPropertiesSize] = {0x5D, 0x00, 0x00, 0x00, 0x01};

// Decoded texts longer than this are refused: a 64 KiB datagram could otherwise expand to
// hundreds of megabytes. Far above any message of the protocol.
constexpr std::uint32_t kMaxDecodedTextSize = 16u * 1024u * 1024u;

// Every result vector starts with room for this many bytes.
constexpr std::size_t kFrameResultReserve = 256;
