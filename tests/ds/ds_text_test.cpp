// The data-structure text form: the stored forms byte for byte, round trips
// of every kind and structure, the older versions and the legacy and
// character forms, and refusal of cut, corrupt and oversized texts.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_text.h"
#include "runtime/script/value/array.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::Value;

namespace {

class DsText : public dstest::DsTest {
protected:
    void TearDown() override {
        DsTest::TearDown();
        thegrids.Reset();
    }
};

// ---- helpers -----------------------------------------------------------------------

// Little-endian hex of an int32 / a double, for building malformed texts.
std::string I32(int32_t v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const unsigned b = (uint32_t(v) >> (8 * i)) & 0xFF;
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string R64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return I32(int32_t(bits & 0xFFFFFFFF)) + I32(int32_t(bits >> 32));
}

Value Array(std::vector<Value> items) {
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    if (!items.empty()) {
        ARRAY_SetCapacity(a, int32_t(items.size()));
        a->length = int32_t(items.size());
    }
    for (size_t i = 0; i < items.size(); ++i) COPY_RValue(&a->m_Array[i], &items[i].v);
    Value v;
    v.v.pRefArray = a;
    v.v.kind = VALUE_ARRAY;
    v.Root();
    return v;
}

Value NewList(std::vector<Value> items = {}) {
    Value l = Call("ds_list_create");
    for (Value& v : items) Call("ds_list_add", {l, v});
    return l;
}

std::string Text(const char* writer, const Value& handle) { return Call(writer, {handle}).Text(); }

// One of each kind the form carries (X2).
std::vector<Value> EveryKind() {
    return {Value(1.5),
            Value("h\xC3\xA9llo"),
            Array({Value(1), Value("x"), Array({Value(2), Value::Int32(3)}), Array({})}),
            Value::Kind(VALUE_PTR, 0x123456789A),
            Value(),
            Value::Int32(-7),
            Value::Int64(int64_t(1) << 40),
            Value::Bool(true),
            Value::Ref(DS_TAG_MAP, 3),
            Value("")};
}

// The one-dimensional structures by their built-ins; `fill` stores the
// values (maps under the keys 0, 1, ..., priority queues with priority i).
struct Structure {
    const char *create, *write, *read, *size;
    void (*fill)(Value& handle, const std::vector<Value>& values);
};
const Structure kStructures[] = {
    {"ds_list_create", "ds_list_write", "ds_list_read", "ds_list_size",
     [](Value& h, const std::vector<Value>& vs) {
         for (const Value& v : vs) Call("ds_list_add", {h, v});
     }},
    {"ds_stack_create", "ds_stack_write", "ds_stack_read", "ds_stack_size",
     [](Value& h, const std::vector<Value>& vs) {
         for (const Value& v : vs) Call("ds_stack_push", {h, v});
     }},
    {"ds_queue_create", "ds_queue_write", "ds_queue_read", "ds_queue_size",
     [](Value& h, const std::vector<Value>& vs) {
         for (const Value& v : vs) Call("ds_queue_enqueue", {h, v});
     }},
    {"ds_priority_create", "ds_priority_write", "ds_priority_read", "ds_priority_size",
     [](Value& h, const std::vector<Value>& vs) {
         for (size_t i = 0; i < vs.size(); ++i) Call("ds_priority_add", {h, vs[i], int(i)});
     }},
    {"ds_map_create", "ds_map_write", "ds_map_read", "ds_map_size",
     [](Value& h, const std::vector<Value>& vs) {
         for (size_t i = 0; i < vs.size(); ++i) Call("ds_map_add", {h, int(i), vs[i]});
     }},
};

// ---- the stored forms ----------------------------------------------------------------

TEST_F(DsText, Writers_ProduceTheStoredFormsByteForByte) {
    EXPECT_EQ(Text("ds_list_write", NewList()), "2F01000000000000");
    EXPECT_EQ(Text("ds_list_write", NewList({1, "ab"})),
              "2F0100000200000000000000000000000000F03F01000000020000006162");

    Value g = Call("ds_grid_create", {2, 1});
    Call("ds_grid_set", {g, 0, 0, 5});
    Call("ds_grid_set", {g, 1, 0, Value()});
    EXPECT_EQ(Text("ds_grid_write", g), "5B020000020000000100000000000000000000000000144005000000");
    Call("ds_grid_set", {g, 0, 0, Value::Int32(5)});
    EXPECT_EQ(Text("ds_grid_write", g), "5B0200000200000001000000070000000500000005000000");

    Value m = Call("ds_map_create");
    Call("ds_map_add", {m, "k", 2});
    EXPECT_EQ(Text("ds_map_write", m), "930100000100000001000000010000006B000000000000000000000040");

    // Three enqueues and one dequeue: tail 3, head 1, 16 slots, the taken
    // slot and the never-used ones real 0.
    Value q = Call("ds_queue_create");
    for (int i = 1; i <= 3; ++i) Call("ds_queue_enqueue", {q, i});
    Call("ds_queue_dequeue", {q});
    std::string expected = I32(203) + I32(3) + I32(1) + I32(16) + I32(0) + R64(0) + I32(0) + R64(2) + I32(0) + R64(3);
    for (int i = 3; i < 16; ++i) expected += I32(0) + R64(0);
    EXPECT_EQ(Text("ds_queue_write", q), expected);
    Value q2 = Call("ds_queue_create");
    Call("ds_queue_read", {q2, expected.c_str()});
    EXPECT_EQ(q2.Index(), 1);
    EXPECT_EQ(Call("ds_queue_size", {q2}).Real(), 2);
    EXPECT_EQ(Call("ds_queue_head", {q2}).Real(), 2);
    EXPECT_EQ(Text("ds_queue_write", q2), expected);

    Value s = Call("ds_stack_create");
    Call("ds_stack_push", {s, 1, "b"});
    EXPECT_EQ(Text("ds_stack_write", s), I32(103) + I32(2) + I32(0) + R64(1) + I32(1) + I32(1) + "62");
    Value p = Call("ds_priority_create");
    Call("ds_priority_add", {p, "v", 4});
    EXPECT_EQ(Text("ds_priority_write", p), I32(503) + I32(1) + I32(0) + R64(4) + I32(1) + I32(1) + "76");
}

TEST_F(DsText, EveryKindAndStructure_RoundTrips) {
    const std::vector<Value> values = EveryKind();
    for (const Structure& k : kStructures) {
        Value a = Call(k.create), b = Call(k.create);
        k.fill(a, values);
        const std::string text = Text(k.write, a);
        Call(k.read, {b, text.c_str()});
        EXPECT_EQ(Text(k.write, b), text) << k.create;
    }

    Value g = Call("ds_grid_create", {int(values.size()), 2});
    for (size_t i = 0; i < values.size(); ++i) Call("ds_grid_set", {g, int(i), 1, values[i]});
    const std::string text = Text("ds_grid_write", g);
    Value g2 = Call("ds_grid_create", {1, 1});
    Call("ds_grid_read", {g2, text.c_str()});
    EXPECT_EQ(Call("ds_grid_width", {g2}).Real(), double(values.size()));
    EXPECT_EQ(Text("ds_grid_write", g2), text);

    // Kinds and payloads survive, nested arrays included.
    Value l = NewList(values), l2 = NewList();
    Call("ds_list_read", {l2, Text("ds_list_write", l).c_str()});
    for (size_t i = 0; i < values.size(); ++i) {
        Value got = Call("ds_list_find_value", {l2, int(i)});
        EXPECT_EQ(got.Kind(), values[i].Kind()) << i;
        if (got.Kind() != VALUE_ARRAY && got.Kind() != VALUE_STRING) {
            EXPECT_EQ(got.v.v64, values[i].v.v64) << i;
        }
    }
    Value nested = Call("ds_list_find_value", {l2, 2});
    ASSERT_EQ(nested.v.pRefArray->length, 4);
    const RValue& inner = nested.v.pRefArray->m_Array[2];
    ASSERT_EQ(inner.kind, VALUE_ARRAY);
    EXPECT_EQ(inner.pRefArray->m_Array[1].kind, VALUE_INT32);
    EXPECT_EQ(inner.pRefArray->m_Array[1].v32, 3);
    EXPECT_EQ(Call("ds_list_find_value", {l2, 1}).Text(), "h\xC3\xA9llo");
}

TEST_F(DsText, UnsupportedKindsAndMarks_AreNotCarried) {
    // A vector and a null are written as their bare kind with a message and
    // read back undefined; the values after them stay in step.
    Value l = NewList({Value::Kind(VALUE_VEC3, 0x55), Value::Kind(VALUE_NULL, 0), "after"});
    const std::string text = Text("ds_list_write", l);
    EXPECT_NE(console.find("Attempting to WriteValue for unsupported type 4\n"), std::string::npos);
    EXPECT_EQ(text, I32(303) + I32(3) + I32(4) + I32(12) + I32(1) + I32(5) + "6166746572");
    Value back = NewList();
    console.clear();
    Call("ds_list_read", {back, text.c_str()});
    EXPECT_NE(console.find("Attempting to ReadValue for unsupported type 12\n"), std::string::npos);
    EXPECT_EQ(Call("ds_list_find_value", {back, 0}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_value", {back, 2}).Text(), "after");

    // A value marked as a nested map is written as its number only: read
    // back it is a plain real, and clearing the list destroys nothing.
    Value inner = Call("ds_map_create");
    Value holder = NewList({inner});
    Call("ds_list_mark_as_map", {holder, 0});
    const std::string marked = Text("ds_list_write", holder);
    EXPECT_EQ(marked.substr(16, 8), I32(VALUE_REF));
    Value copy = NewList();
    Call("ds_list_read", {copy, marked.c_str()});
    EXPECT_EQ(Call("ds_list_is_map", {copy, 0}).Real(), 0);
    Call("ds_list_clear", {copy});
    EXPECT_EQ(Call("ds_exists", {inner, 1}).Real(), 1);
}

TEST_F(DsText, ArrayHoldingItself_IsCutAtTheDepthLimit) {
    Value a = Array({Value(1)});
    COPY_RValue(&a.v.pRefArray->m_Array[0], &a.v);
    Value l = NewList({a});
    const std::string text = Text("ds_list_write", l);
    EXPECT_NE(console.find("nested deeper than 256"), std::string::npos);
    // 256 arrays of one element, then undefined: what is written reads back.
    EXPECT_EQ(text.size(), 16 + 256 * 16 + 8u);
    Value back = NewList();
    Call("ds_list_read", {back, text.c_str()});
    EXPECT_EQ(Call("ds_list_size", {back}).Real(), 1);
    EXPECT_EQ(Text("ds_list_write", back), text);
}

// ---- older layouts ---------------------------------------------------------------------

TEST_F(DsText, OlderVersionsLegacyAndCase_ReadAsTheirModes) {
    // Lower case reads as upper case.
    for (const char* t : {"2F01000001000000000000000000000000000840", "2f01000001000000000000000000000000000840"}) {
        Value l = NewList();
        Call("ds_list_read", {l, t});
        EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Real(), 3) << t;
    }

    // x02: an array of count 1 is "length, values": [9, 8] of int32s.
    Value l = NewList();
    Call("ds_list_read", {l, "2E0100000100000002000000010000000200000007000000090000000700000008000000"});
    Value a = Call("ds_list_find_value", {l, 0});
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    ASSERT_EQ(a.v.pRefArray->length, 2);
    EXPECT_EQ(a.v.pRefArray->m_Array[0].kind, VALUE_INT32);
    EXPECT_EQ(a.v.pRefArray->m_Array[1].v32, 8);
    // x02 with two rows: an array of two arrays.
    Call("ds_list_read", {l, (I32(302) + I32(1) + I32(2) + I32(2) + I32(1) + I32(0) + R64(4) + I32(0)).c_str()});
    a = Call("ds_list_find_value", {l, 0});
    ASSERT_EQ(a.v.pRefArray->length, 2);
    EXPECT_EQ(a.v.pRefArray->m_Array[0].pRefArray->m_Array[0].val, 4);
    EXPECT_EQ(a.v.pRefArray->m_Array[1].pRefArray->length, 0);

    // x01: count 1 still means one row; int32 and bool carried no payload
    // (kind kept, zero payload); an object kind becomes undefined.
    Call("ds_list_read",
         {l, (I32(301) + I32(4) + I32(2) + I32(1) + I32(1) + I32(0) + R64(3) + I32(7) + I32(13) + I32(6)).c_str()});
    ASSERT_EQ(Call("ds_list_size", {l}).Real(), 4);
    a = Call("ds_list_find_value", {l, 0});
    ASSERT_EQ(a.v.pRefArray->length, 1);
    EXPECT_EQ(a.v.pRefArray->m_Array[0].pRefArray->m_Array[0].val, 3);
    EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Kind(), VALUE_INT32);
    EXPECT_EQ(Call("ds_list_find_value", {l, 2}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("ds_list_find_value", {l, 3}).Kind(), VALUE_UNDEFINED);

    // Legacy flag: kind, real and string per value; the value is the string
    // (an absent one the empty string). The map reader ignores the flag.
    const std::string legacy = I32(303) + I32(2) + I32(0) + R64(5) + I32(2) + "6869" + I32(1) + R64(0) + I32(0);
    Call("ds_list_read", {l, legacy.c_str(), 1});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Text(), "hi");
    EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Text(), "");
    Value s = Call("ds_stack_create");
    Call("ds_stack_read", {s, (I32(101) + legacy.substr(8)).c_str(), 1});
    EXPECT_EQ(Call("ds_stack_top", {s}).Text(), "");

