/*
 * Checks compressFrame and decompressFrame against the SDK encoder, against hand-built frames and
 * against Python's lzma module. Most cases follow one path: a generated text becomes a frame,
 * streamOf cuts out the raw LZMA stream, the test alters or replaces it, wrapFrame puts a length
 * field and trailer around it again, and the decoder's answer is compared. Three answers must be
 * kept apart: the text plus one zero byte for a decoded frame, a single zero byte for a refused
 * one, and no bytes at all for corrupt data or a text over the size cap. The tests share constants
 * and helpers but no mutable state, so they do not depend on running order.
 */
#include "codec/FrameCodec.h"
#include "codec/FrameFormat.h"
#include "tests/codec/ReferenceEncoder.h"
#include "tests/codec/TestTexts.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using testtexts::Bytes;
// QTest columns and QFETCH carry values as QVariant, so the vector type must be registered here,
// at global scope and ahead of its first use.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Matches the default of wrapFrame and referenceFrame. Tests that patch the length field write to
// indexes 4 and 5 directly, so changing this value means changing those indexes too.
constexpr std::uint32_t kReserved = 4;

Bytes compress(const Bytes& text, std::uint32_t reserved = kReserved)
{
    return compressFrame(text.data(), static_cast<std::uint32_t>(text.size()), reserved);
}

// Decodes from a buffer of exactly the datagram's size, so that any read past its end is a
// read past an allocation (caught by the sanitizer build).
Bytes decompress(const Bytes& datagram, std::uint32_t reserved = kReserved)
{
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[datagram.size() + 1]);
    std::copy(datagram.begin(), datagram.end(), exact.get());
    return decompressFrame(exact.get(), static_cast<std::uint32_t>(datagram.size()), reserved);
}

// The expected result for a decoded frame: decompressFrame puts one zero byte after the text, and
// that byte counts in the size of the returned vector.
Bytes withZero(Bytes text)
{
    text.push_back(0);
    return text;
}

// Takes ints so that character literals and sums such as 5 + kFrameLengthBias can be listed
// without casts; a value above 255 would keep just its low 8 bits.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// The 5 properties bytes 5D 00 00 00 01. 0x5D is 93 = (2 * 5 + 0) * 9 + 3, which packs pb 2, lp 0
// and lc 3; the other four are the dictionary size, low byte first: 0x01000000, or 16 MiB.
const Bytes kTrailer(std::begin(kFrameProperties), std::end(kFrameProperties));

Bytes rawStream(const Bytes& text, reference::EncoderOptions options = {})
{
    Bytes stream;
    // QVERIFY returns without a value and so cannot be used in a function that returns Bytes;
    // qFatal ends the whole run instead of passing an incomplete stream on to a test.
    if (!reference::encodeRaw(text.data(), text.size(), &stream, nullptr, options))
        qFatal("reference encoder failed");
    return stream;
}

Bytes streamOf(const Bytes& frame, std::uint32_t reserved = kReserved)
{
    // Derives the length from the frame's size, not from its length field, so the trailer must be
    // exactly 5 bytes. For the empty text's 16-byte frame this gives 16 - 4 - 2 - 5 = 5. A frame
    // shorter than its fixed parts would make the unsigned subtraction wrap around.
    const std::size_t streamLength = frame.size() - reserved - kFrameLengthFieldSize - kLzmaPropertiesSize;
    const auto begin = frame.begin() + reserved + kFrameLengthFieldSize;
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(streamLength));
}

// True when decoded is text followed by nothing but zero bytes.
bool isTextThenZeros(const Bytes& decoded, const Bytes& text)
{
    // The size check must come first: std::equal and the iterator offset both assume that decoded
    // holds at least text.size() bytes.
    return decoded.size() >= text.size() && std::equal(text.begin(), text.end(), decoded.begin())
        && std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(text.size()), decoded.end(),
                       [](std::uint8_t c) { return c == 0; });
}

