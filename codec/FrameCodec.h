#pragma once
#include <cstdint>
#include <vector>
// Placeholder: the frame codec arrives with its own change.
std::vector<std::uint8_t> compressFrame(const std::uint8_t* text, std::uint32_t length, std::uint32_t reserved);
std::vector<std::uint8_t> decompressFrame(const std::uint8_t* datagram, std::uint32_t length, std::uint32_t reserved);
