#include "codec/FrameCodec.h"
std::vector<std::uint8_t> compressFrame(const std::uint8_t*, std::uint32_t, std::uint32_t) { return {}; }
std::vector<std::uint8_t> decompressFrame(const std::uint8_t*, std::uint32_t, std::uint32_t) { return {0}; }
