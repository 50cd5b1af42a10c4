/*
 * Round-trips texts through the LZMA stream encoder and decoder in memory and checks what each
 * call returns, produces and holds in memory. encode() turns a text into a stream plus its
 * properties, and decode() takes both back to a text through the same kind of reader and writer.
 * Tests that care about memory pass in a TestAllocator, whose call count decides when a request is
 * refused and whose live and peak figures are checked afterwards. Where a stream needs a
 * dictionary size of the test's choosing, the reference encoder makes it instead.
 */
#include "codec/FrameFormat.h"
#include "codec/LzmaStream.h"
#include "tests/codec/ReferenceEncoder.h"
#include "tests/codec/TestTexts.h"

#include <QtTest>

#include <cstdlib>
#include <unordered_map>

using testtexts::Bytes;

namespace {

// Heap allocator that counts, records the peak of live bytes, and can refuse from its n-th call on.
struct TestAllocator {
    // Holds the address of this very object, so a TestAllocator must stay where it was built: a
    // copy's api would still count into the original.
    LzmaAllocator api{&TestAllocator::allocate, &TestAllocator::release, this};
    int calls = 0;
    int failFrom = -1; // the first call (0-based) that gets no block; -1: never
    std::size_t live = 0;
    std::size_t peak = 0;
    // Size of each live block, needed because release() is given only the pointer.
    std::unordered_map<void*, std::size_t> blocks;

    static void* allocate(void* context, std::size_t size)
    {
        auto* self = static_cast<TestAllocator*>(context);
        // Refused and zero-size requests count too, so failFrom is a position among all requests.
        // With failFrom = 3, calls 0, 1 and 2 can get a block and call 3 and those after it get
        // none.
        const int call = self->calls++;
        if (size == 0 || (self->failFrom >= 0 && call >= self->failFrom))
            return nullptr;
        void* block = std::malloc(size);
        self->blocks[block] = size;
        self->live += size;
        // Taken after each allocation, the only moment live grows: 100 and 50 taken, 100 released,
        // 30 taken leaves live at 80 and peak at 150.
        self->peak = std::max(self->peak, self->live);
        return block;
    }
    static void release(void* context, void* block)
    {
        if (block == nullptr)
            return;
        auto* self = static_cast<TestAllocator*>(context);
        // at() throws for a block that is not in the map, so releasing a block twice or one from
        // elsewhere cannot pass unnoticed.
        self->live -= self->blocks.at(block);
        self->blocks.erase(block);
        std::free(block);
    }
};

struct Encoded {
    int result = -1;
    Bytes stream;
    Bytes properties;
};

// `room` is the space offered for the properties. The encoder gets it through `size` and puts the
// length it used there, to which the buffer is cut on success; after a failure the buffer keeps
// its full `room` bytes.
Encoded encode(const Bytes& text, const LzmaAllocator& allocator = lzmaAllocator, std::size_t room = 8)
{
    Encoded e;
    BufferReader reader{text.data(), static_cast<std::uint32_t>(text.size()), 0};
    VectorWriter writer{&e.stream};
    // A non-zero filler, so that a byte the encoder leaves unwritten does not pass for a written
    // zero.
    e.properties.assign(room, 0xCC);
    std::size_t size = room;
    e.result = lzmaEncodeStream(writer, reader, e.properties.data(), &size, allocator);
    if (e.result == kLzmaOk)
        e.properties.resize(size);
    return e;
}

// Appends to `out` without clearing it, so a caller that reuses a buffer must empty it first, and
// text decoded before a failure can remain in it.
int decode(const Bytes& stream, const Bytes& properties, Bytes* out, const LzmaAllocator& allocator = lzmaAllocator,
           std::uint32_t maxOutput = kMaxDecodedTextSize)
{
    BufferReader reader{stream.data(), static_cast<std::uint32_t>(stream.size()), 0};
    VectorWriter writer{out};
    return lzmaDecodeStream(writer, reader, properties.data(), static_cast<std::uint32_t>(properties.size()),
                            allocator, maxOutput);
}

const Bytes kProperties(std::begin(kFrameProperties), std::end(kFrameProperties));

} // namespace

