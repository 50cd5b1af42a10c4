#include "codec/LzmaStream.h"

#include <lzma_sdk/LzmaDec.h>
#include <lzma_sdk/LzmaEnc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

static_assert(kLzmaOk == SZ_OK && kLzmaDataError == SZ_ERROR_DATA && kLzmaOutOfMemory == SZ_ERROR_MEM
                  && kLzmaUnsupported == SZ_ERROR_UNSUPPORTED && kLzmaBadParameter == SZ_ERROR_PARAM
                  && kLzmaOutputLimit == SZ_ERROR_OUTPUT_EOF && kLzmaWriteError == SZ_ERROR_WRITE,
              "result codes follow the SDK");
static_assert(kLzmaPropertiesSize == LZMA_PROPS_SIZE, "the trailer is the SDK's properties block");

namespace {

// The decoder's input buffer, and the most output one decoding step may produce.
constexpr std::size_t kStreamBufferSize = 65536;
// The encoder level; every other setting is the one this level implies.
constexpr int kEncoderLevel = 5;
// The smallest dictionary the coder knows (the decoder raises smaller ones to it).
constexpr std::uint32_t kMinDictionarySize = 1u << 12;

void* heapAllocate(void*, std::size_t size)
{
    return size == 0 ? nullptr : std::malloc(size);
}

void heapRelease(void*, void* block)
{
    std::free(block);
}

// The SDK hands every callback the address of its interface table; each table below is the first
// member of a standard-layout struct, so that address is also the address of the struct.
struct SdkAllocator {
    ISzAlloc table;
    const LzmaAllocator* allocator;
};

void* sdkAlloc(void* p, size_t size)
{
    const LzmaAllocator* a = static_cast<SdkAllocator*>(p)->allocator;
    return a->allocate(a->context, size);
}

void sdkFree(void* p, void* block)
{
    const LzmaAllocator* a = static_cast<SdkAllocator*>(p)->allocator;
    a->release(a->context, block);
}

struct SdkReader {
    ISeqInStream table;
    BufferReader* reader;
};

SRes sdkRead(void* p, void* destination, size_t* size)
{
    return static_cast<SdkReader*>(p)->reader->read(destination, size);
}

struct SdkWriter {
    ISeqOutStream table;
    VectorWriter* writer;
};

size_t sdkWrite(void* p, const void* source, size_t size)
{
    return static_cast<SdkWriter*>(p)->writer->write(source, size);
}

CLzmaEncProps encoderProperties()
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = kEncoderLevel;
    props.writeEndMark = 0;
    return props;
}

// LzmaDec over a window that starts small and grows with the text up to its final size (the
// announced dictionary, or less when the output limit is smaller); only then does it wrap
// around as the usual circular window. Until it wraps the window holds the whole text, so the
// decoder's own checks (no match before the first byte, none further back than the announced
// dictionary) keep their meaning.
class WindowDecoder
{
public:
    explicit WindowDecoder(const SdkAllocator& allocator) : sdkAllocator(allocator) { LzmaDec_Construct(&decoder); }
    ~WindowDecoder()
    {
        LzmaDec_FreeProbs(&decoder, alloc());
        sdkAllocator.table.Free(alloc(), decoder.dic);
    }
    WindowDecoder(const WindowDecoder&) = delete;
    WindowDecoder& operator=(const WindowDecoder&) = delete;

    // Reads the properties and gets the probability table and the first part of the window.
    bool start(const std::uint8_t* properties, std::uint32_t propertiesSize, std::uint32_t maxOutput)
    {
        if (LzmaDec_AllocateProbs(&decoder, properties, propertiesSize, alloc()) != SZ_OK)
            return false;
        windowLimit = static_cast<SizeT>(std::min<std::uint64_t>(decoder.prop.dicSize, std::uint64_t(maxOutput) + 1));
        const SizeT first = std::min<SizeT>(windowLimit, kStreamBufferSize);
        decoder.dic = static_cast<Byte*>(sdkAllocator.table.Alloc(alloc(), first));
        if (decoder.dic == nullptr)
            return false;
        decoder.dicBufSize = first;
        LzmaDec_Init(&decoder);
        return true;
    }