    // A grid of width -1 and height 3 has no cells.
    Value g = Call("ds_grid_create", {2, 2});
    Call("ds_grid_read", {g, "5B020000FFFFFFFF03000000"});
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), -1);
    EXPECT_EQ(Call("ds_grid_height", {g}).Real(), 3);
    EXPECT_EQ(Text("ds_grid_write", g), "5B020000FFFFFFFF03000000");
}

// Reals and strings read the same in every version: the x01 and x02 forms
// of each layout rebuild the structure the current form describes.
TEST_F(DsText, EveryLayout_ReadsItsTwoPreviousVersions) {
    const std::vector<Value> values = {Value(3), Value("l")};
    auto check = [](const char* create, const char* write, const char* read, std::vector<Value> args,
                    const std::function<void(Value&)>& fill) {
        Value a = Call(create, args);
        fill(a);
        const std::string text = Text(write, a);
        int32_t version = 0;
        for (int i = 3; i >= 0; --i) version = version * 256 + std::stoi(text.substr(size_t(2 * i), 2), nullptr, 16);
        for (int older : {version - 1, version - 2}) {
            Value b = Call(create, args);
            Call(read, {b, (I32(older) + text.substr(8)).c_str()});
            EXPECT_EQ(Text(write, b), text) << create << " version " << older;
        }
        Value c = Call(create, args);
        fill(c);
        Call(read, {c, (I32(version - 3) + text.substr(8)).c_str()});
        EXPECT_EQ(Text(write, c), std::strcmp(create, "ds_map_create") == 0 ? I32(403) + I32(0) : text)
            << create << " refuses version " << version - 3;
    };
    for (const Structure& k : kStructures) check(k.create, k.write, k.read, {}, [&](Value& h) { k.fill(h, values); });
    check("ds_grid_create", "ds_grid_write", "ds_grid_read", {2, 1}, [](Value& h) {
        Call("ds_grid_set", {h, 1, 0, "g"});
    });
}

