// JSON conversion engine: text forms, markers, nested marks, structs and
// arrays, filters and revivers, depth and cycles, malformed input; round
// trips checked by Python's json.
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/internal_functions.h"
#include "tests/json/json_test_support.h"
#include "tests/support/loaded_game.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace jsontest;

namespace {

// Type tags as a reference carries them: the tag fills the upper 32 bits of v64 and the index the
// lower 32.
constexpr uint32_t kInstanceTag = 0x4000001;
constexpr uint32_t kSpriteTag = 0x1000001;

// What the native filters and revivers below saw and do.
std::vector<std::string> g_keys;
// What Recorder does to a value after copying it to the result. SetUp empties it, so a test starts
// without a change.
std::function<void(const char* key, RValue& value)> g_change;

// Works as a filter and as a reviver: args[0] is the key and args[1] the value. The result starts
// as a copy, so without g_change the conversion comes out as if there were no callback.
void Recorder(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* key = RValueText(&args[0]);
    // A key that is no string may give a null pointer, from which a std::string must not be built.
    g_keys.push_back(key != nullptr ? key : "(not a string)");
    COPY_RValue(&result, &args[1]);
    if (g_change) g_change(key, result);
}

// Passes values through until the key is "boom", then raises a script error from inside the
// conversion. Tests use it to check what a conversion leaves behind when it is broken off.
void Thrower(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    COPY_RValue(&result, &args[1]);
    const char* key = RValueText(&args[0]);
    if (key != nullptr && std::string(key) == "boom") VXError("filter failed at %s", key);
}

// Loads one game for the suite and checks each test for leaks: the live maps and lists are counted
// before it and must be the same after. A test therefore has to destroy the structures it makes,
// usually through the outermost map. It also checks that conversions put back the globals they
// set.
class Json : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, and the global
        // object the load's link steps make.
        ASSERT_TRUE(kvtest::LoadLinkedGame());
        InstallRuntimeServices();
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override {
        g_keys.clear();
        g_change = nullptr;
        m_maps = LiveMaps();
        m_lists = LiveLists();
    }
    void TearDown() override {
        // Every structure a test made is destroyed with the maps it destroys.
        EXPECT_EQ(LiveMaps(), m_maps);
        EXPECT_EQ(LiveLists(), m_lists);
        // Both pointers belong to a running conversion. They must be null again after it, also
        // when a filter or reviver raised an error.
        EXPECT_EQ(g_pJSON_KVL_InFunc, nullptr);
        EXPECT_EQ(g_pJSON_KVL_Func, nullptr);
        EXPECT_FALSE(g_fInhibitConvert);
        InstallRuntimeServices();  // back from the fakes of a test
        // Cleared after the install, so both hooks end up null whatever the install put there.
        g_ConversionServices.resourceName = nullptr;
        g_NameServices.resourceGetTypeIndex = nullptr;
        g_strictJsonHandling = true;
    }
    int m_maps = 0;
    int m_lists = 0;
};

// ---------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------

TEST_F(Json, EncodeMap_ExampleTexts) {
    const int map = NewMap();
    EXPECT_EQ(EncodeMap(map), "{}");
    EXPECT_EQ(EncodeMap(map, true), "{\n}");
    // A real with a whole value keeps a fraction in the text, which is why 1 is expected as 1.0 in
    // all three formats.
    MapAdd(map, "a", Real(1));
    EXPECT_EQ(EncodeMap(map), R"({"a":1.0})");
    EXPECT_EQ(EncodeMap(map, true), "{\n  \"a\":1.0\n}");
    // DSMapToJSON hands out a text that the caller frees with VXFree. The failed call below leaves
    // the pointer alone, so there is still just one text to free.
    char* spaced = nullptr;
    DSMapToJSON(map, &spaced);
    EXPECT_STREQ(spaced, R"({ "a": 1.0 })");
    DSMapToJSON(-5, &spaced);  // no map: the text stays
    EXPECT_STREQ(spaced, R"({ "a": 1.0 })");
    VXFree(spaced);
    EXPECT_EQ(EncodeMap(map + 1000), "") << "no map there";
    EXPECT_EQ(EncodeMap(-1), "");
    DS_DestroyMap(map);
    // A slot whose map was destroyed gives an empty text, not the "{}" of an empty map.
    EXPECT_EQ(EncodeMap(map), "") << "a destroyed map";
}

TEST_F(Json, Stringify_ScalarTexts) {
    // Reals are written with up to 17 significant digits, enough to read the same double back, so
    // 0.1 shows as 0.10000000000000001. Int32 values get no fraction. Kinds without a JSON form
    // give null, as does a pointer value that is zero.
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(1), "1.0"},
        {Real(0.1), "0.10000000000000001"},
        {Real(-2.5e-300), "-2.5e-300"},
        {Real(1.0 / 3), "0.33333333333333331"},
        {Real(1e21), "1e+21"},
        {Real(-0.0), "-0.0"},
        {Raw(VALUE_INT32, 42), "42"},
        {Raw(VALUE_INT32, -7), "-7"},
        {Bool(true), "true"},
        {Bool(false), "false"},
        {Raw(VALUE_UNDEFINED), "null"},
        {Raw(VALUE_NULL), "null"},
        {Raw(VALUE_VEC3), "null"},
        {Raw(VALUE_ITERATOR), "null"},
        {Raw(VALUE_PTR), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;

    Value text("a/b \"q\" \\ \b\t\n\f\r \x01\x1f\x7f é 日本");
    EXPECT_EQ(Stringify(text.v), "\"a\\/b \\\"q\\\" \\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f é 日本\"");
    EXPECT_EQ(Stringify(Value("").v), "\"\"");

    int dummy = 0;
    RValue pointer = Raw(VALUE_PTR);
    pointer.ptr = &dummy;
    char expected[40];
    // How %p looks depends on the platform, so the expected text is formatted here with the same
    // conversion.
    std::snprintf(expected, sizeof(expected), "\"%p\"", static_cast<void*>(&dummy));
    EXPECT_EQ(Stringify(pointer), expected);
}

// ---------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------

TEST_F(Json, Markers_EncodeAndDecodeBack) {
    // The texts change form at fixed limits. From -2147483647 to 2147483646 an int64 is a plain
    // integer; outside that, up to 2^53 in size, it is written as a real, which is still exact. At
    // 2^53 + 1 a double would round, so the 64 bits go into a marker as hexadecimal.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(std::nan("")), "\"@@nan$$\""},
        {Real(inf), "\"@@infinity$$\""},
        {Real(-inf), "\"@@-infinity$$\""},
        {Int64(0), "0"},
        {Int64(-1), "-1"},
        {Int64(2147483646), "2147483646"},
        {Int64(-2147483647), "-2147483647"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(-2147483648LL), "-2147483648.0"},
        {Int64(int64_t(1) << 53), "9007199254740992.0"},
        {Int64((int64_t(1) << 53) + 1), "\"@i64@20000000000001$i64$\""},
        {Int64(-((int64_t(1) << 53) + 1)), "\"@i64@ffdfffffffffffff$i64$\""},
        {Int64(INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""},
        {Int64(INT64_MIN), "-9.2233720368547758e+18"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stringify(c.value), c.text) << c.text;
        // Through a map and back: the decoded value is the original.
        const int map = NewMap();
        MapAdd(map, "v", c.value);
        const int back = JSON_DecodeText(EncodeMap(map).c_str());
        const RValue* v = MapGet(back, "v");
        ASSERT_NE(v, nullptr) << c.text;
        // What reads back depends on the written form, so the checks go by the original kind, then
        // the range, then whether the text is a marker.
        if (KindOf(&c.value) == VALUE_REAL) {
            EXPECT_EQ(KindOf(v), VALUE_REAL);
            // NaN is unequal to itself, so it needs a check of its own.
            if (std::isnan(c.value.val))
                EXPECT_TRUE(std::isnan(v->val));
            else
                EXPECT_EQ(v->val, c.value.val);
        } else if (c.value.v64 >= -2147483647 && c.value.v64 <= 2147483647) {
            EXPECT_EQ(KindOf(v), VALUE_REAL) << "within 32 bits a number reads back as a real";
            EXPECT_EQ(v->val, double(c.value.v64));
        } else if (c.text[0] == '"') {
            EXPECT_EQ(KindOf(v), VALUE_INT64) << c.text;
            // The marker carries all 64 bits, so even 2^53 + 1 must come back exactly.
            EXPECT_EQ(v->v64, c.value.v64) << c.text;
        } else {
            // These were written with a fraction or an exponent and have lost their integer kind;
            // only the numeric value is compared.
            EXPECT_EQ(REAL_RValue_Ex(v), double(c.value.v64)) << c.text;
        }
        DS_DestroyMap(map);
        DS_DestroyMap(back);
    }
}

