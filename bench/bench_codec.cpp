// Frame codec benchmark: compressFrame against the straightforward encoder it must match byte for
// byte (a fresh level-5 encoder with the full 16 MiB dictionary for every frame), and
// decompressFrame, on JSON-like texts of 100 B, 1 KB, 16 KB and 60 KB, all in one process.
//
// Memory per call is measured two ways and printed as counters and in the closing table:
// - alloc_peak: the peak of live bytes the LZMA coder holds during one call, counted by an
//   instrumented allocator handed to the same code path (lzmaEncodeStream / lzmaDecodeStream with
//   a counting LzmaAllocator for the codec, a counting ISzAlloc for the reference encoder);
// - touched (Linux only): fresh memory pages the call faults in, from the process's minor page
//   fault count over many calls (getrusage), times the page size. Memory that the heap keeps and
//   hands out again is not counted, which is why it can be below alloc_peak.
//
// Run: build/<dir>/bench/bench_codec  (add --benchmark_min_time=2 for steadier figures)

#include "codec/FrameCodec.h"
#include "codec/LzmaStream.h"
#include "tests/codec/ReferenceEncoder.h"
#include "tests/codec/TestTexts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

using testtexts::Bytes;

namespace {

constexpr std::uint32_t kReserved = 4;
const std::int64_t kSizes[] = {100, 1024, 16384, 61440};

const Bytes& textOf(std::int64_t size)
{
    static std::map<std::int64_t, Bytes> texts;
    Bytes& t = texts[size];
    if (t.empty())
        t = testtexts::jsonText(static_cast<std::size_t>(size), 42);
    return t;
}

const Bytes& frameOf(std::int64_t size)
{
    static std::map<std::int64_t, Bytes> frames;
    Bytes& f = frames[size];
    if (f.empty()) {
        const Bytes& t = textOf(size);
        f = compressFrame(t.data(), static_cast<std::uint32_t>(t.size()), kReserved);
        if (f != reference::referenceFrame(t.data(), t.size(), kReserved)) {
            std::fprintf(stderr, "frame of %lld bytes differs from the reference\n", static_cast<long long>(size));
            std::abort();
        }
    }
    return f;
}

// Counting allocator for the codec's own interfaces.
struct PeakLzmaAllocator {
    LzmaAllocator api{&PeakLzmaAllocator::allocate, &PeakLzmaAllocator::release, this};
    std::size_t live = 0;
    std::size_t peak = 0;
    std::unordered_map<void*, std::size_t> blocks;

    static void* allocate(void* context, std::size_t size)
    {
        if (size == 0)
            return nullptr;
        auto* self = static_cast<PeakLzmaAllocator*>(context);
        void* block = std::malloc(size);
        if (block != nullptr) {
            self->blocks[block] = size;
            self->live += size;
            if (self->live > self->peak)
                self->peak = self->live;
        }
        return block;
    }
    static void release(void* context, void* block)
    {
        if (block == nullptr)
            return;
        auto* self = static_cast<PeakLzmaAllocator*>(context);
        self->live -= self->blocks[block];
        self->blocks.erase(block);
        std::free(block);
    }
};

std::size_t encodePeak(const Bytes& text)
{
    PeakLzmaAllocator allocator;
    Bytes out;
    BufferReader reader{text.data(), static_cast<std::uint32_t>(text.size()), 0};
    VectorWriter writer{&out};
    std::uint8_t properties[8];
    std::size_t size = sizeof properties;
    if (lzmaEncodeStream(writer, reader, properties, &size, allocator.api) != kLzmaOk)
        std::abort();
    return allocator.peak;
}

std::size_t decodePeak(const Bytes& frame)
{
    PeakLzmaAllocator allocator;
    Bytes out;
    const std::size_t streamLength = frame.size() - kReserved - 2 - 5;
    BufferReader reader{frame.data() + kReserved + 2, static_cast<std::uint32_t>(streamLength), 0};
    VectorWriter writer{&out};
    if (lzmaDecodeStream(writer, reader, frame.data() + kReserved + 2 + streamLength, 5, allocator.api) != kLzmaOk)
        std::abort();
    return allocator.peak;
}

std::size_t referencePeak(const Bytes& text)
{
    reference::PeakAllocator allocator;
    if (reference::referenceFrame(text.data(), text.size(), kReserved, &allocator.table).empty())
        std::abort();
    return allocator.peak;
}

// KiB of fresh pages one call faults in, averaged over `calls` calls; -1 where not measurable.
double touchedKiB(const std::function<void()>& call, int calls)
{
#if defined(__linux__)
    call(); // warm up the heap
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < calls; ++i)
        call();
    getrusage(RUSAGE_SELF, &after);
    const double faults = double(after.ru_minflt - before.ru_minflt) / calls;
    return faults * double(sysconf(_SC_PAGESIZE)) / 1024.0;
#else
    (void)call;
    (void)calls;
    return -1;
#endif
}