TEST_F(DsText, OlderMapForm_EntriesAndRefusals) {
    struct Case {
        const char* text;
        Value key, value;
    };
    const Case cases[] = {
        {"0:3FF0000000000000:4000000000000000", Value(1), Value(2)},
        {"1:6B:4000000000000000", Value("k"), Value(2)},
        {"2:3FF0:6162", Value(1), Value("ab")},
        {"1:6162:3FF0", Value("ab"), Value(1)},
    };
    for (const Case& c : cases) {
        Value m = Call("ds_map_create");
        Call("ds_map_read", {m, c.text});
        EXPECT_EQ(Call("ds_map_size", {m}).Real(), 1) << c.text;
        Value got = Call("ds_map_find_value", {m, c.key});
        EXPECT_EQ(got.Kind(), c.value.Kind()) << c.text;
        EXPECT_EQ(DS_Compare(got.v, c.value.v), 0) << c.text;
    }
    // Two entries, the key repeated: both kept, lookups find the first.
    Value m = Call("ds_map_create");
    Call("ds_map_read", {m, "1:6B:3FF0,1:6B:4000"});
    EXPECT_EQ(Call("ds_map_size", {m}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Real(), 1);
    // Malformed texts leave the map empty.
    for (const char* bad : {"0:3FF00000000000000:4000", "1:6:4000", "1:6X:4000", "0:3FF0", "0:"}) {
        Call("ds_map_add", {m, "old", 1});
        Call("ds_map_read", {m, bad});
        EXPECT_EQ(Call("ds_map_size", {m}).Real(), 0) << bad;
    }
}

// ---- refusals --------------------------------------------------------------------------

TEST_F(DsText, BadTexts_LeaveTheListAndEmptyTheMap) {
    const std::string two = "2F0100000200000000000000000000000000F03F01000000020000006162";
    const std::vector<std::string> bad = {
        "",                 // no version
        "ZZ",               // not hexadecimal
        I32(304) + I32(0),  // unknown versions
        I32(300) + I32(0),
        two.substr(0, two.size() - 2),                          // last byte missing
        two.substr(0, two.size() - 1),                          // odd digit ignored: still a byte short
        two.substr(0, 40) + "G" + two.substr(41),               // a non-hex digit inside
        I32(303) + I32(-1),                                     // negative count
        I32(303) + I32(0x7FFFFFFF),                             // count far beyond the text
        I32(303) + I32(1) + I32(1) + I32(0x7FFFFFFF) + "41",    // string longer than the text
        I32(303) + I32(1) + I32(1) + I32(-5) + "41",            // negative string length
        I32(303) + I32(1) + I32(2) + I32(0x40000000) + I32(0),  // array count beyond the text
        I32(303) + I32(1) + I32(0) + "000000",                  // real cut inside
        I32(303) + I32(1) + I32(7) + "0500",                    // int32 cut inside
        I32(303) + I32(1) + I32(10) + "05000000",               // int64 cut inside
    };
    Value l = NewList({7});
    Value m = Call("ds_map_create");
    for (const std::string& t : bad) {
        Call("ds_list_read", {l, t.c_str()});
        EXPECT_EQ(Call("ds_list_size", {l}).Real(), 1) << t;
        EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Real(), 7) << t;
        // The same payloads as map texts: refused, and the map is emptied.
        const std::string asMap = t.size() >= 8 ? I32(403) + t.substr(8) : t;
        Call("ds_map_add", {m, "old", 1});
        Call("ds_map_read", {m, asMap.c_str()});
        EXPECT_EQ(Call("ds_map_size", {m}).Real(), 0) << asMap;
    }

    // Arrays nest at most 256 deep.
    auto nested = [](int depth) {
        std::string t = I32(303) + I32(1);
        for (int i = 0; i < depth; ++i) t += I32(2) + I32(1);
        return t + I32(5);
    };
    Call("ds_list_read", {l, nested(257).c_str()});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Real(), 7);
    Call("ds_list_read", {l, nested(256).c_str()});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Kind(), VALUE_ARRAY);
}

