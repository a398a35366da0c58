// json_decode and json_encode of planner-shaped record files (a map of
// course lists, each a list of assignment maps with texts, numbers and task
// lists) of about 1 MB and of an account's size (about 200 KB) against
// json-c alone doing the same phases, in the same run: decoding times
// parsing and freeing on both sides (json-c's tokenising and our maps made
// from its tree, json-c's tree alone); encoding times our text and its
// release against json-c printing a tree built beforehand, and against
// json-c building the tree from plain data, printing and freeing it (the
// floor of a conversion through json-c objects, which json_encode is).
// Goals: decoding the account-sized file at most 2.5x json-c's parse;
// encoding at most 1.3x json-c's build, print and free.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/json/json.h"
#include "runtime/script/value/string.h"

namespace {

void Put(CDS_Map* map, const char* key, const RValue& value) {
    RValue k;
    SetUndefined(&k);
    VXCreateString(&k, key);
    map->Add(&k, &value);
    FREE_RValue(&k);
}

void PutText(CDS_Map* map, const char* key, const std::string& text) {
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text.c_str());
    Put(map, key, v);
    FREE_RValue(&v);
}

RValue Marked(int index, uint32_t mark) {
    RValue v = RealRValue(index);
    v.kind |= mark;
    return v;
}

// The record file as the application keeps it: courses of assignments.
std::string MakeRecordText(int assignments) {
    DS_AutoMutex lock;
    const char* names[] = {"Algebra", "Biology 2/3", "Chemistry \"lab\"", "Deutsch – Grüße", "Essay\twriting",
                           "日本語",  "History"};
    auto* root = new CDS_Map();
    const int rootIndex = themaps.Add(root);
    for (int c = 0; c < 12; ++c) {
        auto* course = new CDS_List();
        const int courseIndex = thelists.Add(course);
        for (int a = 0; a < assignments; ++a) {
            auto* item = new CDS_Map();
            const int itemIndex = themaps.Add(item);
            const int n = c * 1000 + a;
            PutText(item, "name", std::string(names[n % 7]) + " " + std::to_string(n));
            PutText(item, "description",
                    "Read pages " + std::to_string(a) + "-" + std::to_string(a + 7) +
                        "\nthen answer the questions at the end of the chapter");
            Put(item, "due", RealRValue(45000 + n * 1.25));
            Put(item, "weight", RealRValue((n % 9) * 0.125 + 0.1));
            Put(item, "duration", RealRValue(n % 600));
            Put(item, "mark", RealRValue(n % 101));
            Put(item, "progress", RealRValue((n % 17) / 17.0));
            Put(item, "done", RealRValue(n % 2));
            auto* tasks = new CDS_List();
            const int tasksIndex = thelists.Add(tasks);
            for (int t = 0; t < n % 4; ++t) {
                auto* task = new CDS_Map();
                const int taskIndex = themaps.Add(task);
                PutText(task, "text", "task " + std::to_string(t));
                Put(task, "minutes", RealRValue(t * 15));
                Put(task, "done", RealRValue(t % 2));
                RValue marked = Marked(taskIndex, DS_MARK_MAP);
                tasks->Add(&marked);
            }
            Put(item, "tasks", Marked(tasksIndex, DS_MARK_LIST));
            RValue marked = Marked(itemIndex, DS_MARK_MAP);
            course->Add(&marked);
        }
        Put(root, ("course" + std::to_string(c)).c_str(), Marked(courseIndex, DS_MARK_LIST));
    }
    Put(root, "version", RealRValue(3));
    RValue text;
    SetUndefined(&text);
    JSON_EncodeMapText(rootIndex, false, &text);
    std::string out = RValueText(&text);
    FREE_RValue(&text);
    DS_DestroyMap(rootIndex);
    return out;
}

// Assignments per course of the two files: 280 make about 1 MB, 56 about
// 200 KB (an account's file).
constexpr int kLarge = 280, kAccount = 56;

const std::string& RecordText(int assignments = kLarge) {
    static const std::string large = MakeRecordText(kLarge);
    static const std::string account = MakeRecordText(kAccount);
    return assignments == kAccount ? account : large;
}

