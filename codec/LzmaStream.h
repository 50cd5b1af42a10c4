#pragma once

#include "codec/FrameFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Streaming glue between byte buffers and the LZMA SDK coder. The SDK's own headers stay inside
// LzmaStream.cpp; nothing here drags its macros into the rest of the program.

// Result codes of the LZMA coder (the SDK's SZ_* values).
enum LzmaResult : int {
    kLzmaOk = 0,
    kLzmaDataError = 1,     // the stream is not valid LZMA
    kLzmaOutOfMemory = 2,
    kLzmaUnsupported = 4,   // properties the coder cannot use
    kLzmaBadParameter = 5,
    kLzmaOutputLimit = 7,   // the decoded text would exceed the caller's limit
    kLzmaWriteError = 9,    // the writer took fewer bytes than it was offered
};

// The coder's sequential input over a byte range.
struct BufferReader {
    const std::uint8_t* start = nullptr; // first byte of the range
    std::uint32_t size = 0;              // total bytes in the range
    std::uint32_t position = 0;          // bytes delivered so far

    // Copies min(*count, bytes left) bytes to destination, advances, and stores the number copied
    // in *count. Delivers 0 bytes once the range is used up (the end of input). Always succeeds.
    int read(void* destination, std::size_t* count);
};

// The coder's sequential output: appends to a byte vector.
struct VectorWriter {
    std::vector<std::uint8_t>* target = nullptr;

    // Appends count bytes from source and returns count; returns 0 only when memory runs out.
    std::size_t write(const void* source, std::size_t count);
};

// The memory operations handed to the coder for all of its allocations.
struct LzmaAllocator {
    void* (*allocate)(void* context, std::size_t size); // no block for size 0
    void (*release)(void* context, void* block);        // accepts no block
    void* context;
};

// General-purpose heap allocator; one constant instance serves every call.
extern const LzmaAllocator lzmaAllocator;

// The dictionary the encoder works with for a text of textSize bytes: the smallest power of two
// that holds the text, at least 4096 bytes and at most the 16 MiB that level 5 announces.
[[nodiscard]] std::uint32_t lzmaEncoderDictionarySize(std::uint64_t textSize);

// Encodes everything the reader delivers into the writer with the fixed settings (level 5, no
// end marker) and writes the 5 properties bytes; *propertiesSize is the room in properties on
// entry and the bytes written on success. The properties always announce the level-5 dictionary
// (16 MiB); the stream is byte-identical to what an encoder with that dictionary writes.
// Returns kLzmaOk, kLzmaOutOfMemory, kLzmaBadParameter (room under 5) or kLzmaWriteError.
[[nodiscard]] int lzmaEncodeStream(VectorWriter& writer, BufferReader& reader, std::uint8_t* properties,
                                   std::size_t* propertiesSize, const LzmaAllocator& allocator);

// Decodes the raw stream the reader delivers into the writer. Properties that cannot be used
// (fewer than 5 bytes, first byte 225 or more) or memory that cannot be had at the start give
// kLzmaOk with nothing written. A stream cut short yields what its bytes hold; decoding stops at
// an end marker, ignoring any bytes after it. Returns kLzmaDataError for a corrupt stream,
// kLzmaOutputLimit when the text would exceed maxOutput bytes, kLzmaWriteError or kLzmaOutOfMemory.
// Memory grows with the decoded text; it never exceeds what the announced dictionary or
// maxOutput require.
[[nodiscard]] int lzmaDecodeStream(VectorWriter& writer, BufferReader& reader, const std::uint8_t* properties,
                                   std::uint32_t propertiesSize, const LzmaAllocator& allocator,
                                   std::uint32_t maxOutput = kMaxDecodedTextSize);