TEST_F(DsText, OtherLayouts_RefuseImpossibleCounts) {
    Value g = Call("ds_grid_create", {1, 1});
    Call("ds_grid_set", {g, 0, 0, "keep"});
    // 65536 x 65536 cells would wrap in 32 bits; 3 x 2 cells with one value.
    for (const std::string& t : {I32(603) + I32(65536) + I32(65536) + I32(5),
                                 I32(603) + I32(0x7FFFFFFF) + I32(0x7FFFFFFF), I32(603) + I32(3) + I32(2) + I32(5)}) {
        Call("ds_grid_read", {g, t.c_str()});
        EXPECT_EQ(Call("ds_grid_width", {g}).Real(), 1) << t;
        EXPECT_EQ(Call("ds_grid_get", {g, 0, 0}).Text(), "keep") << t;
    }
    // Queue indices must lie within the slots: head past tail, tail past
    // the slot count, a negative head.
    Value q = Call("ds_queue_create");
    Call("ds_queue_enqueue", {q, "keep"});
    for (const std::string& t :
         {I32(203) + I32(1) + I32(2) + I32(2) + I32(5) + I32(5), I32(203) + I32(3) + I32(0) + I32(2) + I32(5) + I32(5),
          I32(203) + I32(1) + I32(-1) + I32(2) + I32(5) + I32(5)}) {
        Call("ds_queue_read", {q, t.c_str()});
        EXPECT_EQ(Call("ds_queue_head", {q}).Text(), "keep") << t;
    }
    Value p = Call("ds_priority_create");
    Call("ds_priority_read", {p, (I32(503) + I32(2) + I32(5) + I32(5) + I32(5)).c_str()});
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 0);
}

