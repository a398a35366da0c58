// Our CRC-32 against zlib's on the same buffers. Both give the same checksum
// up to the final inversion; the summary prints our throughput over zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <vector>

#include "runtime/core/crc32.h"

namespace {

std::vector<unsigned char> MakeBuffer(size_t n)
{
    std::vector<unsigned char> v(n);
    uint32_t x = 0x12345678u;
    for (auto& b : v) { x = x * 1664525u + 1013904223u; b = static_cast<unsigned char>(x >> 24); }
    return v;
}

// bytes/second of each side, keyed by buffer size, filled as the runs finish.
std::map<int64_t, double> g_ours, g_zlib;

void BM_CalcCRC(benchmark::State& state)
{
    auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
    if (CalcCRC(buf.data(), static_cast<int64_t>(buf.size())) != static_cast<uint32_t>(~crc32(0, buf.data(), static_cast<uInt>(buf.size()))))
        state.SkipWithError("checksums differ from zlib");
    for (auto _ : state) benchmark::DoNotOptimize(CalcCRC(buf.data(), static_cast<int64_t>(buf.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CalcCRC)->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(4 << 20);

// Console reporter that also remembers each run's byte rate for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end() || r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            int64_t size = std::stoll(name.substr(name.find('/') + 1));
            (name.rfind("BM_CalcCRC", 0) == 0 ? g_ours : g_zlib)[size] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    InitFastCRC();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCRC-32 throughput, ours / zlib (goal >= 0.80):\n");
    for (const auto& [size, ours] : g_ours) {
        auto z = g_zlib.find(size);
        if (z == g_zlib.end() || z->second <= 0) continue;
        std::printf("  %8lld bytes: %7.2f GB/s vs %7.2f GB/s  ratio %.2f\n", static_cast<long long>(size), ours / 1e9,
                    z->second / 1e9, ours / z->second);
    }
    benchmark::Shutdown();
    return 0;
}