void BM_ReferenceCompress(benchmark::State& state)
{
    const Bytes& text = textOf(state.range(0));
    for (auto _ : state) {
        Bytes frame = reference::referenceFrame(text.data(), text.size(), kReserved);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["alloc_peak_KiB"] = double(referencePeak(text)) / 1024.0;
    state.counters["touched_KiB"] = touchedKiB([&] { (void)reference::referenceFrame(text.data(), text.size(), kReserved); }, 5);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CompressFrame(benchmark::State& state)
{
    const Bytes& text = textOf(state.range(0));
    (void)frameOf(state.range(0)); // checks byte identity once
    for (auto _ : state) {
        Bytes frame = compressFrame(text.data(), static_cast<std::uint32_t>(text.size()), kReserved);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["alloc_peak_KiB"] = double(encodePeak(text)) / 1024.0;
    state.counters["touched_KiB"] = touchedKiB([&] { (void)compressFrame(text.data(), static_cast<std::uint32_t>(text.size()), kReserved); }, 200);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecompressFrame(benchmark::State& state)
{
    const Bytes& frame = frameOf(state.range(0));
    for (auto _ : state) {
        Bytes text = decompressFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), kReserved);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["alloc_peak_KiB"] = double(decodePeak(frame)) / 1024.0;
    state.counters["touched_KiB"] = touchedKiB([&] { (void)decompressFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), kReserved); }, 200);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (std::int64_t s : kSizes)
        b->Arg(s);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ReferenceCompress)->Apply(sizes);
BENCHMARK(BM_CompressFrame)->Apply(sizes);
BENCHMARK(BM_DecompressFrame)->Apply(sizes);

// Console output as usual, and the figures kept for the closing table.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    struct Figures {
        double microseconds = 0;    // real time
        double cpuMicroseconds = 0; // CPU time, less disturbed by other load on the machine
        double allocPeakKiB = 0;
        double touchedKiB = 0;
    };
    std::map<std::string, std::map<std::int64_t, Figures>> results;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string& name = run.run_name.function_name;
            const std::int64_t size = std::stoll(run.run_name.args);
            Figures f;
            const double scale = run.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0;
            f.microseconds = run.GetAdjustedRealTime() * scale;
            f.cpuMicroseconds = run.GetAdjustedCPUTime() * scale;
            f.allocPeakKiB = counter(run, "alloc_peak_KiB");
            f.touchedKiB = counter(run, "touched_KiB");
            results[name][size] = f;
        }
    }

private:
    static double counter(const Run& run, const char* name)
    {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : double(it->second);
    }
};

void printSummary(const SummaryReporter& reporter)
{
    const auto find = [&](const char* name, std::int64_t size) {
        const auto byName = reporter.results.find(name);
        if (byName == reporter.results.end())
            return SummaryReporter::Figures{};
        const auto bySize = byName->second.find(size);
        return bySize == byName->second.end() ? SummaryReporter::Figures{} : bySize->second;
    };
    std::printf("\nPer call: time in microseconds (real / CPU); memory in KiB (coder allocator peak / fresh pages touched)\n");
    std::printf("%7s | %19s %17s %15s | %15s | %15s %13s %13s\n", "text", "reference", "compressFrame", "speed-up",
                "decompressFrame", "reference mem", "compress mem", "decomp. mem");
    for (std::int64_t size : kSizes) {
        const auto ref = find("BM_ReferenceCompress", size);
        const auto enc = find("BM_CompressFrame", size);
        const auto dec = find("BM_DecompressFrame", size);
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%6lldB | %9.0f /%8.0f %8.1f /%7.1f %6.0fx /%6.0fx | %6.1f /%6.1f | %7.0f /%6.0f %6.0f /%5.0f %6.0f /%5.0f\n",
                    static_cast<long long>(size), ref.microseconds, ref.cpuMicroseconds, enc.microseconds,
                    enc.cpuMicroseconds, ratio(ref.microseconds, enc.microseconds),
                    ratio(ref.cpuMicroseconds, enc.cpuMicroseconds), dec.microseconds, dec.cpuMicroseconds,
                    ref.allocPeakKiB, ref.touchedKiB, enc.allocPeakKiB, enc.touchedKiB, dec.allocPeakKiB,
                    dec.touchedKiB);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
