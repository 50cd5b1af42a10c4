// decompressFrame against liblzma's raw LZMA1 decoder (xz-utils, LZMA_FILTER_LZMA1 with the
// frame's own properties) on the same streams: frames that compressFrame built from JSON texts of
// 100 B to 60 KB and from 1 MiB and 2 MiB of repetitive command output.
//
// liblzma is measured twice: with a fresh decoder per frame (what decompressFrame does: set up,
// decode, free) and with one decoder reset for every frame (its allocations kept). Both decoders
// must give the same text; the benchmark aborts otherwise.
//
// Run: build/<dir>/bench/bench_lzma_decoders  (add --benchmark_min_time=2 for steadier figures)

#include "codec/FrameCodec.h"
#include "codec/FrameFormat.h"
#include "tests/codec/TestTexts.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using testtexts::Bytes;

namespace {

constexpr std::uint32_t kReserved = 4;
const std::int64_t kSizes[] = {100, 1024, 16384, 61440, 1 << 20, 2 << 20};

Bytes textOf(std::int64_t size)
{
    // Up to 60 KB: JSON messages; beyond: command output that repeats, as a long listing does.
    return size <= 61440 ? testtexts::jsonText(std::size_t(size), 42) : testtexts::repetitiveJson(std::size_t(size), 42);
}

struct Sample {
    Bytes text;
    Bytes frame;
};

const Sample& sampleOf(std::int64_t size)
{
    static std::map<std::int64_t, Sample> samples;
    Sample& s = samples[size];
    if (s.frame.empty()) {
        s.text = textOf(size);
        s.frame = compressFrame(s.text.data(), std::uint32_t(s.text.size()), kReserved);
        if (s.frame.size() - kReserved - kFrameLengthFieldSize - kLzmaPropertiesSize > kMaxFrameStreamLength) {
            std::fprintf(stderr, "the stream of %lld bytes of text does not fit a frame\n", static_cast<long long>(size));
            std::abort();
        }
    }
    return s;
}

// One liblzma raw decoder; decode() runs it over one frame's stream into `out`.
class LiblzmaDecoder
{
public:
    ~LiblzmaDecoder() { lzma_end(&lzmaStream); }

    bool decode(const Bytes& frame, Bytes& out, bool fresh)
    {
        const std::size_t streamLength = frame.size() - kReserved - kFrameLengthFieldSize - kLzmaPropertiesSize;
        const std::uint8_t* stream = frame.data() + kReserved + kFrameLengthFieldSize;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, stream + streamLength, kLzmaPropertiesSize) != LZMA_OK)
            return false;
        if (fresh) {
            lzma_end(&lzmaStream);
            lzmaStream = LZMA_STREAM_INIT;
        }
        const lzma_ret init = lzma_raw_decoder(&lzmaStream, filters);
        std::free(filters[0].options);
        if (init != LZMA_OK)
            return false;
        out.resize(std::max<std::size_t>(out.capacity(), 65536));
        lzmaStream.next_in = stream;
        lzmaStream.avail_in = streamLength;
        std::size_t produced = 0;
        for (;;) {
            lzmaStream.next_out = out.data() + produced;
            lzmaStream.avail_out = out.size() - produced;
            const lzma_ret ret = lzma_code(&lzmaStream, LZMA_RUN);
            produced = out.size() - lzmaStream.avail_out;
            if (ret == LZMA_STREAM_END)
                break;
            if (ret != LZMA_OK)
                return false;
            if (lzmaStream.avail_out != 0)
                break; // all input used and no more output: the stream has no end marker
            out.resize(out.size() * 2);
        }
        out.resize(produced);
        return true;
    }

private:
    lzma_stream lzmaStream = LZMA_STREAM_INIT;
};

// Both decoders give the text, possibly followed by the zero bytes a size-less stream can decode
// to (docs/protocol.md); decompressFrame adds its own terminating zero.
void checkSame(const Sample& s)
{
    const Bytes ours = decompressFrame(s.frame.data(), std::uint32_t(s.frame.size()), kReserved);
    Bytes theirs;
    LiblzmaDecoder decoder;
    const auto startsWithText = [&](const Bytes& b) {
        return b.size() >= s.text.size() && std::memcmp(b.data(), s.text.data(), s.text.size()) == 0;
    };
    if (!decoder.decode(s.frame, theirs, true) || !startsWithText(ours) || !startsWithText(theirs)) {
        std::fprintf(stderr, "decoders disagree on the frame of %zu bytes of text\n", s.text.size());
        std::abort();
    }
}

void BM_DecompressFrame(benchmark::State& state)
{
    const Sample& s = sampleOf(state.range(0));
    checkSame(s);
    for (auto _ : state) {
        Bytes text = decompressFrame(s.frame.data(), std::uint32_t(s.frame.size()), kReserved);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["frame_bytes"] = double(s.frame.size());
}

void BM_LiblzmaFresh(benchmark::State& state)
{
    const Sample& s = sampleOf(state.range(0));
    for (auto _ : state) {
        LiblzmaDecoder decoder;
        Bytes text;
        if (!decoder.decode(s.frame, text, true))
            state.SkipWithError("liblzma failed");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LiblzmaReused(benchmark::State& state)
{
    const Sample& s = sampleOf(state.range(0));
    LiblzmaDecoder decoder;
    Bytes text;
    for (auto _ : state) {
        if (!decoder.decode(s.frame, text, false))
            state.SkipWithError("liblzma failed");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (std::int64_t s : kSizes)
        b->Arg(s);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DecompressFrame)->Apply(sizes);
BENCHMARK(BM_LiblzmaFresh)->Apply(sizes);
BENCHMARK(BM_LiblzmaReused)->Apply(sizes);

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, std::map<std::int64_t, double>> cpuMicroseconds;
    std::map<std::int64_t, double> frameBytes;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::int64_t size = std::stoll(run.run_name.args);
            cpuMicroseconds[run.run_name.function_name][size] = run.GetAdjustedCPUTime();
            const auto it = run.counters.find("frame_bytes");
            if (it != run.counters.end())
                frameBytes[size] = double(it->second);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPer frame, CPU microseconds (MB/s of text in brackets)\n");
    std::printf("%9s %9s | %21s | %21s | %21s\n", "text", "frame", "decompressFrame", "liblzma fresh", "liblzma reused");
    for (std::int64_t size : kSizes) {
        std::printf("%8lldB %8.0fB", static_cast<long long>(size), reporter.frameBytes[size]);
        for (const char* name : {"BM_DecompressFrame", "BM_LiblzmaFresh", "BM_LiblzmaReused"}) {
            const double us = reporter.cpuMicroseconds[name][size];
            std::printf(" | %10.1f (%7.1f)", us, us > 0 ? double(size) / us : 0.0);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
