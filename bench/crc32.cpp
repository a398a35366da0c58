// Our CRC-32 against zlib's on the same buffers. Both give the same checksum
// up to the final inversion; the summary prints our throughput over zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/crc32.h"

namespace {

std::vector<unsigned char> MakeBuffer(size_t n) {
    std::vector<unsigned char> v(n);
    uint32_t x = 0x12345678u;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

void BM_CalcCRC(benchmark::State& state) {
    auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
    if (CalcCRC(buf.data(), static_cast<int64_t>(buf.size())) !=
        static_cast<uint32_t>(~crc32(0, buf.data(), static_cast<uInt>(buf.size()))))
        state.SkipWithError("checksums differ from zlib");
    for (auto _ : state) benchmark::DoNotOptimize(CalcCRC(buf.data(), static_cast<int64_t>(buf.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CalcCRC)->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(4 << 20);

// Console reporter that also remembers each run's byte rate for the summary.
}  // namespace

int main(int argc, char** argv) {
    InitFastCRC();
    KvRatioReporter reporter("BM_CalcCRC", "BM_ZlibCrc32",
                             "CRC-32 throughput, ours / zlib, per buffer size in bytes (goal >= 0.80):", true);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