    // One decoding step: decodes up to `offered` bytes from src (*srcLen bytes on entry, the bytes
    // consumed on return), handing every piece to the writer as it leaves the decoder.
    int step(const Byte* src, SizeT* srcLen, SizeT offered, VectorWriter& writer, SizeT* produced, bool* endMarker)
    {
        const SizeT available = *srcLen;
        SizeT consumed = 0;
        *produced = 0;
        *endMarker = false;
        int result = kLzmaOk;
        for (;;) {
            if (decoder.dicPos == decoder.dicBufSize) {
                if (decoder.dicBufSize < windowLimit) {
                    if (!grow()) {
                        result = kLzmaOutOfMemory;
                        break;
                    }
                } else {
                    decoder.dicPos = 0;
                }
            }
            const SizeT begin = decoder.dicPos;
            const SizeT limit = begin + std::min(decoder.dicBufSize - begin, offered - *produced);
            SizeT inLen = available - consumed;
            ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
            const SRes res = LzmaDec_DecodeToDic(&decoder, limit, src + consumed, &inLen, LZMA_FINISH_ANY, &status);
            consumed += inLen;
            const SizeT out = decoder.dicPos - begin;
            if (out != 0) {
                if (writer.write(decoder.dic + begin, out) != out) {
                    result = kLzmaWriteError;
                    break;
                }
                *produced += out;
            }
            if (res != SZ_OK) {
                result = res;
                break;
            }
            if (status == LZMA_STATUS_FINISHED_WITH_MARK)
                *endMarker = true;
            // Short of the limit the decoder wants input or has met the end marker; at the end of
            // the window's current room it goes on after the window grows or wraps.
            if (decoder.dicPos < limit || *produced == offered)
                break;
        }
        *srcLen = consumed;
        return result;
    }

private:
    ISzAlloc* alloc() { return &sdkAllocator.table; }

    // Called only before the first wrap, when the window is full and holds the whole text.
    bool grow()
    {
        const SizeT size = std::min<SizeT>(windowLimit, decoder.dicBufSize * 2);
        auto* bigger = static_cast<Byte*>(sdkAllocator.table.Alloc(alloc(), size));
        if (bigger == nullptr)
            return false;
        std::memcpy(bigger, decoder.dic, decoder.dicPos);
        sdkAllocator.table.Free(alloc(), decoder.dic);
        decoder.dic = bigger;
        decoder.dicBufSize = size;
        return true;
    }

    SdkAllocator sdkAllocator;
    CLzmaDec decoder;
    SizeT windowLimit = 0;
};

} // namespace

const LzmaAllocator lzmaAllocator = {heapAllocate, heapRelease, nullptr};

int BufferReader::read(void* destination, std::size_t* count)
{
    const std::size_t left = position < size ? size - position : 0;
    const std::size_t n = std::min(*count, left);
    if (n != 0)
        std::memcpy(destination, start + position, n);
    position += static_cast<std::uint32_t>(n);
    *count = n;
    return kLzmaOk;
}

std::size_t VectorWriter::write(const void* source, std::size_t count)
{
    if (count == 0 || target == nullptr)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    try {
        target->insert(target->end(), bytes, bytes + count);
    } catch (const std::exception&) {
        return 0; // out of memory: a short write, which the coder reports
    }
    return count;
}

std::uint32_t lzmaEncoderDictionarySize(std::uint64_t textSize)
{
    CLzmaEncProps props = encoderProperties();
    LzmaEncProps_Normalize(&props);
    std::uint32_t size = kMinDictionarySize;
    while (size < textSize && size < props.dictSize)
        size *= 2;
    return std::min<std::uint32_t>(size, props.dictSize);
}