TEST_F(Json, Markers_StringsWrittenByScripts) {
    // The last part of the literal needs the delimiter J, because its text contains a closing
    // parenthesis followed by a quote.
    const int map = JSON_DecodeText(
        R"({"n":"@@nan$$","i":"@@infinity$$","m":"@@-infinity$$","big":"@i64@8000000000000000$i64$",)"
        R"("short":"@i64@1$i64$","tooShort":"@i64@$i64$","noEnd":"@i64@12345$i64","bad":"@i64@zz$i64$",)"
        R"J("almost":"@@nan$","plain":"@home","ref":"@ref nothing(1)","refNoArg":"@ref ds_map"})J");
    EXPECT_TRUE(std::isnan(MapGet(map, "n")->val));
    EXPECT_EQ(MapGet(map, "i")->val, std::numeric_limits<double>::infinity());
    EXPECT_EQ(MapGet(map, "m")->val, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(KindOf(MapGet(map, "big")), VALUE_INT64);
    // The digits are read as an unsigned number and then taken as signed, so a set top bit gives
    // the smallest int64.
    EXPECT_EQ(MapGet(map, "big")->v64, INT64_MIN);
    EXPECT_EQ(MapGet(map, "short")->v64, 1) << "11 characters are enough";
    EXPECT_STREQ(RValueText(MapGet(map, "tooShort")), "@i64@$i64$");
    // Ends in "$i64" without the last '$', so the suffix does not match and the text stays a
    // string.
    EXPECT_STREQ(RValueText(MapGet(map, "noEnd")), "@i64@12345$i64");
    EXPECT_EQ(KindOf(MapGet(map, "bad")), VALUE_INT64);
    EXPECT_EQ(MapGet(map, "bad")->v64, 0) << "no hexadecimal digits read";
    EXPECT_STREQ(RValueText(MapGet(map, "almost")), "@@nan$");
    EXPECT_STREQ(RValueText(MapGet(map, "plain")), "@home");
    EXPECT_EQ(KindOf(MapGet(map, "ref")), VALUE_UNDEFINED) << "no such reference type";
    EXPECT_EQ(KindOf(MapGet(map, "refNoArg")), VALUE_UNDEFINED) << "no parenthesis";
    DS_DestroyMap(map);

    // json_parse converts the same way, unless asked to keep the texts.
    EXPECT_TRUE(std::isnan(Parse(R"("@@nan$$")").v.val));
    EXPECT_EQ(Parse(R"("@i64@20000000000001$i64$")").v.v64, (int64_t(1) << 53) + 1);
    // With the third argument true the marker texts are kept as strings.
    EXPECT_EQ(Parse(R"("@@nan$$")", nullptr, true).Text(), "@@nan$$");
    EXPECT_EQ(Parse(R"("@i64@20000000000001$i64$")", nullptr, true).Text(), "@i64@20000000000001$i64$");
}

TEST_F(Json, References_EncodeAndDecode) {
    // Two named assets of different types are enough here: the encoder asks for a name by type and
    // index, and the decoder asks the other hook for an index by name.
    g_ConversionServices.resourceName = [](int type, int index) -> const char* {
        if (type == 1 && index == 3) return "spr_star";
        if (type == 0 && index == 9) return "obj_star";  // another asset type with its own name
        return nullptr;
    };
    g_NameServices.resourceGetTypeIndex = [](const char* name, int* type) {
        *type = std::string(name) == "obj_star" ? 0 : 1;
        // The lookup goes by name alone and reports the type it found, so the decoder has to
        // compare types. That is why obj_star, a valid name with index 9, gives -1 inside a sprite
        // reference.
        return std::string(name) == "spr_star" ? 3 : std::string(name) == "obj_star" ? 9 : -1;
    };
    // Upper bound for instance ids: 100005 is accepted, while 100011 lies above it and reads back
    // as -4.
    g_HandleServices.highestInstanceId = [] { return 100010; };
    const int live = NewMap();
    // Maps, lists, instances and buffers are written by number, sprites by name. A sprite without
    // a name gets -1, and the last two tags are written without parentheses.
    struct Case {
        RValue value;
        std::string text;
    } cases[] = {
        {Ref(DS_TAG_MAP, live), "@ref ds_map(" + std::to_string(live) + ")"},
        {Ref(DS_TAG_LIST, 7), "@ref ds_list(7)"},
        {Ref(kInstanceTag, 100005), "@ref instance(100005)"},
        {Ref(0x8000001, 2), "@ref buffer(2)"},
        {Ref(kSpriteTag, 3), "@ref sprite(spr_star)"},
        {Ref(kSpriteTag, 4), "@ref sprite(-1)"},
        {Ref(0x4000010, 5), "@ref particle_type"},
        {Ref(0x1234, 5), "@ref unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.value), "\"" + c.text + "\"");

    // A text that names a known type still gives a reference when its target is no good; the tag
    // is kept and the index becomes -1, or -4 for an instance. A missing closing parenthesis is
    // accepted.
    struct Back {
        std::string text;
        uint32_t tag;
        int32_t index;
    } backs[] = {
        {"@ref ds_map(" + std::to_string(live) + ")", DS_TAG_MAP, live},
        {"@ref ds_map(" + std::to_string(live + 50) + ")", DS_TAG_MAP, -1},
        {"@ref ds_map(x1)", DS_TAG_MAP, -1},
        {"@ref ds_map(99999999999)", DS_TAG_MAP, -1},
        {"@ref instance(100005)", kInstanceTag, 100005},
        {"@ref instance(5)", kInstanceTag, -4},
        {"@ref instance(100011)", kInstanceTag, -4},
        {"@ref sprite(spr_star)", kSpriteTag, 3},
        {"@ref sprite(obj_star)", kSpriteTag, -1},
        {"@ref sprite(nothing)", kSpriteTag, -1},
        {"@ref sprite(spr_star", kSpriteTag, 3},
    };
    for (const Back& b : backs) {
        Value v = Parse("\"" + b.text + "\"");
        ASSERT_EQ(v.Kind(), VALUE_REF) << b.text;
        // Shifted as unsigned so that no sign bits come into the tag. The lower half is then read
        // as signed: 0xfffffffc is -4.
        EXPECT_EQ(uint32_t(uint64_t(v.v.v64) >> 32), b.tag) << b.text;
        EXPECT_EQ(int32_t(v.v.v64), b.index) << b.text;
    }
    DS_DestroyMap(live);
}

// ---------------------------------------------------------------------------
// Data structures
// ---------------------------------------------------------------------------

TEST_F(Json, NestedMarks_EncodeAsStructuresAndDecodeMarked) {
    // Only a mark makes a number a nested structure. The outer map owns the list and the list owns
    // the inner map, so destroying the outer one at the end clears all three.
    const int outer = NewMap();
    const int inner = NewMap();
    const int list = NewList();
    MapAdd(inner, "x", Value("y").v);
    ListAdd(list, Real(1));
    ListAdd(list, Marked(inner, DS_MARK_MAP));  // the list names the map too
    ListAdd(list, Value("two").v);
    MapAdd(outer, "list", Marked(list, DS_MARK_LIST));
    MapAdd(outer, "plain", Real(list));               // no mark: a number
    MapAdd(outer, "dead", Marked(999, DS_MARK_MAP));  // no map there: null
    MapAdd(outer, "deadList", Marked(998, DS_MARK_LIST));
    const std::string text = EncodeMap(outer);
    // Python reads the text and prints it with sorted names, so the check does not depend on the
    // map's entry order and does not trust the runtime's own reader.
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", text),
              "{\"dead\": null, \"deadList\": null, \"list\": [1.0, {\"x\": \"y\"}, \"two\"], \"plain\": " +
                  std::to_string(list) + ".0}");

    // Decoding marks what it makes; destroying the result destroys all of it.
    const int mapsBefore = LiveMaps();
    const int listsBefore = LiveLists();
    const int back = JSON_DecodeText(text.c_str());
    const RValue* l = MapGet(back, "list");
    ASSERT_NE(l, nullptr);
    // The whole kind is compared: a real with the list mark and no other bits.
    EXPECT_EQ(l->kind, VALUE_REAL | DS_MARK_LIST);
    CDS_List* decoded = thelists.Get(int(l->val));
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->Size(), 3);
    EXPECT_EQ(decoded->GetValue(1)->kind, VALUE_REAL | DS_MARK_MAP);
    // A dead handle was written as null, so it comes back as undefined without a mark.
    EXPECT_EQ(KindOf(MapGet(back, "dead")), VALUE_UNDEFINED);
    // Two maps, the root and the one inside the list, and one list. The null members made none.
    EXPECT_EQ(LiveMaps(), mapsBefore + 2);
    EXPECT_EQ(LiveLists(), listsBefore + 1);
    DS_DestroyMap(back);
    EXPECT_EQ(LiveMaps(), mapsBefore);
    EXPECT_EQ(LiveLists(), listsBefore);
    DS_DestroyMap(outer);  // destroys the list, and through it the inner map
}

