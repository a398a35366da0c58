/*
 * Builds values, script arrays, structs, maps and lists in place, without parsing text, then runs
 * the JSON encoder or parser on them and hands back a string or an owning Value. The small RValue
 * makers return plain values that release nothing, while Value releases what it holds. Maps and
 * lists are known by their index in themaps and thelists. No helper here destroys them, so a test
 * that makes one has to, and LiveMaps and LiveLists let it compare counts before and after.
 */
#pragma once
// Shared helpers of the JSON tests: values, maps and lists built directly,
// native method values for filters and revivers, and a planner-like record
// file made by Python.
#include <gtest/gtest.h>

#include <string>

#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/json/json.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/type_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/python_oracle.h"

namespace jsontest {

using Value = kvtest::OwnedValue;
using kvtest::ErrorOf;
using kvtest::Python;

// The whole 64-bit payload is written first, so a maker that later fills another member of the
// value starts from known bits.
inline RValue Raw(uint32_t kind, int64_t payload = 0) {
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}
inline RValue Real(double d) {
    RValue v = Raw(VALUE_REAL);
    v.val = d;
    return v;
}
// The truth value is stored as a real, 1.0 or 0.0, under the bool kind.
inline RValue Bool(bool b) {
    RValue v = Raw(VALUE_BOOL);
    v.val = b ? 1 : 0;
    return v;
}
inline RValue Int64(int64_t i) { return Raw(VALUE_INT64, i); }
// The tag takes the upper 32 bits and the index the lower 32: Ref(2, 5) holds 0x0000000200000005.
// Casting the index to unsigned keeps a negative one from sign-extending over the tag, so index -1
// fills only the lower half.
inline RValue Ref(uint32_t tag, int32_t index) {
    return Raw(VALUE_REF, int64_t((uint64_t(tag) << 32) | uint32_t(index)));
}
// The mark is or-ed into the kind beside VALUE_REAL, so the index still reads as a real but a
// plain comparison of the kind no longer matches.
inline RValue Marked(int index, uint32_t mark) {
    RValue v = Real(index);
    v.kind |= mark;
    return v;
}
inline RValue Object(VXObjectBase* o) {
    RValue v = Raw(VALUE_OBJECT);
    v.pObj = o;
    return v;
}

inline VXObjectBase* NewStruct() {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}
// A new array value of `n` zero (real 0) elements; the caller releases it.
inline Value NewArray(int n) {
    Value a;
    a.v.pRefArray = NewScriptArray(n);
    a.v.kind = VALUE_ARRAY;
    // Rooting comes last, once both pointer and kind describe a complete array.
    a.Root();
    return a;
}
// The array's proxy is on the write-context stack during the copy, so the store knows its
// container; the pop must match the push. The index is not checked here and must be below the
// array's length.
inline void SetElement(Value& array, int i, const RValue& value) {
    PushContextStack(ArrayProxyObject(array.v.pRefArray->m_pProxy));
    COPY_RValue(&array.v.pRefArray->m_Array[i], &value);
    PopContextStack(1);
}

inline int NewMap() {
    DS_AutoMutex lock;
    return themaps.Add(new CDS_Map());
}
inline int NewList() {
    DS_AutoMutex lock;
    return thelists.Add(new CDS_List());
}
// The map index must be that of a live map, as the looked-up pointer is used directly.
inline void MapAdd(int map, const char* key, const RValue& value) {
    Value k(key);
    themaps.Get(map)->Add(&k.v, &value);
}
inline void MapAdd(int map, const RValue& key, const RValue& value) { themaps.Get(map)->Add(&key, &value); }
// The stored value of a key (marks included), or null.
inline const RValue* MapGet(int map, const char* key) {
    Value k(key);
    const MapStore* s = themaps.Get(map)->Find(&k.v);
    // This points into the map's own entry, so read it before changing or destroying the map.
    return s ? &s->m_value : nullptr;
}
inline void ListAdd(int list, const RValue& value) { thelists.Get(list)->Add(&value); }
inline int LiveMaps() {
    int highest, used;
    return CountDsMapEntries(highest, used);
}
inline int LiveLists() {
    int highest, used;
    return CountDsListEntries(highest, used);
}

inline std::string EncodeMap(int map, bool pretty = false) {
    Value out;
    JSON_EncodeMapText(map, pretty, &out.v);
    return out.Text();
}
inline std::string Stringify(const RValue& value, RValue* filter = nullptr, bool pretty = false) {
    Value out;
    // A failed status is recorded without stopping the test, and the text of whatever out holds is
    // still returned.
    EXPECT_EQ(JSON_Stringify(&value, pretty, filter, &out.v), eJsonStatus::Ok);
    return out.Text();
}
// json_parse of a text (no reviver); "error: <description>" on a syntax error.
inline Value Parse(const std::string& text, RValue* reviver = nullptr, bool keepMarkers = false) {
    Value out;
    RValue raw;
    // The text goes in as a C string, so an embedded NUL ends it early. Only a syntax error
    // becomes an "error: " string; raw is not read in that case.
    if (JSON_ParseText(text.c_str(), reviver, keepMarkers, &raw) == eJsonStatus::SyntaxError)
        return Value(std::string("error: ") + g_pJsonParseError);
    out.v = raw;
    return out;
}

// A method value over a native function (a filter or reviver).
inline Value Method(TNativeFunction fn) {
    RValue raw = Object(JS_SetupFunction(fn, 2, false));
    return Value(raw);
}

// Python: a planner-like record file (a map of lists of maps with texts and
// numbers), deterministic, printed as JSON.
inline const char* kPlannerRecordsPy = R"PY(
import json, random, sys
random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
n = int(sys.stdin.read() or "40")
names = ["Algebra", "Biology 2/3", "Chemistry \"lab\"", "Deutsch – Grüße", "Essay\twriting", "日本語", "back\\slash", "ctl\x01\x1f"]
def assignment(i):
    return {"name": random.choice(names) + " " + str(i), "description": "Read pages %d-%d\nthen answer" % (i, i + 7),
            "due": 45000 + i * 1.25, "weight": random.choice([0.1, 0.25, 1, 2.5, 1e-7, 123456789.125]),
            "duration": random.randint(0, 600), "done": random.choice([True, False]), "mark": random.randint(-5, 3000000000),
            "tasks": [{"text": "task %d" % t, "done": t % 2 == 0, "minutes": t * 15} for t in range(random.randint(0, 4))]}
records = {"course%d" % c: [assignment(c * 100 + i) for i in range(n)] for c in range(12)}
records["version"] = 3
records["owner"] = {"name": "Kim", "url": "https://example.org/a/b", "empty": {}, "list": []}
print(json.dumps(records))
)PY";

}  // namespace jsontest
