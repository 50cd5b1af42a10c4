// Every text whose stream fits the length field must come back byte for byte, possibly followed
// by zero bytes: the stream has neither a size nor an end marker, and where the coder expects
// zeros its final state decodes as a few more 00 bytes (docs/protocol.md, "Zero bytes after the
// text"). The result always ends with the terminating zero.
#include "codec/FrameCodec.h"
#include "codec/FrameFormat.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto frame = compressFrame(data, static_cast<std::uint32_t>(size), 4);
    if (frame.empty())
        std::abort(); // packing never fails for inputs of this size
    const auto text = decompressFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), 4);
    const bool streamFits = frame.size() - 4 - kFrameLengthFieldSize - kLzmaPropertiesSize <= kMaxFrameStreamLength;
    if (!streamFits)
        return 0;
    if (text.size() < size + 1 || text.back() != 0 || (size && std::memcmp(text.data(), data, size) != 0))
        std::abort();
    for (std::size_t i = size; i < text.size(); ++i)
        if (text[i] != 0)
            std::abort();
    return 0;
}
