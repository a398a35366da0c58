// Typed buffer writes and reads (script values in and out, through the
// buffer object's virtual operations) against a plain memcpy of the same
// bytes into a raw block, in the same run. The summary prints the time per
// value of each and the ratio buffer / memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/buffer.h"
#include "runtime/script/value.h"

namespace {

constexpr int kValues = 4096;

RValue Real(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Width of each benchmarked type.
int Width(eBuffer_Type t) { return IBuffer::SizeOf(t); }

void BM_BufferWrite(benchmark::State& state)
{
    const auto type = eBuffer_Type(state.range(0));
    Buffer_Standard buffer(kValues * Width(type), eBuffer_Format_Fixed, 1);
    std::vector<RValue> values;
    for (int i = 0; i < kValues; ++i) values.push_back(Real(i * 0.5));
    for (auto _ : state) {
        buffer.Seek(eBuffer_Start, 0);
        for (int i = 0; i < kValues; ++i) buffer.Write(type, &values[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_MemcpyWrite(benchmark::State& state)
{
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
                uint32_t u = uint32_t(values[size_t(i)]);
                std::memcpy(p, &u, size_t(w));
            }
            p += w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_BufferRead(benchmark::State& state)
{
    const auto type = eBuffer_Type(state.range(0));
    Buffer_Standard buffer(kValues * Width(type), eBuffer_Format_Fixed, 1);
    RValue out = Real(0);
    double sum = 0;
    for (auto _ : state) {
        buffer.Seek(eBuffer_Start, 0);
        for (int i = 0; i < kValues; ++i) {
            buffer.Read(type, &out);
            sum += out.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_MemcpyRead(benchmark::State& state)
{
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
                uint32_t u = 0;
                std::memcpy(&u, p, size_t(w));
                out.val = u;
            }
            out.kind = VALUE_REAL;
            sum += out.val;
            p += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

BENCHMARK(BM_BufferWrite)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_MemcpyWrite)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_BufferRead)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);
BENCHMARK(BM_MemcpyRead)->Arg(eBuffer_U8)->Arg(eBuffer_U32)->Arg(eBuffer_F64);

// Items per second of each run, keyed by its name.
std::map<std::string, double> g_rates;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration) g_rates[r.benchmark_name()] = it->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTyped buffer access vs memcpy (ns per value; ratio = buffer / memcpy):\n");
    const struct { int type; const char* name; } types[] = {{eBuffer_U8, "u8"}, {eBuffer_U32, "u32"}, {eBuffer_F64, "f64"}};
    for (const char* op : {"Write", "Read"}) {
        for (const auto& t : types) {
            std::string suffix = "/" + std::to_string(t.type);
            auto b = g_rates.find(std::string("BM_Buffer") + op + suffix);
            auto m = g_rates.find(std::string("BM_Memcpy") + op + suffix);
            if (b == g_rates.end() || m == g_rates.end() || b->second <= 0 || m->second <= 0) continue;
            std::printf("  %-5s %-3s: buffer %6.2f ns, memcpy %6.2f ns, ratio %5.1f\n", op, t.name, 1e9 / b->second,
                        1e9 / m->second, m->second / b->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