// A slot ending in _data fills the table for the test of the same name, which Qt Test then runs
// once per row. A failed QCOMPARE or QVERIFY returns from its slot at once, skipping the checks
// after it.
class TestLzmaStream : public QObject
{
    Q_OBJECT
private slots:
    void bufferReaderDeliversThenEnds();
    void vectorWriterAppends();
    void heapAllocator();
    void encoderDictionaryFollowsText_data();
    void encoderDictionaryFollowsText();
    void propertiesNeedFiveBytesOfRoom();
    void encoderWithoutMemory();
    void decoderWithoutMemoryAtStart();
    void decoderWithoutMemoryLater();
    void unusableProperties_data();
    void unusableProperties();
    void outputLimit_data();
    void outputLimit();
    void smallTextNeedsLittleMemory();
    void windowWrapsAtAnnouncedDictionary();
};

void TestLzmaStream::bufferReaderDeliversThenEnds()
{
    const Bytes data = testtexts::randomBytes(10);
    BufferReader reader{data.data(), 10, 0};
    std::uint8_t buf[16] = {};
    std::size_t n = 4;
    QCOMPARE(reader.read(buf, &n), int(kLzmaOk));
    QCOMPARE(n, std::size_t(4));
    // The count goes in as the bytes wanted and comes out as the bytes delivered: 16 wanted with 6
    // left gives 6, and that is no error.
    n = 16;
    QCOMPARE(reader.read(buf + 4, &n), int(kLzmaOk));
    QCOMPARE(n, std::size_t(6));
    QCOMPARE(reader.position, 10u);
    QVERIFY(std::equal(data.begin(), data.end(), buf));
    // The end of the input shows as a count of 0 with kLzmaOk, not as an error code.
    n = 16;
    QCOMPARE(reader.read(buf, &n), int(kLzmaOk));
    QCOMPARE(n, std::size_t(0));
}

void TestLzmaStream::vectorWriterAppends()
{
    // The byte already present shows that writing adds to the vector and does not replace it.
    Bytes out = {1};
    VectorWriter writer{&out};
    const std::uint8_t more[] = {2, 3};
    QCOMPARE(writer.write(more, 2), std::size_t(2));
    QCOMPARE(writer.write(more, 0), std::size_t(0));
    QCOMPARE(out, Bytes({1, 2, 3}));
}

void TestLzmaStream::heapAllocator()
{
    QVERIFY(lzmaAllocator.allocate(lzmaAllocator.context, 0) == nullptr);
    void* block = lzmaAllocator.allocate(lzmaAllocator.context, 100);
    QVERIFY(block != nullptr);
    lzmaAllocator.release(lzmaAllocator.context, block);
    lzmaAllocator.release(lzmaAllocator.context, nullptr);
}

void TestLzmaStream::encoderDictionaryFollowsText_data()
{
    // QFETCH must name exactly the type given here, which is why the test fetches qulonglong and
    // uint and converts only when comparing.
    QTest::addColumn<qulonglong>("textSize");
    QTest::addColumn<uint>("dictionary");
    // The expected size is the smallest power of two that holds the text, but at least 4096 and at
    // most 16777216: 4097 goes up to 8192, 60000 to 65536, and 1 GiB stops at the upper bound.
    QTest::newRow("empty") << 0ull << 4096u;
    QTest::newRow("100 B") << 100ull << 4096u;
    QTest::newRow("4096 B") << 4096ull << 4096u;
    QTest::newRow("4097 B") << 4097ull << 8192u;
    QTest::newRow("60 KB") << 60000ull << 65536u;
    QTest::newRow("8 MiB + 1") << 8388609ull << 16777216u;
    QTest::newRow("1 GiB") << 1073741824ull << 16777216u;
}

void TestLzmaStream::encoderDictionaryFollowsText()
{
    QFETCH(qulonglong, textSize);
    QFETCH(uint, dictionary);
    QCOMPARE(lzmaEncoderDictionarySize(textSize), std::uint32_t(dictionary));
}

void TestLzmaStream::propertiesNeedFiveBytesOfRoom()
{
    const Bytes text = testtexts::jsonText(100);
    // With one byte too few the call is refused before anything reaches the stream, so a caller
    // has no partial output to discard.
    const Encoded tooSmall = encode(text, lzmaAllocator, 4);
    QCOMPARE(tooSmall.result, int(kLzmaBadParameter));
    QVERIFY(tooSmall.stream.empty());

    const Encoded exact = encode(text, lzmaAllocator, 5);
    QCOMPARE(exact.result, int(kLzmaOk));
    QCOMPARE(exact.properties, kProperties);
}