QString describe(const Bytes& b)
{
    // Shows at most the first 48 bytes in hex, so a failure on a long result stays readable; the
    // full size is printed in front.
    const QByteArray a(reinterpret_cast<const char*>(b.data()), static_cast<int>(std::min<std::size_t>(b.size(), 48)));
    return QStringLiteral("%1 bytes: %2%3").arg(b.size()).arg(QString::fromLatin1(a.toHex(' '))).arg(b.size() > 48 ? "..." : "");
}

// Runs python3 with a script, feeding it input on stdin; returns its stdout.
QByteArray runPython(const char* script, const QByteArray& input)
{
    // Failures come back as an empty array, so callers must check the output before using it: one
    // looks for the newline after the status word, the other for at least 5 stream bytes.
    QProcess python;
    python.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), QString::fromLatin1(script)});
    if (!python.waitForStarted(10000))
        return {};
    python.write(input);
    // Both scripts read stdin to its end before they write anything; without closing the channel
    // they would wait for more input until the timeout below.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("python3 failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return python.readAllStandardOutput();
}

QByteArray toQByteArray(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

Bytes fromQByteArray(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

// FORMAT_RAW has no header to read settings from, so the filter repeats what the frame's trailer
// says. The output starts with a status line, "eof" if the decoder met an end marker and "open" if
// not, followed by the decoded bytes.
const char kPythonDecode[] = R"(
import lzma, sys
d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA1, 'lc': 3, 'lp': 0, 'pb': 2, 'dict_size': 1 << 24}])
out = d.decompress(sys.stdin.buffer.read())
sys.stdout.buffer.write((b'eof' if d.eof else b'open') + b'\n' + out)
)";

const char kPythonEncode[] = R"(
import lzma, sys
c = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_LZMA1, 'lc': 3, 'lp': 0, 'pb': 2, 'dict_size': 1 << 24}])
sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())
)";

} // namespace

// QTest runs the slots; one whose name has a _data partner runs once per row that partner adds,
// and QFETCH looks columns up by name and type, so both must agree with addColumn. A new test must
// be declared here under private slots to be run.
class TestFrameCodec : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void emptyTextFrame();
    void sameBytesAsFullDictionaryEncoder_data();
    void sameBytesAsFullDictionaryEncoder();
    void refusedFrameGivesEmptyText_data();
    void refusedFrameGivesEmptyText();
    void trailerLength_data();
    void trailerLength();
    void corruptStreamGivesNoBytes_data();
    void corruptStreamGivesNoBytes();
    void announcedDictionary_data();
    void announcedDictionary();
    void streamCutShortKeepsDecodedPart();
    void endMarker_data();
    void endMarker();
    void decodedSizeCap();
    void zerosAfterTheText();
    void ourStreamDecodesInPython();
    void pythonStreamDecodesHere();
};

void TestFrameCodec::roundTrip_data()
{
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<std::uint32_t>("reserved");
    QTest::newRow("empty") << Bytes() << kReserved;
    QTest::newRow("one byte") << testtexts::fromString("x") << kReserved;
    QTest::newRow("connection test") << testtexts::fromString(R"({"cmd":"connect","cmd_id":12345678,"account":"600066051"})") << kReserved;
    QTest::newRow("utf-8") << testtexts::fromString(u8"{\"cmd\":\"exec\",\"data\":\"中文目录 /data/中文\"}") << kReserved;
    // Shows that a zero byte within the text does not end decoding; the result is bounded by the
    // stream, not by the first zero.
    QTest::newRow("zero byte inside") << bytes({'a', 'b', 0, 'c', 'd'}) << kReserved;
    QTest::newRow("100 B json") << testtexts::jsonText(100) << kReserved;
    QTest::newRow("5 KB json") << testtexts::jsonText(5000) << kReserved;
    QTest::newRow("60 KB json") << testtexts::jsonText(60000) << kReserved;
    QTest::newRow("1000 random bytes") << testtexts::randomBytes(1000) << kReserved;
    // This row and the next sit on either side of 65,536 bytes of output, the size of one decoding
    // step.
    QTest::newRow("exactly 64 KiB") << Bytes(65536, 'q') << kReserved;
    QTest::newRow("64 KiB + 1") << testtexts::jsonText(65537, 5) << kReserved;
    QTest::newRow("300 KB command output") << testtexts::repetitiveJson(300000, 9) << kReserved;
    QTest::newRow("1 MB run") << Bytes(1000000, 'r') << kReserved;
    // The run of z covers offsets 65,416 up to 65,666, so it crosses the step boundary at 65,536
    // with 130 bytes still to come.
    QTest::newRow("last match across 64 KiB") << testtexts::lastMatchAcrossStep() << kReserved;
    QTest::newRow("no reserved bytes") << testtexts::jsonText(300) << 0u;
    QTest::newRow("9 reserved bytes") << testtexts::jsonText(300) << 9u;
}