TEST_F(Json, MapKeys_NonStringKeysAsText) {
    // The number 1 and the string "1" are separate keys in the map but share the member name "1",
    // so three entries become two members. 2.5 is written with two decimals as "2.50".
    const int map = NewMap();
    MapAdd(map, Real(1), Value("number").v);
    MapAdd(map, Real(2.5), Bool(true));
    MapAdd(map, Value("1").v, Value("string").v);  // same text as the number 1
    const std::string text = EncodeMap(map);
    EXPECT_EQ(Python("import json,sys; d=json.load(sys.stdin); print(len(d), sorted(d))", text), "2 ['1', '2.50']");
    // One member keeps the later value at the earlier position.
    std::string later;
    // Which of the two entries comes later is up to the map's own order, so the test walks the map
    // to find out and does not rely on insertion order.
    themaps.Get(map)->ForEachEntry([&](MapStore* e) {
        if (std::string(VXValueText(e->m_key).c_str()) == "1") later = RValueText(&e->m_value);
    });
    EXPECT_NE(text.find("\"1\":\"" + later + "\""), std::string::npos) << text;
    DS_DestroyMap(map);
}

TEST_F(Json, Decode_RootsAndFailures) {
    // A root that is no object goes under "default". When the text is empty, is null or does not
    // parse, "default" holds the text itself, spaces included. Trailing characters are ignored,
    // and of two equal names the later value counts.
    struct Case {
        const char* text;
        const char* expect;  // Python's view of the decoded map, re-encoded
    } cases[] = {
        {"[1,2]", R"({"default": [1.0, 2.0]})"},
        {"oops", R"({"default": "oops"})"},
        {"null", R"({"default": "null"})"},
        {"", R"({"default": ""})"},
        {"   ", R"({"default": "   "})"},
        {"\"text\"", R"({"default": "text"})"},
        {"12", R"({"default": 12.0})"},
        {"true", R"({"default": 1.0})"},
        {R"({"b":true,"c":false,"n":null})", R"({"b": 1.0, "c": 0.0, "n": null})"},
        {"{} x", "{}"},
        {"{\"a\":1", R"({"default": "{\"a\":1"})"},
        {R"({"a":1,"a":2})", R"({"a": 2.0})"},
    };
    for (const Case& c : cases) {
        const int map = JSON_DecodeText(c.text);
        // Printing through Python evens out spacing and order, so the expected texts are in
        // Python's form and not the encoder's.
        EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", EncodeMap(map)),
                  std::string(c.expect))
            << c.text;
        DS_DestroyMap(map);
    }
    // A bare number is wrapped under "default" like a root that is no object.
    const int number = JSON_DecodeNumber(5.5);
    EXPECT_EQ(MapGet(number, "default")->val, 5.5);
    DS_DestroyMap(number);
}

TEST_F(Json, Decode_Integers) {
    const int map = JSON_DecodeText(
        R"({"a":2147483647,"b":-2147483647,"c":-2147483648,"d":3000000000,"e":18446744073709551615,"f":1.5,"g":-0})");
    // The kind follows the size: reals within plus or minus 2147483647, then int64, then reals
    // again beyond the int64 range. So b is a real, c one below it is an int64, and e is a real
    // rounded to 2^64.
    struct Case {
        const char* key;
        uint32_t kind;
        double value;
    } cases[] = {
        {"a", VALUE_REAL, 2147483647.0},  {"b", VALUE_REAL, -2147483647.0},          {"c", VALUE_INT64, -2147483648.0},
        {"d", VALUE_INT64, 3000000000.0}, {"e", VALUE_REAL, 18446744073709551615.0}, {"f", VALUE_REAL, 1.5},
        {"g", VALUE_REAL, 0.0},
    };
    for (const Case& c : cases) {
        const RValue* v = MapGet(map, c.key);
        EXPECT_EQ(KindOf(v), c.kind) << c.key;
        // Reads an int64 and a real alike as a double, so one column of expected values serves
        // both kinds.
        EXPECT_EQ(REAL_RValue_Ex(v), c.value) << c.key;
    }
    DS_DestroyMap(map);
    // json_parse follows the same rule for numbers, but keeps true as a boolean where a map gets
    // 1.0.
    EXPECT_EQ(Parse("3000000000").Kind(), VALUE_INT64);
    EXPECT_EQ(Parse("-5").Kind(), VALUE_REAL);
    EXPECT_EQ(Parse("true").Kind(), VALUE_BOOL);
}

