// The rollback library's hot paths against plain references in the same run:
// the state checksum over 64 KiB and 1 MiB against zlib's adler32 over the
// same bytes (goal: at least its speed, a time ratio <= 1), and encoding then
// decoding 10^6 8-byte inputs, each 0-3 bits away from the one before,
// against copying and comparing the same inputs with memcpy and memcmp
// (goal: time ratio <= 4).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/game_input.h"
#include "runtime/rollback/lib/sync.h"

namespace {

constexpr int kInputs = 1000000;
constexpr int kInputSize = 8;

// The generator is seeded with a constant, so two calls with the same n give identical bytes. Both
// checksum benchmarks rely on this to hash the same data.
std::vector<unsigned char> StateBytes(size_t n) {
    std::vector<unsigned char> v(n);
    std::mt19937 rng(1);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

void BM_RollbackChecksum(benchmark::State& state) {
    const auto bytes = StateBytes(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(fletcher32_checksum(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibAdler32(benchmark::State& state) {
    const auto bytes = StateBytes(size_t(state.range(0)));
    // 1 is the standard starting value of an Adler-32 sum.
    for (auto _ : state) benchmark::DoNotOptimize(adler32(1, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// 10^6 inputs of 8 bytes, each 0-3 random bits away from the one before.
const std::vector<GameInput>& Inputs() {
    // Built once, on the first call, and shared afterwards. Both callers fetch it before their
    // timing loop, so generating the inputs is never measured.
    static const std::vector<GameInput> inputs = [] {
        std::vector<GameInput> v(kInputs);
        std::mt19937 rng(2);
        GameInput current;
        current.init(nullptr, kInputSize);
        for (GameInput& input : v) {
            // Gives 0 to 3 flips. The same bit may be drawn twice and cancel out, so three flips
            // can leave an input one bit from its predecessor.
            const int flips = int(rng() % 4);
            for (int k = 0; k < flips; ++k) {
                const unsigned p = rng() % (kInputSize * 8);
                // The bit number splits into byte and bit: p = 13 flips bit 5 (mask 0x20) of byte
                // 1.
                current.bits[p / 8] ^= uint8_t(1u << (p % 8));
            }
            input = current;
        }
        return v;
    }();
    return inputs;
}

void BM_RollbackEncodeDecode(benchmark::State& state) {
    const std::vector<GameInput>& inputs = Inputs();
    // Room for 6 bytes, or 48 bits, per input on average: 6,000,000 bytes in all. The writer takes
    // its capacity in bits, hence the factor 8 below.
    std::vector<unsigned char> stream(size_t(kInputs) * 6);
    for (auto _ : state) {
        BitVectorWriter writer(stream.data(), uint64_t(stream.size()) * 8);
        GameInput reference;
        reference.init(nullptr, kInputSize);
        // Each input is encoded against its predecessor, the first against the empty reference.
        // The decoder must start from an equal reference and go in the same order, or the
        // differences would be applied to the wrong base.
        const GameInput* previous = &reference;
        for (const GameInput& input : inputs) {
            GameInputCompressor::EncodeGameInput(input, *previous, writer);
            previous = &input;
        }
        BitVectorReader reader(stream.data(), writer.GetOffset());
        GameInput received = reference;
        unsigned sum = 0;
        for (int i = 0; i < kInputs; ++i) {
            // Decodes in place: the input just decoded is the base for the next one.
            GameInputCompressor::DecodeGameInput(received, reader, true);
            sum += received.bits[i & 7];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
}

void BM_MemcpyMemcmp(benchmark::State& state) {
    const std::vector<GameInput>& inputs = Inputs();
    std::vector<unsigned char> copies(size_t(kInputs) * kInputSize);
    for (auto _ : state) {
        unsigned changed = 0;
        // The first copy is compared with itself, so it never counts as changed.
        const unsigned char* previous = copies.data();
        for (int i = 0; i < kInputs; ++i) {
            unsigned char* out = copies.data() + size_t(i) * kInputSize;
            std::memcpy(out, inputs[size_t(i)].bits, kInputSize);
            changed += std::memcmp(out, previous, kInputSize) != 0;
            previous = out;
            // Makes the compiler treat each copy as observed, so it can't drop or merge the stores
            // across turns.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
}

// The arguments become part of the benchmark names, here /65536 and /1048576. The pairs in main
// look results up by those names, so change both together.
BENCHMARK(BM_RollbackChecksum)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ZlibAdler32)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_RollbackEncodeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyMemcmp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Rollback library, time ours / reference:");
    reporter.AddPair("checksum 64 KiB / adler32", "BM_RollbackChecksum/65536", "BM_ZlibAdler32/65536", 1.0)
        .AddPair("checksum 1 MiB / adler32", "BM_RollbackChecksum/1048576", "BM_ZlibAdler32/1048576", 1.0)
        .AddPair("encode+decode 10^6 inputs / memcpy+memcmp", "BM_RollbackEncodeDecode", "BM_MemcpyMemcmp", 4.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