void TestFrameCodec::roundTrip()
{
    QFETCH(Bytes, text);
    QFETCH(std::uint32_t, reserved);
    const Bytes frame = compress(text, reserved);
    // Smallest possible frame: the reserved bytes, 2 for the length field, 5 for the shortest
    // stream and 5 for the properties.
    QVERIFY(frame.size() >= reserved + 2 + 5 + 5);

    QCOMPARE(Bytes(frame.begin(), frame.begin() + reserved), Bytes(reserved, 0));
    const std::size_t streamLength = frame.size() - reserved - 7;
    QVERIFY(streamLength <= kMaxFrameStreamLength);
    // The field is stored low byte first and includes the bias. The comparison uses no modulo, so
    // a row whose stream is long enough to wrap the field cannot be added here.
    QCOMPARE(frame[reserved] | (frame[reserved + 1] << 8), int(streamLength + kFrameLengthBias));
    QCOMPARE(frame[reserved + 2], std::uint8_t(0)); // first stream byte
    QCOMPARE(Bytes(frame.end() - 5, frame.end()), bytes({0x5D, 0x00, 0x00, 0x00, 0x01}));

    // An exact comparison, which suits texts that gain no extra zeros when decoded; a new row of
    // mostly zero bytes could fail here for the reason given at zerosAfterTheText.
    QCOMPARE(decompress(frame, reserved), withZero(text));
}

void TestFrameCodec::emptyTextFrame()
{
    const Bytes frame = compress({});
    QCOMPARE(frame, bytes({0, 0, 0, 0, 5 + kFrameLengthBias, 0, 0, 0, 0, 0, 0, 0x5D, 0, 0, 0, 1}));
    // An empty text gives the same single zero byte as a refused frame, so the result alone does
    // not tell a caller which of the two it received.
    QCOMPARE(decompress(frame), bytes({0}));
    // data() of an empty vector may or may not be null, so the null pointer with length 0 is
    // tested explicitly.
    QCOMPARE(compressFrame(nullptr, 0, kReserved), frame);
}

void TestFrameCodec::sameBytesAsFullDictionaryEncoder_data()
{
    QTest::addColumn<Bytes>("text");
    QTest::newRow("empty") << Bytes();
    QTest::newRow("1 byte") << testtexts::fromString("{");
    QTest::newRow("100 B json") << testtexts::jsonText(100);
    QTest::newRow("1 KB json") << testtexts::jsonText(1000);
    QTest::newRow("5 KB json") << testtexts::jsonText(5000);
    // One byte more than 4096, the smallest dictionary the decoder works with, to catch a size
    // rule that is off by one at that point.
    QTest::newRow("4097 B json") << testtexts::jsonText(4097);
    QTest::newRow("60 KB json") << testtexts::jsonText(60000);
    QTest::newRow("64 KiB json") << testtexts::jsonText(65536);
    QTest::newRow("400 KB command output") << testtexts::repetitiveJson(400000, 11);
    QTest::newRow("600 KB one byte") << Bytes(600000, 'a');
    QTest::newRow("4 KB random") << testtexts::randomBytes(4096);
    // Random data does not shrink, so this stream is far too long for the 16-bit length field.
    // Both sides wrap the field in the same way, and the test compares bytes without decoding
    // them.
    QTest::newRow("300 KB random") << testtexts::randomBytes(300000, 13);
}

