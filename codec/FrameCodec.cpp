/*
 * Builds and opens datagram frames around the LZMA stream coder. Both directions wrap the caller's
 * bytes in a BufferReader and let a VectorWriter append to the result vector. Compression leaves a
 * gap in front, appends stream and properties, then fills in the length; decompression uses that
 * length to find where the stream ends and the trailer begins.
 */
#include "codec/FrameCodec.h"

#include "codec/FrameFormat.h"
#include "codec/LzmaStream.h"

#include <algorithm>
#include <cstddef>
#include <exception>

std::vector<std::uint8_t> compressFrame(const std::uint8_t* text, std::uint32_t length, std::uint32_t reserved)
{
    if (text == nullptr && length != 0)
        return {};
    try {
        const std::uint64_t head = std::uint64_t(reserved) + kFrameLengthFieldSize;
        std::vector<std::uint8_t> result;
        result.reserve(kFrameResultReserve);
        // The writer only appends, so header and length field must occupy their place before
        // encoding starts.
        result.resize(static_cast<std::size_t>(head));

        BufferReader reader{text, length, 0};
        VectorWriter writer{&result};
        std::uint8_t properties[8] = {};
        std::size_t propertiesSize = sizeof properties;
        if (lzmaEncodeStream(writer, reader, properties, &propertiesSize, lzmaAllocator) != kLzmaOk)
            return {};

        result.insert(result.end(), properties, properties + propertiesSize);
        // Known only after encoding: 300 stream bytes give field 332 (0x014C), stored as 4C 01.
        const std::uint64_t streamLength = result.size() - head - propertiesSize;
        // Written modulo 65536: a stream longer than kMaxFrameStreamLength cannot be described,
        // and the receiver turns such a frame into the empty text.
        const auto field = static_cast<std::uint16_t>((streamLength + kFrameLengthBias) & 0xFFFFu);
        result[reserved] = static_cast<std::uint8_t>(field & 0xFFu);
        result[std::size_t(reserved) + 1] = static_cast<std::uint8_t>(field >> 8);
        return result;
    } catch (const std::exception&) {
        return {}; // no memory for the frame
    }
}

std::vector<std::uint8_t> decompressFrame(const std::uint8_t* datagram, std::uint32_t length, std::uint32_t reserved)
{
    // Length 0 is below any head, so null takes the too-short path.
    if (datagram == nullptr)
        length = 0;
    try {
        std::vector<std::uint8_t> result;
        result.reserve(kFrameResultReserve);

        // Signed 64-bit arithmetic lets the lengths below go negative instead of wrapping.
        const std::int64_t head = std::int64_t(reserved) + kFrameLengthFieldSize;
        if (std::int64_t(length) < head) {
            result.push_back(0);
            return result;
        }
        const std::uint32_t field = datagram[reserved] | (std::uint32_t(datagram[std::size_t(reserved) + 1]) << 8);
        const std::int64_t streamLength = std::int64_t(field) - kFrameLengthBias;
        const std::int64_t trailerLength = std::int64_t(length) - head - streamLength;
        // With length 100, reserved 4 and field 121, the stream has 89 bytes and the trailer 5.
        // Trailers under 5 bytes pass here, but the decoder then writes nothing and reports
        // success, leaving just the final zero.
        if (streamLength < 0 || trailerLength < 0 || trailerLength >= kFrameTrailerLimit) {
            result.push_back(0);
            return result;
        }

        const std::uint8_t* stream = datagram + head;
        BufferReader reader{stream, static_cast<std::uint32_t>(streamLength), 0};
        VectorWriter writer{&result};
        if (lzmaDecodeStream(writer, reader, stream + streamLength, static_cast<std::uint32_t>(trailerLength),
                             lzmaAllocator)
            != kLzmaOk)
            return {}; // whatever was decoded before the fault is dropped
        result.push_back(0);
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

std::size_t frameTextLength(const std::vector<std::uint8_t>& decoded)
{
    // Without a zero byte, find returns end and the whole size counts.
    const auto zero = std::find(decoded.begin(), decoded.end(), std::uint8_t(0));
    return static_cast<std::size_t>(zero - decoded.begin());
}
