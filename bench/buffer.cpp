// Typed buffer writes and reads (script values in and out, through the
// buffer object's virtual operations) against a plain memcpy of the same
// bytes into a raw block, in the same run. The summary prints the ratio of
// the times per value, buffer / memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/buffer/buffer.h"
#include "runtime/script/value/value.h"

namespace {

// Writes and reads 4096 values per pass, once through Buffer_Standard and once with memcpy on a
// raw block, for an 8-bit, a 32-bit and a double type. Each buffer function has a memcpy twin with
// the same value count and type argument, which is what makes their times comparable. Storage is
// sized for exactly one pass, so each pass has to start again from the beginning.
constexpr int kValues = 4096;

// Width of each benchmarked type.
int Width(eBuffer_Type t) { return IBuffer::SizeOf(t); }

void BM_BufferWrite(benchmark::State& state) {
    const auto type = eBuffer_Type(state.range(0));
    Buffer_Standard buffer(kValues * Width(type), eBuffer_Format_Fixed, 1);
    std::vector<RValue> values;
    // The RValues are built outside the timed loop, so only the conversion and the store are
    // measured.
    for (int i = 0; i < kValues; ++i) values.push_back(RealRValue(i * 0.5));
    for (auto _ : state) {
        // Without the rewind, the second pass would begin at the end of a buffer that holds just
        // one pass.
        buffer.Seek(eBuffer_Start, 0);
        for (int i = 0; i < kValues; ++i) buffer.Write(type, &values[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_MemcpyWrite(benchmark::State& state) {
    const auto type = eBuffer_Type(state.range(0));
    const int w = Width(type);
    std::vector<unsigned char> block(size_t(kValues * w));
    std::vector<double> values;
    for (int i = 0; i < kValues; ++i) values.push_back(i * 0.5);
    for (auto _ : state) {
        unsigned char* p = block.data();
        for (int i = 0; i < kValues; ++i) {
            if (w == 8) {
                std::memcpy(p, &values[size_t(i)], 8);
            } else {
                // Conversion drops the fraction, and memcpy then takes the first w bytes of u. On
                // a little-endian machine those are the low ones: 2047.5 becomes 2047 (0x7FF) and
                // is stored as 0xFF at width 1. Any width other than 8 must be at most 4, the size
                // of u.
                uint32_t u = uint32_t(values[size_t(i)]);
                std::memcpy(p, &u, size_t(w));
            }
            p += w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_BufferRead(benchmark::State& state) {
    const auto type = eBuffer_Type(state.range(0));
    Buffer_Standard buffer(kValues * Width(type), eBuffer_Format_Fixed, 1);
    RValue out = RealRValue(0);
    double sum = 0;
    for (auto _ : state) {
        buffer.Seek(eBuffer_Start, 0);
        for (int i = 0; i < kValues; ++i) {
            buffer.Read(type, &out);
            sum += out.val;
        }
        // The sum exists only to make every value read count as used; otherwise the compiler could
        // drop the work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_MemcpyRead(benchmark::State& state) {
    const auto type = eBuffer_Type(state.range(0));
    const int w = Width(type);
    std::vector<unsigned char> block(size_t(kValues * w));
    double sum = 0;
    for (auto _ : state) {
        const unsigned char* p = block.data();
        for (int i = 0; i < kValues; ++i) {
            RValue out;
            if (w == 8) {
                std::memcpy(&out.val, p, 8);
            } else {
                // Zeroed first because a one-byte copy fills only part of u; the other bytes would
                // be indeterminate.
                uint32_t u = 0;
                std::memcpy(&u, p, size_t(w));
                out.val = u;
            }
            // The kind is set for each value so that the plain side also produces a complete
            // script value, not just a number.
            out.kind = VALUE_REAL;
            sum += out.val;
            p += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

// Keep the four argument lists the same, so that every buffer run, such as BM_BufferWrite/9, has
// its memcpy partner.
BENCHMARK(BM_BufferWrite)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_MemcpyWrite)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_BufferRead)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_MemcpyRead)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);

}  // namespace

int main(int argc, char** argv) {
    // The two prefixes leave equal remainders, as in BM_BufferRead/5 and BM_MemcpyRead/5, so
    // renaming a function means renaming its twin.
    KvRatioReporter reporter("BM_Buffer", "BM_Memcpy",
                             "Typed buffer access / memcpy, time per value (/1 u8, /5 u32, /9 f64):");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
