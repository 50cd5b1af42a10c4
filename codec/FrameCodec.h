#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The compressed frame carried by every datagram: `reserved` bytes left for the caller's header,
// the biased 16-bit stream length, the raw LZMA stream and the 5-byte properties trailer
// (codec/FrameFormat.h, docs/protocol.md). Both calls keep no state and may run on any thread.

// Compresses length bytes of text into a frame whose first `reserved` bytes are zero, for the
// caller to fill with its header. Returns an empty vector when compression fails.
[[nodiscard]] std::vector<std::uint8_t> compressFrame(const std::uint8_t* text, std::uint32_t length,
                                                      std::uint32_t reserved);

// Decodes a received datagram, skipping its first `reserved` bytes. Returns
// - the decoded text followed by one zero byte on success,
// - exactly one zero byte (the empty text) when the frame is refused before decoding (too short,
//   length field out of range, trailer not 5 to 7 bytes, unusable properties),
// - an empty vector when the stream is corrupt or decodes to more than kMaxDecodedTextSize bytes.
[[nodiscard]] std::vector<std::uint8_t> decompressFrame(const std::uint8_t* datagram, std::uint32_t length,
                                                        std::uint32_t reserved);

// Length of the text in what decompressFrame returned: the bytes before the first zero byte. The
// decoder may leave zero bytes after the text (docs/protocol.md, "Zero bytes after the text"), so
// every reader of a message stops there; 0 for an empty (corrupt) result.
[[nodiscard]] std::size_t frameTextLength(const std::vector<std::uint8_t>& decoded);
