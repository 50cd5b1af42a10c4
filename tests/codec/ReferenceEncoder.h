#pragma once

// A straightforward LZMA SDK encoder for tests and benchmarks: a fresh encoder per call, driven
// through the SDK's sequential streams. With its defaults it is the configuration every frame
// must match byte for byte (level 5, 16 MiB dictionary, no end marker); other dictionaries and
// the end marker serve to craft streams the console itself never writes.

#include "codec/FrameFormat.h"

#include <lzma_sdk/LzmaEnc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace reference {

struct EncoderOptions {
    std::uint32_t dictionarySize = 1u << 24;
    bool endMarker = false;
};

// Heap allocator that records the peak of the bytes it has handed out.
struct PeakAllocator {
    ISzAlloc table{&PeakAllocator::alloc, &PeakAllocator::release};
    std::size_t live = 0;
    std::size_t peak = 0;

private:
    struct Header {
        std::size_t size;
        std::max_align_t align;
    };
    static void* alloc(void* p, size_t size)
    {
        if (size == 0)
            return nullptr;
        auto* self = static_cast<PeakAllocator*>(p);
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (h == nullptr)
            return nullptr;
        h->size = size;
        self->live += size;
        if (self->live > self->peak)
            self->peak = self->live;
        return h + 1;
    }
    static void release(void* p, void* block)
    {
        if (block == nullptr)
            return;
        Header* h = static_cast<Header*>(block) - 1;
        static_cast<PeakAllocator*>(p)->live -= h->size;
        std::free(h);
    }
};

namespace detail {
inline void* heapAlloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
inline void heapFree(void*, void* block) { std::free(block); }

struct Reader {
    ISeqInStream table;
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
    static SRes read(void* p, void* buf, size_t* size)
    {
        auto* r = static_cast<Reader*>(p);
        std::size_t n = r->size - r->position;
        if (n > *size)
            n = *size;
        if (n != 0)
            std::memcpy(buf, r->data + r->position, n);
        r->position += n;
        *size = n;
        return SZ_OK;
    }
};

struct Writer {
    ISeqOutStream table;
    std::vector<std::uint8_t>* out;
    static size_t write(void* p, const void* buf, size_t size)
    {
        auto* w = static_cast<Writer*>(p);
        const auto* b = static_cast<const std::uint8_t*>(buf);
        w->out->insert(w->out->end(), b, b + size);
        return size;
    }
};
} // namespace detail

// Encodes text into a raw LZMA stream (lc 3, lp 0, pb 2, level-5 settings) and stores the 5
// properties bytes in *properties when given. Returns false when the SDK reports an error.
inline bool encodeRaw(const std::uint8_t* text, std::size_t length, std::vector<std::uint8_t>* stream,
                      std::vector<std::uint8_t>* properties = nullptr, EncoderOptions options = {},
                      ISzAlloc* allocator = nullptr)
{
    ISzAlloc heap{&detail::heapAlloc, &detail::heapFree};
    ISzAlloc* alloc = allocator != nullptr ? allocator : &heap;
    CLzmaEncHandle enc = LzmaEnc_Create(alloc);
    if (enc == nullptr)
        return false;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = options.dictionarySize;
    props.writeEndMark = options.endMarker ? 1 : 0;
    SRes res = LzmaEnc_SetProps(enc, &props);
    Byte propBytes[LZMA_PROPS_SIZE];
    SizeT propSize = sizeof propBytes;
    if (res == SZ_OK)
        res = LzmaEnc_WriteProperties(enc, propBytes, &propSize);
    if (res == SZ_OK) {
        detail::Reader reader{{&detail::Reader::read}, text, length, 0};
        detail::Writer writer{{&detail::Writer::write}, stream};
        res = LzmaEnc_Encode(enc, &writer.table, &reader.table, nullptr, alloc, alloc);
    }
    LzmaEnc_Destroy(enc, alloc, alloc);
    if (res == SZ_OK && properties != nullptr)
        properties->assign(propBytes, propBytes + propSize);
    return res == SZ_OK;
}

// Wraps a stream and a trailer into a frame: `reserved` zero bytes, the biased length field
// (modulo 65536), the stream, the trailer.
inline std::vector<std::uint8_t> wrapFrame(const std::vector<std::uint8_t>& stream,
                                           const std::vector<std::uint8_t>& trailer, std::uint32_t reserved = 4)
{
    std::vector<std::uint8_t> frame(reserved, 0);
    const auto field = static_cast<std::uint16_t>((stream.size() + kFrameLengthBias) & 0xFFFFu);
    frame.push_back(static_cast<std::uint8_t>(field & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(field >> 8));
    frame.insert(frame.end(), stream.begin(), stream.end());
    frame.insert(frame.end(), trailer.begin(), trailer.end());
    return frame;
}

// The frame a fresh encoder with the full 16 MiB dictionary produces for text: what
// compressFrame must return. Empty when the SDK fails.
inline std::vector<std::uint8_t> referenceFrame(const std::uint8_t* text, std::size_t length,
                                                std::uint32_t reserved = 4, ISzAlloc* allocator = nullptr)
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> properties;
    if (!encodeRaw(text, length, &stream, &properties, {}, allocator))
        return {};
    return wrapFrame(stream, properties, reserved);
}

} // namespace reference