TEST_F(Json, SecureMapText_ToAndFromMaps) {
    // The index -1 asks for a new map. Neither text below yields one, and the result -1 means
    // there is nothing to destroy.
    EXPECT_EQ(JSONToDSMap("{oops", -1), -1);
    EXPECT_EQ(JSONToDSMap("null", -1), -1);
    const int made = JSONToDSMap(R"({"a":1,"b":{"c":[1]}})", -1);
    ASSERT_GE(made, 0);
    EXPECT_EQ(themaps.Get(made)->Size(), 2);
    const int empty = JSONToDSMap("[1,2]", -1);
    EXPECT_EQ(themaps.Get(empty)->Size(), 0) << "a root that is no object adds nothing";

    // Into a live map: present keys keep their values, and what was made
    // for them is not left behind.
    const int maps = LiveMaps();
    // The result is -1 for a live target even when members were added, so success shows only in
    // the map's contents. Here "a" is refused and "d" is stored.
    EXPECT_EQ(JSONToDSMap(R"({"a":{"x":1},"d":"new"})", made), -1);
    EXPECT_EQ(MapGet(made, "a")->val, 1.0);
    EXPECT_STREQ(RValueText(MapGet(made, "d")), "new");
    EXPECT_EQ(LiveMaps(), maps);
    // No map has this index; nothing may be made for the text, or the count in TearDown would be
    // off.
    EXPECT_EQ(JSONToDSMap("{}", made + 100), -1);
    DS_DestroyMap(made);
    DS_DestroyMap(empty);
}

// The converters over json-c values made here (not read from text): maps
// and lists with their marks, an array found under a key, scalars, structs
// and arrays for scripts; and an array encoded back.
TEST_F(Json, JsoncValues_ThroughTheConverters) {
    // Adding a child to a json-c container hands over the reference, so the single put of root at
    // the end frees the whole tree, tasks included.
    json_object* root = json_object_new_object();
    json_object* tasks = json_object_new_array();
    json_object_array_add(tasks, json_object_new_string("read"));
    json_object_array_add(tasks, nullptr);  // JSON null
    json_object_array_add(tasks, json_object_new_object());
    json_object_object_add(root, "tasks", tasks);
    json_object_object_add(root, "done", json_object_new_boolean(1));
    // 2^40 is outside the 32-bit range, so the map holds it as an int64, and it is encoded as
    // 1099511627776.0.
    json_object_object_add(root, "big", json_object_new_int64(int64_t(1) << 40));
    json_object_object_add(root, "nan", json_object_new_string("@@nan$$"));

    // The conversion does not use up the tree; root is read again by the calls below.
    const int map = json_parse(root);
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", EncodeMap(map)),
              R"({"big": 1099511627776.0, "done": 1.0, "nan": "@@nan$$", "tasks": ["read", null, {}]})");
    EXPECT_EQ(MapGet(map, "tasks")->kind, VALUE_REAL | DS_MARK_LIST);
    EXPECT_EQ(KindOf(MapGet(map, "big")), VALUE_INT64);
    EXPECT_TRUE(std::isnan(MapGet(map, "nan")->val));
    DS_DestroyMap(map);

    const int list = NewList();
    // Adds the three elements to whatever the list holds. True also covers the calls that find no
    // array, so the size below is what shows that those added nothing.
    EXPECT_TRUE(json_parse_array_to_list(root, "tasks", thelists.Get(list)));
    EXPECT_TRUE(json_parse_array_to_list(root, "done", thelists.Get(list))) << "no array under that key: nothing added";
    EXPECT_TRUE(json_parse_array_to_list(root, "missing", thelists.Get(list)));
    EXPECT_EQ(thelists.Get(list)->Size(), 3);
    EXPECT_EQ(thelists.Get(list)->GetValue(2)->kind, VALUE_REAL | DS_MARK_MAP);
    // A null key means that the value itself is the array. The same three elements are added
    // again, which makes six.
    EXPECT_TRUE(json_parse_array_to_list(tasks, nullptr, thelists.Get(list)));
    EXPECT_EQ(thelists.Get(list)->Size(), 6);
    // Also destroys the two maps that the list names by their marks.
    DS_DestroyList(list);

    Value scalar;
    json_value(json_object_object_get(root, "done"), &scalar.v);
    EXPECT_EQ(KindOf(&scalar.v), VALUE_REAL);
    FREE_RValue(&scalar.v);
    json_value(tasks, &scalar.v);
    EXPECT_EQ(KindOf(&scalar.v), VALUE_UNDEFINED) << "a container is no scalar";

    Value parsed;
    ASSERT_EQ(json_parse_ext(&parsed.v, "", root), eJsonStatus::Ok);
    ASSERT_EQ(parsed.Kind(), VALUE_OBJECT);
    // The struct form keeps the boolean that the map form turned into a real above.
    EXPECT_EQ(KindOf(parsed.v.pObj->FindValue("done")), VALUE_BOOL);
    const RValue* array = parsed.v.pObj->FindValue("tasks");
    ASSERT_EQ(KindOf(array), VALUE_ARRAY);
    // EncodeArray builds a tree of its own with a reference for the caller, so it needs a put
    // besides the one for root.
    json_object* back = EncodeArray(array->pRefArray);
    EXPECT_STREQ(json_object_to_json_string_ext(back, JSON_C_TO_STRING_PLAIN), R"(["read",null,{}])");
    json_object_put(back);
    json_object_put(root);
}

// ---------------------------------------------------------------------------
// Structs and arrays
// ---------------------------------------------------------------------------

TEST_F(Json, Stringify_StructsAndArrays) {
    // The inner struct is encoded alone, inside an array and inside a struct, so the same writer
    // is seen at three depths.
    VXObjectBase* s = NewStruct();
    s->Add("name", "Kim", 7);
    s->Add("age", 12.0, 7);
    Value list = NewArray(3);
    SetElement(list, 0, Real(1));
    SetElement(list, 1, Value("two").v);
    VXObjectBase* inner = NewStruct();
    inner->Add("ok", true, 7);
    SetElement(list, 2, Object(inner));
    s->Add("list", list.v, 7);
    EXPECT_EQ(Stringify(Object(inner)), R"({"ok":true})");
    EXPECT_EQ(Stringify(list.v), R"([1.0,"two",{"ok":true}])");
    // Pretty printing indents by two spaces for each level and keeps the colon without a space.
    EXPECT_EQ(Stringify(list.v, nullptr, true), "[\n  1.0,\n  \"two\",\n  {\n    \"ok\":true\n  }\n]");
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", Stringify(Object(s))),
              "{\"age\": 12.0, \"list\": [1.0, \"two\", {\"ok\": true}], \"name\": \"Kim\"}");
    // Written with no line between the brackets here; only the pretty form breaks empty
    // containers.
    EXPECT_EQ(Stringify(NewArray(0).v), "[]");
    EXPECT_EQ(Stringify(Object(NewStruct())), "{}");
}

// A container that is met again while it is still being written becomes null. One that was
// finished before is written in full again, so the rule goes by the path from the root and not by
// everything seen so far.
TEST_F(Json, Cycles_EndInNull) {
    VXObjectBase* s = NewStruct();
    s->Add("self", s, 7);
    EXPECT_EQ(Stringify(Object(s)), R"({"self":null})");

    Value a = NewArray(2);
    SetElement(a, 0, Real(1));
    SetElement(a, 1, a.v);
    EXPECT_EQ(Stringify(a.v), "[1.0,null]");
    SetElement(a, 1, Real(0));  // the array no longer holds itself

    // Shared but not cyclic: written every time it occurs.
    VXObjectBase* shared = NewStruct();
    shared->Add("v", 1.0, 7);
    Value pair = NewArray(2);
    SetElement(pair, 0, Object(shared));
    SetElement(pair, 1, Object(shared));
    EXPECT_EQ(Stringify(pair.v), R"([{"v":1.0},{"v":1.0}])");

    const int map = NewMap();
    const int list = NewList();
    // Three loops at once: the map holds itself, the list holds itself, and each holds the other.
    // Within "l" both are still open, so both of its elements are null.
    MapAdd(map, "me", Marked(map, DS_MARK_MAP));
    MapAdd(map, "l", Marked(list, DS_MARK_LIST));
    ListAdd(list, Marked(list, DS_MARK_LIST));
    ListAdd(list, Marked(map, DS_MARK_MAP));
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", EncodeMap(map)),
              "{\"l\": [null, null], \"me\": null}");
    DS_DestroyMap(map);  // the cascade destroys each structure once
    // The list is destroyed through the mark in the map, although it also names the map and
    // itself.
    EXPECT_FALSE(thelists.Live(list));
}

