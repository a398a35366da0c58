// The data-structure text form (ds_list_write / ds_list_read and the map
// forms) on planner-like rows: a list of 20000 mixed strings and numbers and
// a map of 10000 string keys to mixed values. Throughput is counted in text
// bytes. The reference is json-c printing and parsing the same content as a
// JSON array / object in the same run; the summary prints json-c's time over
// ours (above 1: the text form is the faster).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/script/value/string.h"

namespace {

// One lazily built fixture holds the same generated items four ways: as a script list, a script
// map and two json-c trees, together with the text each of them prints to. Write benchmarks turn a
// container or tree into a std::string; read benchmarks parse the stored text back. Since items
// are a pure function of their index, both sides get equal content without sharing storage.
// Benchmark names differ only in their BM_Text or BM_Json prefix, which is how main pairs them.
constexpr int kListItems = 20000;
constexpr int kMapItems = 10000;

// Item i: every third a real, the rest texts of 6 to 30 bytes.
struct Item {
    bool isText;
    double number;
    std::string text;
};

// Repeatable for a given index, which the fixture relies on when it calls this separately for each
// side.
Item MakeItem(int i) {
    static const char* words[] = {"Chapter ", "review ",     "pages 12-19 ", "essay draft ",
                                  "quiz ",    "lab report ", "Monday ",      "read aloud "};
    // Steps of a quarter are exact in a double, so item 5 is exactly 2.25.
    Item it{i % 3 == 0, i * 0.25 + 1, ""};
    uint32_t x = uint32_t(i) * 2654435761u;
    // The top two bits of the hash choose one to four words, and a linear congruential step moves
    // on to the next. For i = 3 the product wraps to 3668339987, whose top bits are 3, so four
    // words are joined, the first being "Monday ".
    for (int n = 1 + int(x >> 30); n > 0; --n, x = x * 1664525u + 1013904223u) it.text += words[(x >> 16) % 8];
    return it;
}

// Puts the value into a defined state before filling it. The caller releases it afterwards with
// FREE_RValue.
void Store(const Item& it, RValue* v) {
    SetUndefined(v);
    if (it.isText) {
        VXCreateString(v, it.text.c_str());
    } else {
        v->val = it.number;
        v->kind = VALUE_REAL;
    }
}

// Returns a new reference, which the caller passes on to the array or object it is added to.
json_object* JsonOf(const Item& it) {
    return it.isText ? json_object_new_string(it.text.c_str()) : json_object_new_double(it.number);
}

struct Fixture {
    CDS_List list;
    CDS_Map map;
    json_object* jsonList;
    json_object* jsonMap;
    std::string listText, mapText, jsonListText, jsonMapText;

    Fixture() {
        jsonList = json_object_new_array();
        for (int i = 0; i < kListItems; ++i) {
            RValue v;
            Store(MakeItem(i), &v);
            list.Add(&v);
            FREE_RValue(&v);
            // json-c takes over the reference on adding, so it is not released here, unlike the
            // script value above.
            json_object_array_add(jsonList, JsonOf(MakeItem(i)));
        }
        jsonMap = json_object_new_object();
        for (int i = 0; i < kMapItems; ++i) {
            // Keys run from "row0" to "row9999" without duplicates, so no entry replaces another
            // and both maps hold kMapItems entries.
            const std::string key = "row" + std::to_string(i);
            RValue k, v;
            SetUndefined(&k);
            VXCreateString(&k, key.c_str());
            Store(MakeItem(i), &v);
            map.Add(&k, &v);
            FREE_RValue(&k);
            FREE_RValue(&v);
            json_object_object_add(jsonMap, key.c_str(), JsonOf(MakeItem(i)));
        }
        // The texts are taken only once the containers are full; the read benchmarks use them as
        // input and the byte rates use their lengths.
        listText = Write(list);
        mapText = Write(map);
        jsonListText = json_object_to_json_string_ext(jsonList, JSON_C_TO_STRING_PLAIN);
        jsonMapText = json_object_to_json_string_ext(jsonMap, JSON_C_TO_STRING_PLAIN);
    }
    template <class T>
    static std::string Write(T& ds) {
        // WriteToString hands back a buffer from the memory manager, so it is copied and then
        // freed there, not with delete or free. The timed write includes this copy, and the json-c
        // side makes a std::string copy too.
        const char* text = nullptr;
        ds.WriteToString(text);
        std::string s = text;
        MemoryManager::Free(text);
        return s;
    }
};

// Built on the first call and then shared by all benchmarks, so whichever subset is run sees the
// same data.
Fixture& F() {
    static Fixture f;
    return f;
}

// ---- the text form -----------------------------------------------------------------

void BM_TextWrite_List(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Fixture::Write(F().list));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().listText.size()));
}

void BM_TextRead_List(benchmark::State& state) {
    // The target lives across iterations, so from the second one on the text is read into a list
    // that has been read into before.
    CDS_List target;
    for (auto _ : state)
        if (!target.ReadFromString(F().listText.c_str(), false)) state.SkipWithError("refused");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().listText.size()));
}

void BM_TextWrite_Map(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Fixture::Write(F().map));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().mapText.size()));
}

void BM_TextRead_Map(benchmark::State& state) {
    // Reused between iterations in the same way as the list.
    CDS_Map target;
    for (auto _ : state)
        if (!target.ReadFromString(F().mapText.c_str(), false)) state.SkipWithError("refused");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().mapText.size()));
}

// ---- json-c on the same content ------------------------------------------------------

void BM_JsonWrite_List(benchmark::State& state) {
    // The returned text belongs to the json object and is overwritten by its next print, hence the
    // copy into a std::string.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::string(json_object_to_json_string_ext(F().jsonList, JSON_C_TO_STRING_PLAIN)));
    // Each side counts the length of its own text, so the byte rates of a pair need not rest on
    // equal byte counts.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().jsonListText.size()));
}

void BM_JsonRead_List(benchmark::State& state) {
    // Parsing returns a new tree owned by the caller; the put frees it, so an iteration covers
    // both building and tearing down.
    for (auto _ : state) json_object_put(json_tokener_parse(F().jsonListText.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().jsonListText.size()));
}

void BM_JsonWrite_Map(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::string(json_object_to_json_string_ext(F().jsonMap, JSON_C_TO_STRING_PLAIN)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().jsonMapText.size()));
}

void BM_JsonRead_Map(benchmark::State& state) {
    for (auto _ : state) json_object_put(json_tokener_parse(F().jsonMapText.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().jsonMapText.size()));
}

BENCHMARK(BM_TextWrite_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRead_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRead_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWrite_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRead_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRead_Map)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("Text form against json-c on the same content (json-c time / our time):", true);
    // Each suffix must match a benchmark registered under both prefixes: "Read_Map" pairs
    // BM_TextRead_Map with BM_JsonRead_Map. A new operation needs both functions, both
    // registrations and an entry here.
    for (const char* what : {"Write_List", "Read_List", "Write_Map", "Read_Map"})
        reporter.AddPair(what, std::string("BM_Text") + what, std::string("BM_Json") + what);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