// A json-c tree of the same values built with json-c's own constructors (a
// parsed tree would print its numbers by copying their source text).
json_object* Rebuild(json_object* o) {
    switch (json_object_get_type(o)) {
    case json_type_object: {
        json_object* out = json_object_new_object();
        json_object_object_foreach(o, key, value) json_object_object_add(out, key, Rebuild(value));
        return out;
    }
    case json_type_array: {
        const size_t n = json_object_array_length(o);
        json_object* out = json_object_new_array_ext(int(n));
        for (size_t i = 0; i < n; ++i) json_object_array_add(out, Rebuild(json_object_array_get_idx(o, i)));
        return out;
    }
    case json_type_double:
        return json_object_new_double(json_object_get_double(o));
    case json_type_int:
        return json_object_new_int64(json_object_get_int64(o));
    case json_type_boolean:
        return json_object_new_boolean(json_object_get_boolean(o));
    case json_type_string:
        return json_object_new_string_len(json_object_get_string(o), json_object_get_string_len(o));
    default:
        return nullptr;
    }
}

// Hands the allocator's deferred work for what was just freed (glibc merges
// freed small blocks at the next large request) to the untimed part, so that
// freeing a result is not charged to the next conversion.
void Settle() {
    void* block = std::malloc(65536);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// Whether json_decode of the text gives maps that encode back to it.
bool DecodesBack(const std::string& text) {
    const int map = JSON_DecodeText(text.c_str());
    RValue out;
    SetUndefined(&out);
    JSON_EncodeMapText(map, false, &out);
    const bool same = RValueText(&out) != nullptr && RValueText(&out) == text;
    FREE_RValue(&out);
    DS_DestroyMap(map);
    return same;
}

void BM_JsonDecode(benchmark::State& state) {
    const std::string& text = RecordText(int(state.range(0)));
    if (!DecodesBack(text)) {
        state.SkipWithError("the maps decoded do not encode back to the text");
        return;
    }
    for (auto _ : state) {
        const int map = JSON_DecodeText(text.c_str());
        DS_DestroyMap(map);
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsoncParse(benchmark::State& state) {
    const std::string& text = RecordText(int(state.range(0)));
    for (auto _ : state) {
        json_object* tree = json_tokener_parse(text.c_str());
        json_object_put(tree);
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsonEncode(benchmark::State& state) {
    const std::string& text = RecordText();
    const int map = JSON_DecodeText(text.c_str());
    for (auto _ : state) {
        RValue out;
        SetUndefined(&out);
        JSON_EncodeMapText(map, false, &out);
        state.PauseTiming();
        const bool same = RValueText(&out) != nullptr && RValueText(&out) == text;
        state.ResumeTiming();
        FREE_RValue(&out);
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the text read back is not the text written");
            break;
        }
    }
    DS_DestroyMap(map);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsoncSerialise(benchmark::State& state) {
    const std::string& text = RecordText();
    json_object* parsed = json_tokener_parse(text.c_str());
    json_object* tree = Rebuild(parsed);
    json_object_put(parsed);
    for (auto _ : state) {
        const char* out = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
        benchmark::DoNotOptimize(out);
    }
    json_object_put(tree);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The floor of any conversion through json-c objects: json-c building the
// same tree from plain data, printing it and freeing it.
void BM_JsoncBuildSerialise(benchmark::State& state) {
    const std::string& text = RecordText();
    json_object* source = json_tokener_parse(text.c_str());
    for (auto _ : state) {
        json_object* tree = Rebuild(source);
        const char* out = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
        benchmark::DoNotOptimize(out);
        json_object_put(tree);
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
    }
    json_object_put(source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->Arg(kLarge)->Arg(kAccount);
BENCHMARK(BM_JsoncParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->Arg(kLarge)->Arg(kAccount);
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JsoncSerialise)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JsoncBuildSerialise)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    std::printf("Record files: %zu bytes and %zu bytes (an account's)\n", RecordText(kLarge).size(),
                RecordText(kAccount).size());
    KvRatioReporter reporter("JSON conversion / json-c alone on the same record files:");
    const std::string large = "/" + std::to_string(kLarge), account = "/" + std::to_string(kAccount);
    reporter.AddPair("decode (parse + free), account's file", "BM_JsonDecode" + account, "BM_JsoncParse" + account, 2.5)
        .AddPair("decode (parse + free), 1 MB", "BM_JsonDecode" + large, "BM_JsoncParse" + large)
        .AddPair("encode vs json-c print of a built tree, 1 MB", "BM_JsonEncode", "BM_JsoncSerialise")
        .AddPair("encode vs json-c build + print + free, 1 MB", "BM_JsonEncode", "BM_JsoncBuildSerialise", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
