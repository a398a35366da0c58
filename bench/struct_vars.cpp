// Struct variables read and written by slot through the object (its variable
// map and pooled cells) against a std::unordered_map<int, RValue> holding the
// same variables. The summary prints each pair's time ratio (ours /
// reference; below 1 is faster).
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

namespace {

// Slots as structs get them: from 100000, spread over a name table of a few
// thousand names (different structs use different names).
std::vector<int> Slots(int n) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(0, 4000);
    std::vector<int> slots;
    while (int(slots.size()) < n) {
        const int s = 100000 + pick(rng);
        bool seen = false;
        for (int t : slots) seen |= t == s;
        if (!seen) slots.push_back(s);
    }
    return slots;
}

VXObjectBase* MakeStruct(const std::vector<int>& slots) {
    VXObjectBase* obj = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    for (size_t i = 0; i < slots.size(); ++i) obj->Add(slots[i], double(i), 7);
    return obj;
}

void BM_StructGet(benchmark::State& state) {
    const auto slots = Slots(int(state.range(0)));
    VXObjectBase* obj = MakeStruct(slots);
    for (auto _ : state) {
        double sum = 0;
        for (int s : slots) sum += obj->InternalReadVXVar(s)->val;
        benchmark::DoNotOptimize(sum);
    }
    VXObjectBase::Free(obj, false);
}

void BM_UnorderedGet(benchmark::State& state) {
    const auto slots = Slots(int(state.range(0)));
    std::unordered_map<int, RValue> map;
    for (size_t i = 0; i < slots.size(); ++i) map.emplace(slots[i], RealRValue(double(i)));
    for (auto _ : state) {
        double sum = 0;
        for (int s : slots) sum += map.find(s)->second.val;
        benchmark::DoNotOptimize(sum);
    }
}

// A write of a real over a real, as compiled code does it: the cell of the
// slot (made when missing), then the value.
void BM_StructSet(benchmark::State& state) {
    const auto slots = Slots(int(state.range(0)));
    VXObjectBase* obj = MakeStruct(slots);
    double x = 0;
    for (auto _ : state) {
        for (int s : slots) {
            RValue* cell = obj->InternalGetVXVar(s);
            cell->val = x;
            cell->kind = VALUE_REAL;
        }
        x += 1;
        benchmark::ClobberMemory();
    }
    VXObjectBase::Free(obj, false);
}

void BM_UnorderedSet(benchmark::State& state) {
    const auto slots = Slots(int(state.range(0)));
    std::unordered_map<int, RValue> map;
    for (size_t i = 0; i < slots.size(); ++i) map.emplace(slots[i], RealRValue(double(i)));
    double x = 0;
    for (auto _ : state) {
        for (int s : slots) {
            RValue& cell = map[s];
            cell.val = x;
            cell.kind = VALUE_REAL;
        }
        x += 1;
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StructGet)->Arg(4)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_UnorderedGet)->Arg(4)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_StructSet)->Arg(4)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_UnorderedSet)->Arg(4)->Arg(16)->Arg(64)->Arg(512);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("BM_Struct", "BM_Unordered", "Time ratio, struct variables / std::unordered_map:");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