// Every allocation the encoder makes can fail; each failure is reported as out of memory and
// leaves nothing allocated.
void TestLzmaStream::encoderWithoutMemory()
{
    const Bytes text = testtexts::jsonText(3000);
    const Encoded good = encode(text);
    QCOMPARE(good.result, int(kLzmaOk));

    // Refuses from one call later each round until encoding succeeds. That first success means no
    // request was refused, so failFrom then tells how many allocations were made: with five of
    // them, rounds 0 to 4 fail and round 5 succeeds.
    int failFrom = 0;
    for (;; ++failFrom) {
        TestAllocator allocator;
        allocator.failFrom = failFrom;
        const Encoded e = encode(text, allocator.api);
        // Checked before the result is looked at, so it covers the successful round as well as the
        // failed ones.
        QCOMPARE(allocator.live, std::size_t(0));
        if (e.result == kLzmaOk) {
            QCOMPARE(e.stream, good.stream);
            break;
        }
        QCOMPARE(e.result, int(kLzmaOutOfMemory));
    }
    // Also fails if the encoder bypassed the given allocator, since round 0 would then succeed.
    QVERIFY2(failFrom >= 4, qPrintable(QString::number(failFrom))); // state, output buffer, literals, window, tables
}

// No memory for the probability table, the input buffer or the first window: nothing is
// decoded, and the text is empty.
void TestLzmaStream::decoderWithoutMemoryAtStart()
{
    const Bytes text = testtexts::jsonText(500);
    const Encoded e = encode(text);
    for (int failFrom = 0; failFrom < 3; ++failFrom) {
        TestAllocator allocator;
        allocator.failFrom = failFrom;
        Bytes out;
        // The result is kLzmaOk although nothing was decoded, so only the empty text tells. A
        // refusal that comes later, when the window grows, is reported as kLzmaOutOfMemory.
        QCOMPARE(decode(e.stream, e.properties, &out, allocator.api), int(kLzmaOk));
        QVERIFY(out.empty());
        QCOMPARE(allocator.live, std::size_t(0));
    }
}

// The window grows with the text; a growth that fails ends decoding with out of memory.
void TestLzmaStream::decoderWithoutMemoryLater()
{
    const Bytes text = testtexts::repetitiveJson(300000);
    const Encoded e = encode(text);
    TestAllocator allocator;
    // Calls 0 to 2 serve the probability table, the input buffer and the first window, so call 3
    // is the first growth.
    allocator.failFrom = 3;
    Bytes out;
    QCOMPARE(decode(e.stream, e.properties, &out, allocator.api), int(kLzmaOutOfMemory));
    QCOMPARE(allocator.live, std::size_t(0));

    TestAllocator plenty;
    // The failed run may have left decoded text here, and the writer would append to it.
    out.clear();
    QCOMPARE(decode(e.stream, e.properties, &out, plenty.api), int(kLzmaOk));
    QCOMPARE(out, text);
    QCOMPARE(plenty.live, std::size_t(0));
}

void TestLzmaStream::unusableProperties_data()
{
    QTest::addColumn<Bytes>("properties");
    QTest::newRow("none") << Bytes();
    QTest::newRow("4 bytes") << Bytes({0x5D, 0, 0, 0});
    // The first byte packs three LZMA parameters as (pb * 5 + lp) * 9 + lc, at most 224, so 225 is
    // the lowest value with no meaning.
    QTest::newRow("byte 225") << Bytes({225, 0, 0, 0, 1});
}

void TestLzmaStream::unusableProperties()
{
    QFETCH(Bytes, properties);
    // The stream itself is good, so the empty result can come only from the properties.
    const Encoded e = encode(testtexts::jsonText(200));
    TestAllocator allocator;
    Bytes out;
    QCOMPARE(decode(e.stream, properties, &out, allocator.api), int(kLzmaOk));
    QVERIFY(out.empty());
    QCOMPARE(allocator.live, std::size_t(0));
}