// The console's encoder works with a dictionary sized to the text; the boxes only ever see the
// frame, which must stay exactly what a fresh 16 MiB-dictionary encoder writes.
void TestFrameCodec::sameBytesAsFullDictionaryEncoder()
{
    QFETCH(Bytes, text);
    const Bytes expected = reference::referenceFrame(text.data(), text.size(), kReserved);
    // referenceFrame returns an empty vector when the SDK fails; without this check an empty
    // result from compressFrame would count as a match.
    QVERIFY(!expected.empty());
    const Bytes frame = compress(text);
    // Comparing sizes first makes a length mismatch report both numbers, where the content check
    // below can give just a fixed message.
    QCOMPARE(frame.size(), expected.size());
    QVERIFY2(frame == expected, "frame differs from the full-dictionary encoder's");
}

void TestFrameCodec::refusedFrameGivesEmptyText_data()
{
    QTest::addColumn<Bytes>("datagram");
    QTest::addColumn<std::uint32_t>("reserved");
    const Bytes text = testtexts::jsonText(200);
    const Bytes good = compress(text);
    const Bytes stream = streamOf(good);

    QTest::newRow("no bytes") << Bytes() << kReserved;
    QTest::newRow("reserved bytes only") << Bytes(4, 0) << kReserved;
    QTest::newRow("one byte of the length") << Bytes(5, 0) << kReserved;
    // A field equal to the bias claims a stream of 0 bytes, and no trailer follows it.
    QTest::newRow("length field only") << bytes({0, 0, 0, 0, kFrameLengthBias, 0}) << kReserved;
    QTest::newRow("no reserved, one byte") << bytes({0x20}) << 0u;
    {
        Bytes d = good;
        // One less than the bias, so the stream length works out as -1.
        d[4] = kFrameLengthBias - 1;
        d[5] = 0;
        QTest::newRow("length field below the bias") << d << kReserved;
    }
    {
        Bytes d = good;
        // Six bytes are the 5-byte trailer and the last byte of the stream, so the claimed length
        // is one more than what follows the field.
        d.resize(d.size() - 6); // the stream no longer fits: claimed length beyond the datagram
        QTest::newRow("stream longer than the datagram") << d << kReserved;
    }
    {
        Bytes d = reference::wrapFrame(stream, kTrailer);
        // The field includes the bias, so the claim exceeds the real stream by 40 -
        // kFrameLengthBias bytes.
        const std::size_t field = stream.size() + 40;
        d[4] = static_cast<std::uint8_t>(field);
        d[5] = static_cast<std::uint8_t>(field >> 8);
        QTest::newRow("claimed length far beyond the datagram") << d << kReserved;
    }
    // The largest valid properties byte is 224 = (4 * 5 + 4) * 9 + 8, from pb 4, lp 4 and lc 8, so
    // 225 is the first invalid value.
    QTest::newRow("properties byte 225") << reference::wrapFrame(stream, bytes({225, 0, 0, 0, 1})) << kReserved;
    QTest::newRow("properties byte 255") << reference::wrapFrame(stream, bytes({255, 0, 0, 0, 1})) << kReserved;
    // The LZMA range decoder needs 5 bytes to start, so these prefixes of a real stream are
    // refused before decoding begins.
    for (int n = 1; n <= 4; ++n) {
        const Bytes shortStream(stream.begin(), stream.begin() + n);
        QTest::addRow("stream of %d bytes", n) << reference::wrapFrame(shortStream, kTrailer) << kReserved;
    }
    // Length is judged before content: 4 bytes starting with 0x01 are refused with a zero byte,
    // while 5 bytes with the same start are corrupt data and give nothing (see
    // corruptStreamGivesNoBytes).
    QTest::newRow("4-byte stream starting 0x01") << reference::wrapFrame(bytes({1, 2, 3, 4}), kTrailer) << kReserved;
    QTest::newRow("empty stream") << reference::wrapFrame({}, kTrailer) << kReserved;

    // A stream longer than 65535 - bias bytes wraps the length field; the receiver computes a
    // negative length and decodes nothing.
    const Bytes incompressible = testtexts::randomBytes(kMaxFrameStreamLength, 21);
    const Bytes wrapped = compress(incompressible);
    // Guards the premise of the row: if the stream were short enough for its biased length to fit
    // in 16 bits, the frame would be valid and would decode.
    QVERIFY(wrapped.size() - kReserved - 7 + kFrameLengthBias > 0xFFFF);
    QTest::newRow("length field wrapped") << wrapped << kReserved;
}

