// Every text whose stream fits the length field must come back byte for byte.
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
    if (text.size() != size + 1 || text.back() != 0 || (size && std::memcmp(text.data(), data, size) != 0))
        std::abort();
    return 0;
}