TEST_F(Json, Depth_DeepStructuresEndInNullAndReadBack) {
    // A chain of lists deeper than the limit: the part beyond it is null,
    // and the text reads back.
    const int root = NewMap();
    int parent = NewList();
    MapAdd(root, "chain", Marked(parent, DS_MARK_LIST));
    // Together with the first list this makes JSON_MAX_DEPTH + 41 lists below the root map, well
    // beyond what is written.
    for (int i = 0; i < JSON_MAX_DEPTH + 40; ++i) {
        const int child = NewList();
        ListAdd(parent, Marked(child, DS_MARK_LIST));
        parent = child;
    }
    const std::string text = EncodeMap(root);
    // Counts the nested containers, the root map being the first and the closing null adding
    // nothing. The result is one below the limit, and the check after it shows that the reader
    // accepts that depth.
    EXPECT_EQ(Python("import json,sys\n"
                     "def depth(x):\n"
                     "    if isinstance(x, dict): return 1 + max([depth(v) for v in x.values()], default=0)\n"
                     "    if isinstance(x, list): return 1 + max([depth(v) for v in x], default=0)\n"
                     "    return 0\n"
                     "print(depth(json.load(sys.stdin)))",
                     text),
              std::to_string(JSON_MAX_DEPTH - 1));
    const int back = JSON_DecodeText(text.c_str());
    EXPECT_EQ(MapGet(back, "chain")->kind, VALUE_REAL | DS_MARK_LIST) << "the written text reads back";
    DS_DestroyMap(back);
    DS_DestroyMap(root);

    // Text nested beyond the limit is refused, by both decoders.
    const std::string deep = std::string(JSON_MAX_DEPTH + 1, '[') + std::string(JSON_MAX_DEPTH + 1, ']');
    EXPECT_EQ(Parse(deep).Text(), "error: nesting too deep");
    // json_decode has no error result: text that is too deep is kept whole as a string under
    // "default".
    const int refused = JSON_DecodeText(deep.c_str());
    EXPECT_EQ(themaps.Get(refused)->Size(), 1);
    EXPECT_EQ(KindOf(MapGet(refused, "default")), VALUE_STRING);
    DS_DestroyMap(refused);
    // One level below the limit is accepted, which bounds the refusal from the other side.
    const std::string fits = std::string(JSON_MAX_DEPTH - 1, '[') + std::string(JSON_MAX_DEPTH - 1, ']');
    EXPECT_EQ(Parse(fits).Kind(), VALUE_ARRAY);
    // A megabyte of openings fails at once.
    EXPECT_EQ(Parse(std::string(1 << 20, '[')).Text(), "error: nesting too deep");
}

// ---------------------------------------------------------------------------
// json_parse
// ---------------------------------------------------------------------------

TEST_F(Json, Parse_StructsArraysAndScalars) {
    Value v = Parse(R"({"name":"Kim","n":[1,true,null,{"x":"@@infinity$$"}],"e":{}})");
    ASSERT_EQ(v.Kind(), VALUE_OBJECT);
    VXObjectBase* s = v.v.pObj;
    // Structs made from JSON carry this class name, which the oracle sets in the same way.
    EXPECT_STREQ(s->m_pClass, "___struct___");
    EXPECT_STREQ(RValueText(s->FindValue("name")), "Kim");
    const RValue* n = s->FindValue("n");
    ASSERT_EQ(KindOf(n), VALUE_ARRAY);
    // Asserted before the elements are read, so a shorter array cannot be indexed past its end.
    ASSERT_EQ(n->pRefArray->length, 4);
    EXPECT_EQ(n->pRefArray->m_Array[0].val, 1.0);
    EXPECT_EQ(KindOf(&n->pRefArray->m_Array[1]), VALUE_BOOL);
    EXPECT_EQ(KindOf(&n->pRefArray->m_Array[2]), VALUE_UNDEFINED);
    const RValue* x = n->pRefArray->m_Array[3].pObj->FindValue("x");
    // Markers are converted at any depth, here in a struct inside an array inside a struct.
    EXPECT_EQ(x->val, std::numeric_limits<double>::infinity());
    EXPECT_EQ(Stringify(*s->FindValue("e")), "{}");
    EXPECT_EQ(Parse("null").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Parse("\"x\"").Text(), "x");
    EXPECT_EQ(Parse(" 2.5 ").v.val, 2.5);
    EXPECT_EQ(Parse("\"a\\u0000b\"").Text(), "a") << "script strings end at a NUL";
    // Member names need not be identifiers: empty, with a space and outside ASCII all work.
    Value odd = Parse(R"({"":1,"a b":2,"ключ":3})");
    EXPECT_EQ(odd.v.pObj->FindValue("")->val, 1.0);
    EXPECT_EQ(odd.v.pObj->FindValue("a b")->val, 2.0);
    EXPECT_EQ(odd.v.pObj->FindValue("ключ")->val, 3.0);

    Value none;
    // A null pointer is a success with undefined as its value, unlike the empty text, which is a
    // syntax error.
    EXPECT_EQ(JSON_ParseText(nullptr, nullptr, false, &none.v), eJsonStatus::Ok);
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED) << "no text: undefined, no error";
}

TEST_F(Json, Parse_MalformedTextRefused) {
    // A text cut short reports the end of data, a wrong character the separator it stands in for.
    // Some errors come from behind a complete value: "0x10" is read as 0, and x10 is then left
    // over.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "unexpected end of data"},
        {"{", "unexpected end of data"},
        {"[1,", "unexpected end of data"},
        {"\"abc", "unexpected end of data"},
        {"tru", "unexpected end of data"},
        {"{\"a\" 1}", "object property name separator ':' expected"},
        {"[1 2]", "array value separator ',' expected"},
        {"]", "unexpected character"},
        {".5", "unexpected character"},
        {"{}   x", "extra characters at the end of JSON"},
        {"[1] [2]", "extra characters at the end of JSON"},
        {"0x10", "extra characters at the end of JSON"},
        {"null x", "extra characters at the end of JSON"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text).Text(), std::string("error: ") + c.error) << c.text;

    g_strictJsonHandling = false;  // both settings of option bit 30 in one suite; TearDown puts the default back
    Value lax = Parse("{}   x");
    ASSERT_EQ(lax.Kind(), VALUE_OBJECT) << "trailing text is ignored when strict handling is off";
    EXPECT_EQ(Stringify(lax.v), "{}");
    // Lax handling forgives only what follows the value; an error inside it is still reported.
    EXPECT_EQ(Parse("{\"a\" 1}").Text(), "error: object property name separator ':' expected");
}