void TestFrameCodec::refusedFrameGivesEmptyText()
{
    QFETCH(Bytes, datagram);
    QFETCH(std::uint32_t, reserved);
    QCOMPARE(decompress(datagram, reserved), bytes({0}));
}

void TestFrameCodec::trailerLength_data()
{
    // The number of bytes added to the 5-byte trailer, with -1 meaning one removed. Trailers of 5
    // to 7 bytes decode; 4 bytes, or 8 and more, are refused.
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("4 bytes") << -1 << false;
    QTest::newRow("5 bytes") << 0 << true;
    QTest::newRow("6 bytes") << 1 << true;
    QTest::newRow("7 bytes") << 2 << true;
    QTest::newRow("8 bytes") << 3 << false;
    QTest::newRow("20 bytes") << 15 << false;
}

void TestFrameCodec::trailerLength()
{
    QFETCH(int, extra);
    QFETCH(bool, decoded);
    const Bytes text = testtexts::jsonText(500);
    Bytes frame = compress(text);
    // The negative case needs its own branch, because -1 cast to size_t would ask insert for an
    // enormous count. Added bytes go after the properties, which therefore stay intact.
    if (extra < 0)
        frame.pop_back();
    else
        frame.insert(frame.end(), static_cast<std::size_t>(extra), 0xEE);
    QCOMPARE(decompress(frame), decoded ? withZero(text) : bytes({0}));
}

// These frames have a consistent length field, at least 5 stream bytes and valid properties, so
// they get past the frame checks and fail in the LZMA data itself. That is why the result lacks
// even the closing zero byte.
void TestFrameCodec::corruptStreamGivesNoBytes_data()
{
    QTest::addColumn<Bytes>("datagram");
    QTest::newRow("5-byte stream starting 0x01") << reference::wrapFrame(bytes({1, 0, 0, 0, 0}), kTrailer);
    {
        Bytes stream = streamOf(compress(testtexts::jsonText(300)));
        // An LZMA stream has to begin with a 0 byte; the rest of this one is left as the encoder
        // wrote it.
        stream[0] = 1;
        QTest::newRow("real stream starting 0x01") << reference::wrapFrame(stream, kTrailer);
    }
    {
        // Decodes as a match (or a repeat) at the first byte, where nothing lies behind it.
        Bytes stream(64, 0xFF);
        // The first byte stays 0 so that this row does not merely repeat the wrong start byte of
        // the rows above.
        stream[0] = 0;
        QTest::newRow("match before the first byte") << reference::wrapFrame(stream, kTrailer);
    }
}

void TestFrameCodec::corruptStreamGivesNoBytes()
{
    QFETCH(Bytes, datagram);
    const Bytes result = decompress(datagram);
    QVERIFY2(result.empty(), qPrintable(describe(result)));
}

void TestFrameCodec::announcedDictionary_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<Bytes>("trailer");
    QTest::addColumn<bool>("decoded");
    // Below 4096 the dictionary is raised to 4096: a match 4000 bytes back still decodes.
    QTest::newRow("256 announced, match 4000 back") << 4000 << bytes({0x5D, 0x00, 0x01, 0x00, 0x00}) << true;
    QTest::newRow("0 announced, match 4000 back") << 4000 << bytes({0x5D, 0, 0, 0, 0}) << true;
    // ... and to no more than 4096.
    QTest::newRow("256 announced, match 6000 back") << 6000 << bytes({0x5D, 0x00, 0x01, 0x00, 0x00}) << false;
    QTest::newRow("4096 announced, match 6000 back") << 6000 << bytes({0x5D, 0x00, 0x10, 0x00, 0x00}) << false;
    QTest::newRow("8192 announced, match 6000 back") << 6000 << bytes({0x5D, 0x00, 0x20, 0x00, 0x00}) << true;
}