// Every proper prefix of a valid text is refused, for every structure.
TEST_F(DsText, EveryCutText_IsRefused) {
    const std::vector<Value> values = EveryKind();
    for (const Structure& k : kStructures) {
        Value full = Call(k.create), target = Call(k.create);
        k.fill(full, values);
        const std::string text = Text(k.write, full);
        Call(k.read, {target, text.c_str()});
        const double size = Call(k.size, {target}).Real();
        ASSERT_GT(size, 0) << k.create;
        for (size_t cut = 0; cut < text.size(); cut += 2) {
            Call(k.read, {target, text.substr(0, cut).c_str()});
            const bool isMap = std::strcmp(k.create, "ds_map_create") == 0;
            ASSERT_EQ(Call(k.size, {target}).Real(), isMap ? 0 : size) << k.create << " cut at " << cut;
            if (isMap) Call(k.read, {target, text.c_str()});
        }
    }
    Value g = Call("ds_grid_create", {3, 2});
    Call("ds_grid_set", {g, 2, 1, "x"});
    const std::string text = Text("ds_grid_write", g);
    Value g2 = Call("ds_grid_create", {1, 1});
    for (size_t cut = 0; cut < text.size(); cut += 2) {
        Call("ds_grid_read", {g2, text.substr(0, cut).c_str()});
        ASSERT_EQ(Call("ds_grid_width", {g2}).Real(), 1) << cut;
    }
}