int lzmaEncodeStream(VectorWriter& writer, BufferReader& reader, std::uint8_t* properties,
                     std::size_t* propertiesSize, const LzmaAllocator& allocator)
{
    SdkAllocator sdkAllocator{{sdkAlloc, sdkFree}, &allocator};
    ISzAlloc* alloc = &sdkAllocator.table;
    CLzmaEncHandle encoder = LzmaEnc_Create(alloc);
    if (encoder == nullptr)
        return kLzmaOutOfMemory;

    CLzmaEncProps props = encoderProperties();
    SRes res = LzmaEnc_SetProps(encoder, &props);
    if (res == SZ_OK) {
        if (properties == nullptr || propertiesSize == nullptr) {
            res = SZ_ERROR_PARAM;
        } else {
            SizeT size = *propertiesSize;
            res = LzmaEnc_WriteProperties(encoder, properties, &size);
            *propertiesSize = size;
        }
    }
    if (res == SZ_OK) {
        // The properties just written announce the level's 16 MiB dictionary. Matches never reach
        // back before the start of the text, so any dictionary that holds the whole text makes the
        // encoder find the same matches and write the same bytes. A 16 MiB dictionary would clear
        // a 32 MiB hash table and reserve about 190 MB for every frame, however short.
        props.dictSize = lzmaEncoderDictionarySize(reader.size > reader.position ? reader.size - reader.position : 0);
        res = LzmaEnc_SetProps(encoder, &props);
    }
    if (res == SZ_OK) {
        SdkReader in{{sdkRead}, &reader};
        SdkWriter out{{sdkWrite}, &writer};
        res = LzmaEnc_Encode(encoder, &out.table, &in.table, nullptr, alloc, alloc);
    }
    LzmaEnc_Destroy(encoder, alloc, alloc);
    return res;
}

int lzmaDecodeStream(VectorWriter& writer, BufferReader& reader, const std::uint8_t* properties,
                     std::uint32_t propertiesSize, const LzmaAllocator& allocator, std::uint32_t maxOutput)
{
    const SdkAllocator sdkAllocator{{sdkAlloc, sdkFree}, &allocator};
    if (properties == nullptr)
        propertiesSize = 0;

    WindowDecoder decoder(sdkAllocator);
    auto* input = static_cast<Byte*>(allocator.allocate(allocator.context, kStreamBufferSize));
    // Unusable properties or no memory to start with: nothing is decoded, the text is empty.
    if (input == nullptr || !decoder.start(properties, propertiesSize, maxOutput)) {
        allocator.release(allocator.context, input);
        return kLzmaOk;
    }

    SizeT inPos = 0;
    SizeT inSize = 0;
    bool inputEnded = false;
    bool lastStepFilled = false;
    std::uint64_t total = 0;
    int result = kLzmaOk;
    for (;;) {
        if (inPos == inSize) {
            if (!inputEnded) {
                inPos = inSize = 0;
                while (inSize < kStreamBufferSize) {
                    std::size_t n = kStreamBufferSize - inSize;
                    reader.read(input + inSize, &n);
                    if (n == 0) {
                        inputEnded = true;
                        break;
                    }
                    inSize += n;
                }
            } else if (!lastStepFilled) {
                break; // every byte decoded
            }
            // Otherwise the last step stopped inside a match; this one delivers the rest of it.
        }
        const SizeT offered = static_cast<SizeT>(std::min<std::uint64_t>(kStreamBufferSize, std::uint64_t(maxOutput) + 1 - total));
        SizeT inLen = inSize - inPos;
        SizeT produced = 0;
        bool endMarker = false;
        result = decoder.step(input + inPos, &inLen, offered, writer, &produced, &endMarker);
        inPos += inLen;
        total += produced;
        if (result != kLzmaOk)
            break;
        if (total > maxOutput) {
            result = kLzmaOutputLimit;
            break;
        }
        // After an end marker the decoder takes no more input and gives no more output: the text
        // is complete and whatever follows the marker is ignored. The second test ends the loop
        // on any other standstill the same way.
        if (endMarker || (inLen == 0 && produced == 0 && inPos < inSize))
            break;
        lastStepFilled = produced == offered;
    }
    allocator.release(allocator.context, input);
    return result;
}