// A match further back than the announced dictionary is a data error, even though the decoder
// keeps more of the text than that.
void TestFrameCodec::announcedDictionary()
{
    QFETCH(int, distance);
    QFETCH(Bytes, trailer);
    QFETCH(bool, decoded);
    // Random bytes hold no useful repeats of their own, so the copied 200 bytes are the one place
    // where the stream must reach `distance` back.
    Bytes text = testtexts::randomBytes(static_cast<std::size_t>(distance), 31);
    text.insert(text.end(), text.begin(), text.begin() + 200); // one long match `distance` back
    // Encoded with the default 16 MiB dictionary, so the encoder can use the far match even where
    // the trailer announces less; the trailer alone decides whether it is accepted.
    const Bytes stream = rawStream(text);
    // For distance 4000 the text is 4200 bytes and the stream must be under 4100. Had the copy
    // been stored as literals, the dictionary limit would not be tested at all.
    QVERIFY(stream.size() < text.size() - 100); // the repeat really became a match
    const Bytes result = decompress(reference::wrapFrame(stream, trailer));
    if (decoded)
        QCOMPARE(result, withZero(text));
    else
        QVERIFY2(result.empty(), qPrintable(describe(result)));
}

void TestFrameCodec::streamCutShortKeepsDecodedPart()
{
    const Bytes text = testtexts::jsonText(20000, 17);
    const Bytes stream = streamOf(compress(text));
    // The cuts range from a single missing byte to a stream of just 40. wrapFrame writes a length
    // field that fits the cut stream, so the frame itself is consistent and the text simply stops
    // early.
    for (const std::size_t keep : {stream.size() - 1, stream.size() / 2, std::size_t(40)}) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
        const Bytes result = decompress(reference::wrapFrame(cut, kTrailer));
        QVERIFY2(!result.empty() && result.back() == 0, qPrintable(describe(result)));
        const Bytes decoded(result.begin(), result.end() - 1);
        // The comparison is strict: losing even the last stream byte must cost some text, yet 40
        // bytes must still yield some.
        QVERIFY2(!decoded.empty() && decoded.size() < text.size(), qPrintable(QString::number(decoded.size())));
        QVERIFY(std::equal(decoded.begin(), decoded.end(), text.begin()));
    }
}

void TestFrameCodec::endMarker_data()
{
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<Bytes>("after");
    QTest::newRow("nothing after the marker") << testtexts::jsonText(3000) << Bytes();
    QTest::newRow("garbage after the marker") << testtexts::jsonText(3000) << testtexts::randomBytes(500, 3);
    QTest::newRow("one byte after the marker") << testtexts::jsonText(3000) << bytes({0x42});
    // Here the marker is the very first symbol, so the decoder has to stop before it has produced
    // any output.
    QTest::newRow("empty text, garbage after the marker") << Bytes() << testtexts::randomBytes(64, 4);
    QTest::newRow("long text, garbage after the marker") << Bytes(200000, 'm') << testtexts::randomBytes(70, 5);
}

// Bytes after an end marker (but inside the stated stream length) are ignored: the text before
// the marker is the result, and decoding ends.
void TestFrameCodec::endMarker()
{
    QFETCH(Bytes, text);
    QFETCH(Bytes, after);
    reference::EncoderOptions withMarker;
    withMarker.endMarker = true;
    Bytes stream = rawStream(text, withMarker);
    // Appended before wrapping, so the length field counts these bytes and the decoder is handed
    // them as part of the stream.
    stream.insert(stream.end(), after.begin(), after.end());
    QCOMPARE(decompress(reference::wrapFrame(stream, kTrailer)), withZero(text));
}

