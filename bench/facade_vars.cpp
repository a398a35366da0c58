// Variables and elements written through the compiled-code facade, whose
// every store goes through the collector's write barrier, against the same
// operations on the raw cell (the unchecked form the facade replaced).
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "runtime/kvl/kvl.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

SVXVariableRecord g_var{"x", 100000};

VXObjectBase* NewStruct() { return VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }
VXRValue& RawCell(VXObjectBase* obj) { return static_cast<VXRValue&>(*obj->InternalGetVXVarRefL(g_var.id)); }

// x += 1 on a real.
void BM_VarAddFacade(benchmark::State& state) {
    VXObjectBase* obj = NewStruct();
    ::kvl::Var(obj, g_var) = 0.0;
    for (auto _ : state) ::kvl::Var(obj, g_var) += 1.0;
    benchmark::DoNotOptimize(RawCell(obj).val);
}
void BM_VarAddRaw(benchmark::State& state) {
    VXObjectBase* obj = NewStruct();
    RawCell(obj) = 0.0;
    for (auto _ : state) RawCell(obj) += 1.0;
    benchmark::DoNotOptimize(RawCell(obj).val);
}

// x = a string value (a reference counted store).
void BM_VarStoreFacade(benchmark::State& state) {
    VXObjectBase* obj = NewStruct();
    const VXRValue text("text");
    for (auto _ : state) ::kvl::Var(obj, g_var) = text;
}
void BM_VarStoreRaw(benchmark::State& state) {
    VXObjectBase* obj = NewStruct();
    const VXRValue text("text");
    for (auto _ : state) RawCell(obj) = text;
}

// a[i] = i over a 64-element local array.
void BM_ElementStoreFacade(benchmark::State& state) {
    VXRValue a;
    a(63) = 0;
    int i = 0;
    for (auto _ : state) {
        a(i) = i;
        i = (i + 1) & 63;
    }
    benchmark::DoNotOptimize(a.pRefArray);
}
void BM_ElementStoreRaw(benchmark::State& state) {
    VXRValue a;
    a(63) = 0;
    int i = 0;
    for (auto _ : state) {
        a.ElementCellLeftOnContextStack(i) = i;
        PopContextStack(1);
        i = (i + 1) & 63;
    }
    benchmark::DoNotOptimize(a.pRefArray);
}

BENCHMARK(BM_VarAddFacade);
BENCHMARK(BM_VarAddRaw);
BENCHMARK(BM_VarStoreFacade);
BENCHMARK(BM_VarStoreRaw);
BENCHMARK(BM_ElementStoreFacade);
BENCHMARK(BM_ElementStoreRaw);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Time ratio, facade store / raw cell:");
    reporter.AddPair("x += 1", "BM_VarAddFacade", "BM_VarAddRaw")
        .AddPair("x = string", "BM_VarStoreFacade", "BM_VarStoreRaw")
        .AddPair("a[i] = i", "BM_ElementStoreFacade", "BM_ElementStoreRaw");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