TEST_F(Json, Parse_CommentAtTheEndStaysInsideTheText) {
    // The tokenizer reports the end of a comment that closes the text one
    // byte past the terminator; each text sits in a block of its exact size
    // so the sanitizer sees any read beyond it.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"1//", "1.0"}, {"1//x", "1.0"}, {"[2]//", "[2.0]"}, {"1/**/", "1.0"}, {"1 // note", "1.0"}, {"1/", "error: "},
    };
    for (const Case& c : cases) {
        // The terminator is counted in, so the block ends right behind it and a read one byte
        // further leaves the allocation.
        const size_t size = std::strlen(c.text) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), c.text, size);
        RValue raw;
        const eJsonStatus status = JSON_ParseText(exact.get(), nullptr, false, &raw);
        // An error is acceptable only for the row that expects one; raw is not used in that case.
        if (status == eJsonStatus::SyntaxError) {
            EXPECT_EQ(std::string(c.result), "error: ") << c.text << ": " << g_pJsonParseError;
            continue;
        }
        Value value;
        value.v = raw;
        EXPECT_EQ(Stringify(value.v), c.result) << c.text;
        // The same exact block goes through json_decode too, whose only promise checked here is
        // that a live map comes back.
        const int map = JSON_DecodeText(exact.get());
        EXPECT_TRUE(themaps.Live(map));
        DS_DestroyMap(map);
    }
}

TEST_F(Json, Malformed_NeverCrashes) {
    // Cut and damaged forms of a real record file, through every decoder.
    std::string text = Python(kPlannerRecordsPy, "3");
    // The size is asserted because positions below are taken modulo it, and an empty text from a
    // failed Python run would divide by zero.
    ASSERT_GT(text.size(), 1000u);
    std::mt19937 random(12345);
    const char noise[] = "{}[],:\"\\u0@ \x01\xff\xc3";
    for (int round = 0; round < 400; ++round) {
        // Even rounds use a prefix, from nothing up to one byte short of the whole. Odd rounds
        // replace it with the full text and overwrite five bytes.
        std::string damaged = text.substr(0, random() % text.size());
        if (round % 2 == 1) {
            damaged = text;
            // The size of the array less one leaves out its terminator, so no NUL gets into the
            // text to cut it short.
            for (int k = 0; k < 5; ++k) damaged[random() % damaged.size()] = noise[random() % (sizeof(noise) - 1)];
        }
        const int map = JSON_DecodeText(damaged.c_str());
        // json_decode returns a map for damaged text as well, so there is always one to destroy;
        // the secure form below may return -1 instead.
        EXPECT_TRUE(themaps.Live(map));
        DS_DestroyMap(map);
        Value parsed = Parse(damaged);
        const int secure = JSONToDSMap(damaged.c_str(), -1);
        if (secure >= 0) DS_DestroyMap(secure);
    }
}

// ---------------------------------------------------------------------------
// Filters and revivers
// ---------------------------------------------------------------------------

TEST_F(Json, Reviver_SeesChildrenFirstAndReplaces) {
    Value reviver = Method(Recorder);
    Value v = Parse("[1,2,3]", &reviver.v);
    // Array elements come from the last to the first, and the root comes last with an empty key.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"2", "1", "0", ""}));

    g_keys.clear();
    g_change = [](const char* key, RValue& value) {
        if (std::string(key) == "b") {
            // The old value is released before the new string is written over it.
            FREE_RValue(&value);
            VXCreateString(&value, "changed");
        }
    };
    Value s = Parse(R"({"a":{"b":1,"c":[true]},"d":"@@nan$$"})", &reviver.v);
    // Object members are visited in text order and a container after its contents: "b", then "c"
    // once its element "0" is done, then "a" itself.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"b", "0", "c", "a", "d", ""}));
    EXPECT_STREQ(RValueText(s.v.pObj->FindValue("a")->pObj->FindValue("b")), "changed");
    EXPECT_TRUE(std::isnan(s.v.pObj->FindValue("d")->val)) << "the reviver sees converted markers";

    // A reviver that cannot be called is ignored: the text is parsed as if none was given, with no
    // calls and no error.
    Value notCallable(3.0);
    g_keys.clear();
    Parse("[1]", &notCallable.v);
    EXPECT_TRUE(g_keys.empty());
}

TEST_F(Json, Filter_KeysAndReplacement) {
    Value filter = Method(Recorder);
    VXObjectBase* s = NewStruct();
    s->Add("secret", "hidden", 7);
    Value arr = NewArray(2);
    SetElement(arr, 0, Real(1));
    SetElement(arr, 1, Real(2));
    s->Add("arr", arr.v, 7);
    // The filter's result is what gets written. Freeing "secret" leaves it undefined and so null,
    // while the reals inside the array are multiplied by ten on their own calls.
    g_change = [](const char* key, RValue& value) {
        if (std::string(key) == "secret")
            FREE_RValue(&value);  // undefined: null
        else if (KindOf(&value) == VALUE_REAL)
            value.val *= 10;
    };
    const std::string text = Stringify(Object(s), &filter.v);
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", text),
              "{\"arr\": [10.0, 20.0], \"secret\": null}");
    std::vector<std::string> keys = g_keys;
    // Sorted because the order of struct members is not what this test is about; the root's place
    // at the front is checked separately.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"", "0", "1", "arr", "secret"}));
    EXPECT_EQ(g_keys.front(), "") << "the root first";

    // Maps and lists pass their keys too; the filter may replace a nested
    // structure with anything.
    const int map = NewMap();
    const int list = NewList();
    ListAdd(list, Value("x").v);
    MapAdd(map, "items", Marked(list, DS_MARK_LIST));
    MapAdd(map, "count", Real(1));
    g_keys.clear();
    g_change = [](const char* key, RValue& value) {
        if (std::string(key) == "items") {
            FREE_RValue(&value);
            VXCreateString(&value, "gone");
        }
    };
    // The filter needs a value as its root, so the map is passed as a marked handle.
    RValue handle = Marked(map, DS_MARK_MAP);
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))",
                     Stringify(handle, &filter.v)),
              "{\"count\": 1.0, \"items\": \"gone\"}");
    // The root, "items" and "count". The list's element "x" gets no call, because the list was
    // replaced before the walk could enter it.
    EXPECT_EQ(g_keys.size(), 3u);
    // The filter changed only its result. The map still names the list and destroys it here.
    DS_DestroyMap(map);
}

namespace {

// The filter's calls in their order as "key=value" (structs {} and arrays []),
// the JSON text of a conversion walked depth first: each value's own call
// comes before the calls of its members or elements.
std::string CallText(const char* key, json_object* value) {
    std::string text = std::string(key) + "=";
    switch (json_object_get_type(value)) {
    case json_type_object:
        return text + "{}";
    case json_type_array:
        return text + "[]";
    default:
        return text + json_object_get_string(value);
    }
}
void DepthFirstCalls(const char* key, json_object* value, std::vector<std::string>* calls) {
    calls->push_back(CallText(key, value));
    if (json_object_is_type(value, json_type_object)) {
        json_object_object_foreach(value, name, member) DepthFirstCalls(name, member, calls);
    } else if (json_object_is_type(value, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(value); ++i)
            DepthFirstCalls(std::to_string(i).c_str(), json_object_array_get_idx(value, i), calls);
    }
}

}  // namespace