// A few kilobytes can describe a text of any length; decoded texts are capped at 16 MiB.
void TestFrameCodec::decodedSizeCap()
{
    reference::EncoderOptions small;
    // A 64 KiB dictionary is enough for a run of one byte and keeps the encoder small. The trailer
    // may still announce 16 MiB, since matches that reach less far back are valid under a larger
    // dictionary.
    small.dictionarySize = 1u << 16;
    Bytes text(kMaxDecodedTextSize, 'b');
    const Bytes atCap = reference::wrapFrame(rawStream(text, small), kTrailer);
    text.push_back('b');
    const Bytes overCap = reference::wrapFrame(rawStream(text, small), kTrailer);
    // The frame is tiny and its length field does not wrap, so the refusal below can come from the
    // decoded size alone.
    QVERIFY(overCap.size() < 8192);

    const Bytes result = decompress(atCap);
    // The cap counts text bytes; the closing zero byte comes on top of it.
    QCOMPARE(result.size(), std::size_t(kMaxDecodedTextSize) + 1);
    QVERIFY(std::all_of(result.begin(), result.end() - 1, [](std::uint8_t c) { return c == 'b'; }));
    QCOMPARE(result.back(), std::uint8_t(0));

    // A text one byte over the cap is dropped entirely, not cut down to the cap.
    QVERIFY(decompress(overCap).empty());
}

// The stream carries neither the text's size nor an end marker. After the last symbol the range
// decoder's code value is 0, and where the model strongly expects zero bits it can decode a few
// more 0x00 literals without needing another byte. Such zeros are indistinguishable from real
// ones; a reader that stops at the first zero byte (as the session does with its JSON texts)
// never sees them. Texts without zero bytes come back exactly (roundTrip).
void TestFrameCodec::zerosAfterTheText()
{
    // The seed is chosen for its effect: this text does gain zeros when decoded. A change to
    // sparseBinary or its generator may call for another seed.
    const Bytes text = testtexts::sparseBinary(251);
    const Bytes result = decompress(compress(text));
    // One extra byte is the usual closing zero, so more than size + 1 is needed to show that the
    // decoder added zeros of its own.
    QVERIFY2(result.size() > text.size() + 1, "expected extra zero bytes for this text");
    QVERIFY(isTextThenZeros(result, text));
}

void TestFrameCodec::ourStreamDecodesInPython()
{
#ifdef Q_OS_WIN
    QSKIP("the other implementation is the Linux host's python3; the Linux build runs this case");
#endif
    // A missing python3 fails the test instead of skipping it, so a Linux run cannot pass without
    // the cross-check.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QFAIL("python3 is not installed (scripts/install-deps.sh installs it)");
    for (const Bytes& text : {testtexts::jsonText(100), testtexts::jsonText(150000, 23)}) {
        const Bytes stream = streamOf(compress(text));
        const QByteArray out = runPython(kPythonDecode, toQByteArray(stream));
        // The first newline ends the status line; later ones may belong to the text. If the script
        // failed, the output is empty and indexOf gives -1, which the next check catches.
        const int newline = out.indexOf('\n');
        QVERIFY2(newline > 0, out.left(200).constData());
        QCOMPARE(out.left(newline), QByteArray("open")); // no end marker
        // liblzma may add zero bytes after the text (see zerosAfterTheText).
        QVERIFY(isTextThenZeros(fromQByteArray(out.mid(newline + 1)), text));
    }
}

void TestFrameCodec::pythonStreamDecodesHere()
{
#ifdef Q_OS_WIN
    QSKIP("the other implementation is the Linux host's python3; the Linux build runs this case");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QFAIL("python3 is not installed (scripts/install-deps.sh installs it)");
    for (const Bytes& text : {Bytes(), testtexts::jsonText(100), testtexts::jsonText(150000, 29)}) {
        const Bytes stream = fromQByteArray(runPython(kPythonEncode, toQByteArray(text)));
        // Also catches a failed script, whose output is empty; even an empty text needs a stream
        // of at least 5 bytes.
        QVERIFY(stream.size() >= 5);
        QCOMPARE(stream[0], std::uint8_t(0));
        // Compared exactly, with no allowance for added zeros, unlike the opposite direction in
        // ourStreamDecodesInPython.
        QCOMPARE(decompress(reference::wrapFrame(stream, kTrailer)), withZero(text));
    }
}

// Creates a QCoreApplication without a GUI, which is enough for QProcess and lets the tests run
// without a display. The moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_frame_codec.moc"
