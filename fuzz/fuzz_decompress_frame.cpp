// Any datagram at all: decompressFrame must return one of its three shapes, never crash,
// never read outside the datagram, and never grow beyond its decode cap.
#include "codec/FrameCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto out = decompressFrame(data, static_cast<std::uint32_t>(size), 4);
    // Decoded text is always followed by one zero byte; an undecodable frame is empty.
    if (!out.empty() && out.back() != 0)
        std::abort();
    return 0;
}
