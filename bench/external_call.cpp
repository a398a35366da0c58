// DLL_Call of a module's (double, double) and (text, double) functions
// against a direct call through a function pointer and against libffi's
// ffi_call with a prepared interface (goals: at most 4x the direct call,
// faster than ffi_call).
#include <benchmark/benchmark.h>
#include <ffi.h>

#include <cstdio>

#include "bench/ratio_reporter.h"
#include "runtime/ext/dll.h"
#include "runtime/script/value/string.h"

namespace {

constexpr const char* kModule = "libkvextbench.so";

// Two ways to reach one module function: the index goes to DLL_Call, the address to the direct and
// ffi_call benchmarks. A null address means the lookup gave nothing, and each benchmark tests it
// before its loop.
struct Bound {
    int index = -1;
    void* address = nullptr;
};

// firstIsText must agree with the function's real signature, false for kvb_dd and true for kvb_td,
// because the later casts of the address are unchecked. The second argument is declared as not
// text in both.
Bound Define(const char* name, bool firstIsText) {
    const bool text[] = {firstIsText, false};
    Bound b;
    b.index = DLL_Define(kModule, name, 0, 2, text, false);
    if (const DLL_RFunction* f = DLL_GetFunc(b.index)) b.address = f->address;
    return b;
}

void BM_DllCall_dd(benchmark::State& state) {
    const Bound f = Define("kvb_dd", false);
    if (!f.address) return state.SkipWithError("module not loaded");
    RValue args[2] = {}, result = {};
    args[0].val = 1.5;
    args[1].val = 2.0;
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, f.index, 2, args, &result);
        benchmark::DoNotOptimize(result.val);
        // The direct and ffi_call loops make the same addition (1.5, 2.5, 3.5 and so on), so its
        // cost falls on both sides of the ratio.
        args[0].val += 1;
    }
}

void BM_Direct_dd(benchmark::State& state) {
    const Bound f = Define("kvb_dd", false);
    if (!f.address) return state.SkipWithError("module not loaded");
    // A volatile pointer is read again for each call, so the compiler cannot carry knowledge of
    // its target from one iteration to the next.
    auto* volatile fn = reinterpret_cast<double (*)(double, double)>(f.address);
    double a = 1.5, b = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(a, b));
        a += 1;
    }
}

void BM_Ffi_dd(benchmark::State& state) {
    const Bound f = Define("kvb_dd", false);
    if (!f.address) return state.SkipWithError("module not loaded");
    ffi_cif cif;
    // The prepared cif points at this array instead of copying it, so types has to live as long as
    // the calls do.
    ffi_type* types[] = {&ffi_type_double, &ffi_type_double};
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_double, types) != FFI_OK)
        return state.SkipWithError("ffi_prep_cif");
    double a = 1.5, b = 2.0, r = 0;
    // values holds addresses, so the new value of a reaches the next ffi_call without the array
    // being rebuilt.
    void* values[] = {&a, &b};
    for (auto _ : state) {
        ffi_call(&cif, FFI_FN(f.address), &r, values);
        benchmark::DoNotOptimize(r);
        a += 1;
    }
}

void BM_DllCall_td(benchmark::State& state) {
    const Bound f = Define("kvb_td", true);
    if (!f.address) return state.SkipWithError("module not loaded");
    RValue args[2] = {}, result = {};
    args[0].kind = VALUE_UNDEFINED;
    // The string is made once, outside the timed loop, so only passing it is measured. It is
    // released after the loop; the early return above comes before it exists.
    VXCreateString(&args[0], "text");
    args[1].val = 2.0;
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, f.index, 2, args, &result);
        benchmark::DoNotOptimize(result.val);
        args[1].val += 1;
    }
    FREE_RValue(&args[0]);
}

void BM_Direct_td(benchmark::State& state) {
    const Bound f = Define("kvb_td", true);
    if (!f.address) return state.SkipWithError("module not loaded");
    auto* volatile fn = reinterpret_cast<double (*)(const char*, double)>(f.address);
    const char* text = "text";
    double b = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(text, b));
        b += 1;
    }
}

void BM_Ffi_td(benchmark::State& state) {
    const Bound f = Define("kvb_td", true);
    if (!f.address) return state.SkipWithError("module not loaded");
    ffi_cif cif;
    ffi_type* types[] = {&ffi_type_pointer, &ffi_type_double};
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_double, types) != FFI_OK)
        return state.SkipWithError("ffi_prep_cif");
    const char* text = "text";
    double b = 2.0, r = 0;
    // ffi_call wants the address of each argument's storage, hence &text. Passing text itself
    // would make it read the characters as a pointer.
    void* values[] = {&text, &b};
    for (auto _ : state) {
        ffi_call(&cif, FFI_FN(f.address), &r, values);
        benchmark::DoNotOptimize(r);
        b += 1;
    }
}

BENCHMARK(BM_DllCall_dd);
BENCHMARK(BM_Direct_dd);
BENCHMARK(BM_Ffi_dd);
BENCHMARK(BM_DllCall_td);
BENCHMARK(BM_Direct_td);
BENCHMARK(BM_Ffi_td);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter(
        "External calls, DLL_Call against a direct call (goal <= 4) and against ffi_call "
        "(goal < 1):");
    // The names must match the registered functions exactly. Each DLL_Call result serves two
    // pairs: 8 ns against a direct 2 ns would give 4.0, just at the limit.
    reporter.AddPair("(double, double) DLL_Call / direct", "BM_DllCall_dd", "BM_Direct_dd", 4.0)
        .AddPair("(double, double) DLL_Call / ffi_call", "BM_DllCall_dd", "BM_Ffi_dd", 1.0)
        .AddPair("(text, double) DLL_Call / direct", "BM_DllCall_td", "BM_Direct_td", 4.0)
        .AddPair("(text, double) DLL_Call / ffi_call", "BM_DllCall_td", "BM_Ffi_td", 1.0);
    // The status is kept so that the DLL support is finalised only after the last benchmark has
    // called into the module.
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    FINALIZATION_Support_DLL();
    return status;
}