void TestLzmaStream::outputLimit_data()
{
    QTest::addColumn<std::uint32_t>("textSize");
    QTest::addColumn<std::uint32_t>("maxOutput");
    QTest::addColumn<int>("result");
    // The limit is inclusive: 1000 bytes pass under a limit of 1000 and fail under 999. The same
    // edge is tried for texts long enough to need several steps.
    QTest::newRow("below, in the first step") << 1000u << 999u << int(kLzmaOutputLimit);
    QTest::newRow("at, in the first step") << 1000u << 1000u << int(kLzmaOk);
    QTest::newRow("below, later step") << 200000u << 199999u << int(kLzmaOutputLimit);
    QTest::newRow("at, later step") << 200000u << 200000u << int(kLzmaOk);
    QTest::newRow("at a step boundary") << 131072u << 131072u << int(kLzmaOk);
    QTest::newRow("one over a step boundary") << 131073u << 131072u << int(kLzmaOutputLimit);
    QTest::newRow("far below") << 200000u << 10u << int(kLzmaOutputLimit);
    QTest::newRow("zero") << 1u << 0u << int(kLzmaOutputLimit);
}

void TestLzmaStream::outputLimit()
{
    QFETCH(std::uint32_t, textSize);
    QFETCH(std::uint32_t, maxOutput);
    QFETCH(int, result);
    const Bytes text = testtexts::repetitiveJson(textSize);
    const Encoded e = encode(text);
    TestAllocator allocator;
    Bytes out;
    QCOMPARE(decode(e.stream, e.properties, &out, allocator.api, maxOutput), result);
    if (result == kLzmaOk)
        QCOMPARE(out, text);
    // Never much more than the limit is decoded or held.
    QVERIFY(out.size() <= std::size_t(maxOutput) + 65536);
    // Twice the limit leaves room for the old and the new window being held together while the
    // window grows; the constant covers the rest.
    QVERIFY(allocator.peak <= 2 * std::size_t(maxOutput) + 150000);
}

// A frame announcing a 16 MiB dictionary must not make the decoder take 16 MiB for a short text.
void TestLzmaStream::smallTextNeedsLittleMemory()
{
    const Bytes text = testtexts::jsonText(100);
    const Encoded e = encode(text);
    QCOMPARE(e.properties, kProperties);
    TestAllocator allocator;
    Bytes out;
    QCOMPARE(decode(e.stream, e.properties, &out, allocator.api), int(kLzmaOk));
    QCOMPARE(out, text);
    // 163840 bytes, about a hundredth of the announced 16 MiB.
    QVERIFY2(allocator.peak <= 160 * 1024, qPrintable(QString::number(allocator.peak)));
}

// With a dictionary smaller than the text, the window stops growing at the dictionary size and
// wraps around; matches up to that distance still decode.
void TestLzmaStream::windowWrapsAtAnnouncedDictionary()
{
    Bytes text;
    // Each round adds 4000 bytes, so 75 rounds make 300000. Random blocks leave the repeated 1000
    // bytes as the matches to find, and their distance of 3000 fits the 4096-byte dictionary. The
    // second repeat copies bytes 4000 to 4999, which run across the wrap at 4096.
    for (std::uint32_t seed = 0; text.size() < 300000; ++seed) {
        const Bytes block = testtexts::randomBytes(3000, seed);
        text.insert(text.end(), block.begin(), block.end());
        text.insert(text.end(), block.begin(), block.begin() + 1000); // a match 3000 back
    }
    // lzmaEncodeStream takes no dictionary size, so the reference encoder makes this stream.
    reference::EncoderOptions options;
    options.dictionarySize = 4096;
    Bytes stream;
    Bytes properties;
    QVERIFY(reference::encodeRaw(text.data(), text.size(), &stream, &properties, options));
    // The last four bytes are the dictionary size, lowest byte first: 0x1000 is 4096.
    QCOMPARE(properties, Bytes({0x5D, 0x00, 0x10, 0x00, 0x00}));
    TestAllocator allocator;
    Bytes out;
    QCOMPARE(decode(stream, properties, &out, allocator.api), int(kLzmaOk));
    QCOMPARE(out, text);
    // Well below the 300000 bytes of text, so a window that kept growing with the text would fail
    // here.
    QVERIFY2(allocator.peak < 100 * 1024, qPrintable(QString::number(allocator.peak)));
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestLzmaStream)
#include "tst_lzma_stream.moc"