// Random damage never reads outside the bytes or aborts (the sanitizer
// build checks the first, the run itself the second).
TEST_F(DsText, DamagedTexts_NeverCrash) {
    Value l = NewList(EveryKind());
    Value m = Call("ds_map_create");
    Call("ds_map_add", {m, "k", Array({Value(1), Value("two")})});
    Value g = Call("ds_grid_create", {2, 2});
    Call("ds_grid_set", {g, 1, 1, Array({Value("z")})});
    Value q = Call("ds_queue_create");
    Call("ds_queue_enqueue", {q, 1, "a"});
    struct Target {
        const char *create, *write, *read;
        Value* handle;
    };
    const Target targets[] = {{"ds_list_create", "ds_list_write", "ds_list_read", &l},
                              {"ds_map_create", "ds_map_write", "ds_map_read", &m},
                              {"ds_grid_create", "ds_grid_write", "ds_grid_read", &g},
                              {"ds_queue_create", "ds_queue_write", "ds_queue_read", &q}};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const Target& t : targets) {
        const std::string original = Text(t.write, *t.handle);
        const bool grid = std::strcmp(t.create, "ds_grid_create") == 0;
        Value scratch = Call(t.create, grid ? std::vector<Value>{1, 1} : std::vector<Value>{});
        for (int round = 0; round < 600; ++round) {
            std::string damaged = original;
            const int edits = 1 + int(next() % 3);
            for (int e = 0; e < edits; ++e) damaged[next() % damaged.size()] = "0123456789ABCDEF"[next() % 16];
            if (next() % 4 == 0) damaged.resize(next() % damaged.size());
            Call(t.read, {scratch, damaged.c_str()});
            Call(t.write, {scratch});
        }
    }
    SUCCEED();
}

// ---- the stream-level entry points ------------------------------------------------------------

TEST_F(DsText, WriteValueReadValue_OnOneStream) {
    CStream s;
    Value a = Array({Value("q"), Value::Int64(-2)});
    WriteValue(s, a.v);
    WriteValue(s, Value(0.25).v);
    const int written = s.GetPosition();
    s.SetPosition(0);
    Value x, y;
    EXPECT_TRUE(ReadValue(x.v, s, DS_TEXT_CURRENT));
    EXPECT_TRUE(ReadValue(y.v, s, DS_TEXT_CURRENT));
    EXPECT_EQ(s.GetPosition(), written);
    ASSERT_EQ(x.Kind(), VALUE_ARRAY);
    EXPECT_EQ(x.v.pRefArray->m_Array[1].v64, -2);
    EXPECT_EQ(y.Real(), 0.25);

    // A stream holding exactly the bytes of a cut value.
    char* hex = nullptr;
    s.ConvertToString(hex);
    CStream cut;
    cut.ConvertFromString(std::string(hex, 20).c_str());
    MemoryManager::Free(hex);
    Value z("before");
    EXPECT_FALSE(ReadValue(z.v, cut, DS_TEXT_CURRENT));
    EXPECT_EQ(z.Kind(), VALUE_UNDEFINED);
}

}  // namespace
