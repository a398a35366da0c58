// Writes the seed inputs of every fuzz target with the runtime's own writers
// (nothing hand-made where a writer exists): <folder>/<target>/seed_<n>.
// Usage: kv_fuzz_seeds <folder>. The folder is emptied first.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/json/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kvfuzz::Value;

class Seeds {
public:
    explicit Seeds(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void Add(const std::string& target, const std::string& bytes)
    {
        const std::filesystem::path dir = m_folder / target;
        std::filesystem::create_directories(dir);
        const int n = m_counts[target]++;
        std::ofstream out(dir / ("seed_" + std::to_string(n)), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path m_folder;
    std::map<std::string, int> m_counts;
};

Value Kind(uint32_t kind, int64_t payload)
{
    Value x;
    x.v.v64 = payload;
    x.v.kind = kind;
    return x;
}

// The value json_parse makes of a text (arrays and structs to nest).
Value Parsed(const char* text)
{
    Value x;
    RValue parsed;
    if (JsonParse(&parsed, text)) x.v = parsed;
    return x;
}

// Values of every kind the stored forms carry.
std::vector<Value> SampleValues()
{
    std::vector<Value> values;
    values.emplace_back(1.5);
    values.emplace_back(-0.0);
    values.emplace_back(1e300);
    values.emplace_back(std::numeric_limits<double>::quiet_NaN());
    values.emplace_back(std::string("hello"));
    values.emplace_back(std::string(""));
    values.emplace_back(std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    Value i32 = Kind(VALUE_INT32, 0);
    i32.v.v32 = -7;
    values.push_back(i32);
    values.push_back(Kind(VALUE_INT64, int64_t(1) << 40));
    Value b(1.0);
    b.v.kind = VALUE_BOOL;
    values.push_back(b);
    values.push_back(Kind(VALUE_UNDEFINED, 0));
    values.push_back(Kind(VALUE_REF, int64_t((uint64_t(0x1000001) << 32) | 3)));
    values.push_back(Parsed("[1,\"two\",[3,[4,[]]],{\"k\":5}]"));
    return values;
}

template <class S> std::string TextOf(S& structure)
{
    const char* written = nullptr;
    structure.WriteToString(written);
    std::string out = written != nullptr ? written : "";
    MemoryManager::Free(const_cast<char*>(written));
    return out;
}

// ds_text: selector byte (structure, legacy bit), then the text.
void DsTextSeeds(Seeds& seeds)
{
    const std::vector<Value> values = SampleValues();
    auto add = [&](int kind, const std::string& text) { seeds.Add("ds_text", std::string(1, char(kind)) + text); };
    CDS_List list, emptyList;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(3, 5);
    for (size_t i = 0; i < values.size(); ++i) {
        list.Add(&values[i].v);
        Value key = Value(double(i));
        if (i % 2 == 1) key = Value("key" + std::to_string(i));
        map.Add(&key.v, &values[i].v);
        stack.Push(&values[i].v);
        queue.Enqueue(&values[i].v);
        Value rank(double(values.size() - i));
        priority.Add(&values[i].v, &rank.v);
        grid.Set(int(i % 3), int(i / 3 % 5), &values[i].v);
    }
    Value dropped;
    queue.DequeueInto(&dropped.v);  // head past slot 0
    add(0, TextOf(list));
    add(0, TextOf(emptyList));
    add(1, TextOf(map));
    add(2, TextOf(grid));
    add(3, TextOf(stack));
    add(4, TextOf(queue));
    add(5, TextOf(priority));
    add(0x11, "f:key:1,f:other:two,");  // the older character form of maps
}

// json_decode and json_parse: texts json_encode and json_stringify write.
void JsonSeeds(Seeds& seeds)
{
    const char* texts[] = {
        "{\"name\":\"plan\",\"items\":[1,2.5,-3e10,true,false,null,\"s\\u00e9\\n\"],\"nested\":{\"a\":{\"b\":[[]]}}}",
        "[1,\"@@nan$$\",\"@@infinity$$\",\"@@-infinity$$\",\"@i64@7fffffffffffffff$i64$\",\"@ref instance(3)\"]",
        "\"just a string\"",
        "12345678901234567890",
    };
    for (const char* text : texts) {
        Value value = Parsed(text);
        Value written;
        JSON_Stringify(&value.v, false, nullptr, &written.v);
        seeds.Add("json_parse", written.Text());
        Value pretty;
        JSON_Stringify(&value.v, true, nullptr, &pretty.v);
        seeds.Add("json_parse", pretty.Text());
        const int map = JSON_DecodeText(text);
        Value encoded;
        JSON_EncodeMapText(map, false, &encoded.v);
        seeds.Add("json_decode", encoded.Text());
        char* saved = nullptr;
        DSMapToJSON(map, &saved);
        if (saved != nullptr) seeds.Add("json_decode", saved);
        VXFree(saved);
        DS_DestroyMap(map);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    kvfuzz::StartRuntime();
    std::filesystem::remove_all(argv[1]);
    Seeds seeds(argv[1]);
    DsTextSeeds(seeds);
    JsonSeeds(seeds);
    return 0;
}