TEST_F(Json, Filter_MembersInWalkOrderEachReadAfterTheOneBefore) {
    // {a: {x: 1, l: [2, {z: 3}]}, p, q}: after each of its calls the filter
    // sets p and q to the number of calls so far. The calls go depth first,
    // and each member is read just before its own call, after the calls of
    // the members walked before it: p and q hold their own call's position.
    VXObjectBase* s = NewStruct();
    // With its root this structure makes nine calls: root, a, x, l, 0, 1, z, p and q. If a is
    // walked first, p is call 7 counted from 0 and q is call 8.
    VXObjectBase* a = NewStruct();
    a->Add("x", 1.0, 7);
    VXObjectBase* inner = NewStruct();
    inner->Add("z", 3.0, 7);
    Value l = NewArray(2);
    SetElement(l, 0, Real(2));
    SetElement(l, 1, Object(inner));
    a->Add("l", l.v, 7);
    s->Add("a", a, 7);
    s->Add("p", 0.0, 7);
    s->Add("q", 0.0, 7);

    // Statics, so the lambda can reach them without captures. They outlive the test, hence the
    // clearing.
    static std::vector<std::string> calls;
    static VXObjectBase* root;
    calls.clear();
    root = s;
    g_change = [](const char* key, RValue& value) {
        std::string text = std::string(key) + "=";
        if (KindOf(&value) == VALUE_OBJECT) {
            text += "{}";
        } else if (KindOf(&value) == VALUE_ARRAY) {
            text += "[]";
        } else {
            // Formatted by json-c so that it matches CallText. Reading val is enough, as the
            // scalars in this structure are all reals.
            json_object* number = json_object_new_double(value.val);
            text += json_object_to_json_string_ext(number, JSON_C_TO_STRING_PLAIN);
            json_object_put(number);
        }
        calls.push_back(text);
        // Set after the push, so the first call stores 1. A member read just before its own call
        // thus holds the number of calls before it, which is its position.
        root->Add("p", double(calls.size()), 7);
        root->Add("q", double(calls.size()), 7);
    };
    Value filter = Method(Recorder);
    const std::string text = Stringify(Object(s), &filter.v);

    // The deleter releases the tree even when an assertion below leaves the test early.
    std::unique_ptr<json_object, int (*)(json_object*)> parsed(json_tokener_parse(text.c_str()), json_object_put);
    ASSERT_NE(parsed, nullptr) << text;
    std::vector<std::string> expected;
    // The output itself gives the expected order: walked depth first, its values must match the
    // recorded calls one by one.
    DepthFirstCalls("", parsed.get(), &expected);
    EXPECT_EQ(calls, expected) << text;
    ASSERT_EQ(calls.size(), 9u) << text;
    int seen = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        for (const char* name : {"p", "q"}) {
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix.
            if (calls[i].rfind(std::string(name) + "=", 0) != 0) continue;
            ++seen;
            EXPECT_EQ(calls[i], std::string(name) + "=" + std::to_string(i) + ".0") << "read after the calls before it";
        }
    }
    // Makes sure the loop really checked both members and did not pass by finding none.
    EXPECT_EQ(seen, 2);
}

TEST_F(Json, Filter_ExceptionStopsTheMemberWalk) {
    // A filter that leaves a script exception unwinding at the first member:
    // the member after it is not read (its getter does not run).
    static int getterCalls;
    // Counts how often a member is read, which tells reading a member apart from calling the
    // filter on it.
    const auto getter = [](RValue& result, CInstance*, CInstance*, int, RValue*) {
        ++getterCalls;
        result = Real(7);
    };
    const auto unwinder = [](RValue& result, CInstance*, CInstance*, int, RValue* args) {
        COPY_RValue(&result, &args[1]);
        // The root has an empty key and is let through, so the unwinding starts at the first
        // member.
        if (*RValueText(&args[0]) != '\0') g_fDoExceptionUnwind = true;
    };
    VXObjectBase* t = NewStruct();
    t->Add("p", CreateProperty(nullptr, getter, nullptr), 7);
    t->Add("q", CreateProperty(nullptr, getter, nullptr), 7);
    getterCalls = 0;
    // A walk without a filter, to show that both getters do run; the single run expected below
    // would prove nothing otherwise.
    ForEachEncodedVariable(t, [](const char*, const RValue*) {});
    ASSERT_EQ(getterCalls, 2) << "the walk reads both through their getters";

    getterCalls = 0;
    Value filter = Method(unwinder);
    Value out;
    RValue value = Object(t);
    EXPECT_EQ(JSON_Stringify(&value, false, &filter.v, &out.v), eJsonStatus::Unwinding);
    // Cleared by hand before anything else runs, since the flag is global and would make later
    // script calls look as if they were unwinding.
    g_fDoExceptionUnwind = false;
    EXPECT_EQ(getterCalls, 1);
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST_F(Json, Filter_NestedConversionsAndExceptions) {
    // A filter may itself convert; each conversion keeps its own filter.
    static std::string inner;
    // Runs while the outer conversion is inside its filter. The inner one has no filter, so it
    // must neither call Recorder nor lose the outer filter when it ends.
    g_change = [](const char* key, RValue&) {
        if (std::string(key) == "a") {
            Value v = NewArray(1);
            SetElement(v, 0, Real(5));
            Value out;
            JSON_Stringify(&v.v, false, nullptr, &out.v);
            inner = out.Text();
        }
    };
    Value filter = Method(Recorder);
    VXObjectBase* s = NewStruct();
    s->Add("a", 1.0, 7);
    EXPECT_EQ(Stringify(Object(s), &filter.v), R"({"a":1.0})");
    EXPECT_EQ(inner, "[5.0]");
    EXPECT_EQ(g_pJSON_KVL_InFunc, nullptr);

    // A filter that throws: the exception passes, nothing stays behind.
    Value thrower = Method(Thrower);
    VXObjectBase* t = NewStruct();
    t->Add("ok", 1.0, 7);
    t->Add("boom", 2.0, 7);
    const int map = NewMap();
    MapAdd(map, "boom", Real(1));
    // Structs and maps are walked by different code, so the error is raised once inside each of
    // them.
    for (RValue value : {Object(t), Marked(map, DS_MARK_MAP)}) {
        Value out;
        EXPECT_EQ(ErrorOf([&] { JSON_Stringify(&value, false, &thrower.v, &out.v); }), "filter failed at boom");
        // The result stays undefined when the error passes through; no half-written text is handed
        // out.
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(g_pJSON_KVL_InFunc, nullptr);
    }
    // Encodes the struct whose conversion was broken off. If it still counted as being written, it
    // would be taken for a cycle and come out as null.
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", Stringify(Object(t))),
              "{\"boom\": 2.0, \"ok\": 1.0}")
        << "the visited list was left clean";
    DS_DestroyMap(map);

    // A reviver that throws.
    Value reviver = Method(Thrower);
    Value out;
    // The error comes from a nested member, so it passes through two levels of reading before it
    // gets out.
    EXPECT_EQ(ErrorOf([&] { JSON_ParseText(R"({"x":{"boom":1}})", &reviver.v, false, &out.v); }),
              "filter failed at boom");
    EXPECT_EQ(g_pJSON_KVL_Func, nullptr);
}

// ---------------------------------------------------------------------------
// Round trips against Python
// ---------------------------------------------------------------------------

// Each built-in prints json-c's tree of the value (EncodeValue) in its own
// format, byte for byte: json_stringify and json_encode plain or pretty,
// secure saves spaced; over scalars of every kind (random reals among them),
// every byte in strings, keys that collide, structs, arrays, nested maps and
// lists, cycles and nesting beyond the depth limit.
TEST_F(Json, Texts_JsoncPrintOfTheEncodedTree) {
    // The reference: json-c prints the tree that EncodeValue builds. The text is copied before the
    // put, because json-c's buffer goes away with the object.
    const auto tree = [](const RValue& value, int flags) {
        json_object* o = EncodeValue(nullptr, &value);
        std::string text = json_object_to_json_string_ext(o, flags);
        json_object_put(o);
        return text;
    };
    std::vector<Value> corpus;
    std::mt19937_64 random(12345);
    for (double d : {0.0,
                     -0.0,
                     1.0,
                     -1.5,
                     0.1,
                     1.0 / 3,
                     100.0,
                     1e15,
                     1e16,
                     1e17,
                     1e21,
                     2e22,
                     123456789012345680.0,
                     5e-324,
                     2.2250738585072014e-308,
                     1.7976931348623157e308,
                     2.5e-7,
                     1e-5,
                     0.0001,
                     45000.0,
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        corpus.emplace_back(d);
    // Each number is used twice. Its raw bits as a double reach NaNs, subnormals and extreme
    // exponents; shifted right by 0 to 63 places it gives whole numbers of every magnitude.
    for (int i = 0; i < 400; ++i) {
        const uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        corpus.emplace_back(d);
        corpus.emplace_back(double(int64_t(bits) >> (bits % 64)));
    }
    for (int64_t i : {int64_t(0), int64_t(-2147483647), int64_t(2147483646), int64_t(2147483647),
                      int64_t(-2147483648LL), int64_t(1) << 53, (int64_t(1) << 53) + 1, INT64_MAX, INT64_MIN})
        corpus.emplace_back(Int64(i));
    for (int32_t i : {0, -7, INT32_MAX, INT32_MIN}) corpus.emplace_back(Raw(VALUE_INT32, uint32_t(i)));
    corpus.emplace_back(Bool(true));
    corpus.emplace_back(Bool(false));
    corpus.emplace_back(Raw(VALUE_UNDEFINED));
    corpus.emplace_back(Raw(VALUE_NULL));
    corpus.emplace_back(Raw(VALUE_PTR));
    std::string bytes;
    // Starts at 1 because script strings end at a NUL. The result is not valid UTF-8, so bytes of
    // that sort are covered as well.
    for (int c = 1; c < 256; ++c) bytes += char(c);
    for (const char* text : {"", "plain", "a/b \"q\" \\ end", "Grüße – 日本語", "tab\tnew\nline"})
        corpus.emplace_back(text);
    corpus.emplace_back(bytes);

    Value array = NewArray(4);
    SetElement(array, 0, Real(1));
    SetElement(array, 1, NewArray(0).v);
    SetElement(array, 3, Value(bytes).v);
    VXObjectBase* s = NewStruct();
    s->Add("name", "Kim", 7);
    s->Add("empty", NewArray(0).v, 7);
    s->Add("list", array.v, 7);
    s->Add("self", s, 7);
    s->Add("inner", NewStruct(), 7);
    // Set last because the struct has to exist first. From here the array holds the struct and the
    // struct holds the array, besides itself.
    SetElement(array, 2, Object(s));
    corpus.emplace_back(array.v);
    corpus.emplace_back(Object(s));

    const int map = NewMap();
    const int list = NewList();
    const int emptyMap = NewMap();
    MapAdd(map, "a/\"b", Real(1));
    MapAdd(map, "list", Marked(list, DS_MARK_LIST));
    MapAdd(map, "me", Marked(map, DS_MARK_MAP));
    MapAdd(map, "empty", Marked(emptyMap, DS_MARK_MAP));
    MapAdd(map, "array", array.v);
    ListAdd(list, Value("x").v);
    // This list has no other name; it is destroyed through the list that holds it.
    ListAdd(list, Marked(NewList(), DS_MARK_LIST));
    // Closes a loop from the list back to the map, besides the map's own entry "me".
    ListAdd(list, Marked(map, DS_MARK_MAP));
    corpus.emplace_back(Marked(map, DS_MARK_MAP));
    corpus.emplace_back(Marked(list, DS_MARK_LIST));
    corpus.emplace_back(Marked(map + 1000, DS_MARK_MAP));  // no map there

    // Keys that are not strings: 1 and "1" share a text, the later value
    // takes the earlier member's place.
    const int mixed = NewMap();
    MapAdd(mixed, Real(1), Value("first").v);
    MapAdd(mixed, "b", Real(2));
    MapAdd(mixed, Value("1").v, Value("second").v);
    MapAdd(mixed, Bool(true), Real(3));
    corpus.emplace_back(Marked(mixed, DS_MARK_MAP));

    Value deep = NewArray(1);
    // With the first array this nests JSON_MAX_DEPTH + 6 levels, so both printers have to cut the
    // value at the same place.
    for (int i = 0; i < JSON_MAX_DEPTH + 5; ++i) {
        Value outer = NewArray(1);
        SetElement(outer, 0, deep.v);
        deep = outer;
    }
    corpus.emplace_back(deep.v);

    for (const Value& v : corpus) {
        EXPECT_EQ(Stringify(v.v), tree(v.v, JSON_C_TO_STRING_PLAIN));
        EXPECT_EQ(Stringify(v.v, nullptr, true), tree(v.v, JSON_C_TO_STRING_PRETTY));
        // The map forms: json_encode (plain, pretty) and secure saves (spaced).
        const int holder = NewMap();
        // Each value is wrapped in a map under "v", with a second member behind it so that a
        // separator follows the value.
        MapAdd(holder, "v", v.v);
        MapAdd(holder, "w", Real(2));
        const RValue marked = Marked(holder, DS_MARK_MAP);
        EXPECT_EQ(EncodeMap(holder), tree(marked, JSON_C_TO_STRING_PLAIN));
        EXPECT_EQ(EncodeMap(holder, true), tree(marked, JSON_C_TO_STRING_PRETTY));
        char* spaced = nullptr;
        DSMapToJSON(holder, &spaced);
        EXPECT_EQ(std::string(spaced), tree(marked, JSON_C_TO_STRING_SPACED));
        VXFree(spaced);
        // Destroying the holder as it is would also destroy the map or list named by v, which
        // later rounds and the end of the test still need. This relies on emptyMap staying empty
        // and alive.
        themaps.Get(holder)->Assign(themaps.Get(emptyMap));  // emptied without destroying what v names
        DS_DestroyMap(holder);
    }
    // The corpus goes first, while the structures its handles name still exist.
    corpus.clear();
    DS_DestroyMap(map);  // with the lists and the empty map it names
    DS_DestroyMap(mixed);
    // Replaces the struct's reference to itself, so that it no longer keeps itself in a loop.
    s->Add("self", 0.0, 7);
}

TEST_F(Json, RoundTrip_PlannerRecordsThroughMapsAndStructs) {
    const std::string original = Python(kPlannerRecordsPy, "6");
    ASSERT_GT(original.size(), 10000u);
    // Compares parsed values and not texts, so spacing and member order do not matter. Python
    // holds 1 equal to 1.0 and True equal to 1.0, so integers and booleans that became reals in a
    // map still pass.
    const char* same =
        "import json,sys\n"
        "a, b = sys.stdin.read().split('\\n@@@\\n')\n"
        "print(json.loads(a) == json.loads(b))";

    const int map = JSON_DecodeText(original.c_str());
    // A whole trip through maps and lists; the struct and array trip follows below with the same
    // records.
    const std::string encoded = EncodeMap(map);
    EXPECT_EQ(Python(same, original + "\n@@@\n" + encoded), "True");
    // The written text reads back to the same text.
    const int again = JSON_DecodeText(encoded.c_str());
    EXPECT_EQ(Python(same, encoded + "\n@@@\n" + EncodeMap(again)), "True");
    DS_DestroyMap(map);
    DS_DestroyMap(again);

    Value parsed = Parse(original);
    ASSERT_EQ(parsed.Kind(), VALUE_OBJECT);
    const std::string stringified = Stringify(parsed.v);
    EXPECT_EQ(Python(same, original + "\n@@@\n" + stringified), "True");
    // The pretty text has to carry the same data as the plain one.
    EXPECT_EQ(Python(same, original + "\n@@@\n" + Stringify(parsed.v, nullptr, true)), "True");
}

}  // namespace
