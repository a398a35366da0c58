// Script values: names, copy and release, hashes and the serial form.
#include "runtime/script/value/value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

namespace {

// Byte stream with alignment 1, as a buffer of alignment 1 stores the form.
class MemStream : public ISerialStream {
public:
    std::vector<uint8_t> bytes;
    // Read position only. Writes append to the end of bytes, so one stream can be filled first and
    // then read back from the start.
    size_t pos = 0;

    bool WriteU32(uint32_t v) override { return Put(&v, 4); }
    bool WriteS32(int32_t v) override { return Put(&v, 4); }
    bool WriteF64(double v) override { return Put(&v, 8); }
    bool WriteU64(uint64_t v) override { return Put(&v, 8); }
    bool WriteString(const char* text) override {
        // A null text becomes the byte 4 and a terminator, which keeps it apart from "", stored as
        // the terminator alone.
        if (text == nullptr) text = "\x04";
        return Put(text, std::strlen(text) + 1);
    }
    bool ReadS32(int32_t* v) override { return Get(v, 4); }
    bool ReadF64(double* v) override { return Get(v, 8); }
    bool ReadU64(uint64_t* v) override { return Get(v, 8); }
    bool ReadString(char** text) override {
        // The search covers just the unread bytes, so a text with no terminator is refused without
        // reading past the buffer, and pos stays where it was.
        const void* zero = std::memchr(bytes.data() + pos, 0, bytes.size() - pos);
        if (zero == nullptr) return false;
        // n counts the terminator: for 'a', 'b', 0 it is 3. The block from VXAlloc passes to the
        // caller.
        const size_t n = size_t(static_cast<const uint8_t*>(zero) - (bytes.data() + pos)) + 1;
        *text = static_cast<char*>(VXAlloc(int(n)));
        std::memcpy(*text, bytes.data() + pos, n);
        pos += n;
        return true;
    }
    uint64_t BytesRemaining() const override { return bytes.size() - pos; }

private:
    bool Put(const void* p, size_t n) {
        // Bytes are stored in the machine's own order; the byte lists in the tests below expect
        // the low byte first.
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return true;
    }
    bool Get(void* p, size_t n) {
        // pos stays at or below bytes.size(), because a read moves it only after this check, so
        // the unsigned subtraction cannot wrap. A failed read leaves both pos and the target
        // alone.
        if (bytes.size() - pos < n) return false;
        std::memcpy(p, bytes.data() + pos, n);
        pos += n;
        return true;
    }
};

RValue Int32(int32_t i) {
    // Starting from zero matters: the round-trip test compares the whole 64-bit payload, including
    // the half that v32 does not set.
    RValue v{};
    v.v32 = i;
    v.kind = VALUE_INT32;
    return v;
}

// The payload stays zero, which for a string means a null holder and for an object a null pointer.
// KindName and Serialise are both tested with such values.
RValue Kind(uint32_t kind) {
    RValue v{};
    v.kind = kind;
    return v;
}

RValue Str(const char* text) {
    RValue v{};
    // The returned value owns one reference, which the test has to release or overwrite.
    VXSetString(&v, text);
    return v;
}

// Real objects that live for the whole program (the barrier reads their
// generation).
VXObjectBase* TestObject(int n) {
    static VXObjectBase* objects[8] = {};
    // Made on first use, so n must be 0 to 7 and the same n gives the same object again. The first
    // call allocates, which matters for the thread tests at the end.
    if (objects[n] == nullptr) objects[n] = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    return objects[n];
}

class Values : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the variable tables and the slot names of a game
    }
    // Some tests leave arrays behind, among them one that contains itself and so cannot reach a
    // count of zero through releases of outside references.
    void TearDown() override { FreeAllArrays(); }
};

}  // namespace

TEST_F(Values, KindName_Table) {
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {VALUE_REAL, "number"},   {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
        {VALUE_PTR, "ptr"},       {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
        {VALUE_OBJECT, "struct"}, {VALUE_INT32, "int32"},   {VALUE_VEC4, "vec4"},
        {VALUE_VEC44, "vec44"},   {VALUE_INT64, "int64"},   {VALUE_ACCESSOR, "accessor"},
        {VALUE_NULL, "null"},     {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"},
        {VALUE_REF, "ref"},       {16, "unknown"},          {VALUE_UNSET, "unknown"},
        {0x40000001, "string"},  // nesting marks of containers are not part of the kind
    };
    for (const auto& c : cases) {
        // The payload is null for the pointer kinds too, so KindName must cope with an object
        // value that has no object and still answer "struct".
        RValue v = Kind(c.kind);
        // For 0x40000001 the mark is dropped before the lookup, leaving 1, the string kind.
        EXPECT_STREQ(KindName(&v), c.name) << std::hex << c.kind;
    }
}

TEST_F(Values, KindName_ObjectsAreStructOrMethod) {
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    VXObjectBase* m = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_SCRIPTREF);
    // Both objects go through the same VALUE_OBJECT value; the name is decided by the kind given
    // to Alloc, not by the kind word of the value.
    RValue v = Kind(VALUE_OBJECT);
    v.pObj = s;
    EXPECT_STREQ(KindName(&v), "struct");
    v.pObj = m;
    EXPECT_STREQ(KindName(&v), "method");
    VXObjectBase::Free(m, false);
    VXObjectBase::Free(s, false);
}

TEST_F(Values, RefName_Name2Ref_Table) {
    // Every row is checked in both directions, so two rows sharing a name or a tag would fail. The
    // tag is the upper half of a VALUE_REF payload, as the round-trip test below builds it.
    const struct {
        const char* name;
        int tag;
    } rows[] = {
        {"instance", 0x4000001},
        {"ds_list", 0x2000001},
        {"ds_map", 0x2000002},
        {"ds_grid", 0x2000004},
        {"ds_queue", 0x2000008},
        {"ds_stack", 0x2000010},
        {"ds_priority", 0x2000020},
        {"object", 0x1000000},
        {"sprite", 0x1000001},
        {"sound", 0x1000002},
        {"room", 0x1000003},
        {"path", 0x1000004},
        {"script", 0x1000005},
        {"font", 0x1000006},
        {"timeline", 0x1000007},
        {"shader", 0x1000008},
        {"sequence", 0x1000009},
        {"animcurve", 0x100000A},
        {"particle_system_resource", 0x100000B},
        {"dbgref", 0x4000002},
        {"particle_system_instance", 0x4000004},
        {"particle_emitter", 0x4000008},
        {"particle_type", 0x4000010},
        {"buffer", 0x8000001},
        {"vertex_buffer", 0x8000002},
        {"vertex_format", 0x8000003},
        {"surface", 0x8000004},
        {"time_source", 0x8000005},
        {"layer", 0x8000006},
        {"flexpanel", 0x8000007},
        {"tilemap", 0x100000C},
        {"tileset", 0x100000D},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(RefName(r.tag), r.name);
        EXPECT_EQ(Name2Ref(r.name), r.tag) << r.name;
    }
    // The lookup is case-sensitive and answers -1 for a name it does not find, for an empty one
    // and for null.
    EXPECT_EQ(Name2Ref("DS_MAP"), -1);
    EXPECT_EQ(Name2Ref(""), -1);
    EXPECT_EQ(Name2Ref(nullptr), -1);
    // One past flexpanel, the highest tag of its group in the table.
    EXPECT_STREQ(RefName(0x8000008), "unknown");
    EXPECT_STREQ(RefName(0), "unknown");
}

TEST_F(Values, Copy_UndefinedOverStructHintsCollector) {
    // The counters run on from test to test, so the checks compare against a count taken just
    // before the step.
    GCHookStats& stats = GCGetHookStats();
    VXObjectBase* obj = TestObject(1);

    RValue cell{};
    // The payload is written directly, without COPY_RValue, so no hook fires while the cell is
    // being prepared.
    cell.pObj = obj;
    cell.kind = VALUE_OBJECT;
    const int before = stats.hintCalls;
    COPY_RValue(&cell, &g_undefinedRV);
    EXPECT_EQ(stats.hintCalls, before + 1);
    EXPECT_EQ(stats.lastHint, obj);
    EXPECT_EQ(cell.kind, VALUE_UNDEFINED);

    // The cell holds undefined now and has to get the struct back, or the next copy would not
    // overwrite an object.
    cell.pObj = obj;
    cell.kind = VALUE_OBJECT;
    RValue r = RealRValue(2.5);
    COPY_RValue(&cell, &r);
    EXPECT_EQ(stats.hintCalls, before + 1) << "a real over a struct gives no hint";
    EXPECT_EQ(cell.kind, VALUE_REAL);
    EXPECT_EQ(cell.val, 2.5);
}

TEST_F(Values, Copy_ObjectReportsToBarrierWithContextTop) {
    GCHookStats& stats = GCGetHookStats();
    RValue src{};
    src.pObj = TestObject(2);
    src.kind = VALUE_OBJECT;
    RValue dst = RealRValue(0);

    // COPY_RValue is told the target cell but not what contains it; the barrier takes the
    // container from the top of this stack. A write into a container must therefore push its
    // object first and pop it afterwards.
    PushContextStack(TestObject(3));
    const int before = stats.barrierCalls;
    COPY_RValue(&dst, &src);
    PopContextStack(1);
    EXPECT_EQ(stats.barrierCalls, before + 1);
    EXPECT_EQ(stats.lastContainer, TestObject(3));
    EXPECT_EQ(stats.lastStored, TestObject(2));
    EXPECT_EQ(GetContextStackTop(), nullptr);
    PopContextStack(5);  // never below empty
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

TEST_F(Values, CopyAndRelease_StringReferences) {
    RValue a = Str("text");
    RefString* holder = a.pRefString;
    RValue b = RealRValue(1);
    // The copy shares the holder and adds a reference; the text itself is not duplicated.
    COPY_RValue(&b, &a);
    EXPECT_EQ(b.pRefString, holder);
    EXPECT_EQ(holder->refCount(), 2);

    COPY_RValue(&b, &b);  // same cell: nothing happens
    EXPECT_EQ(holder->refCount(), 2);

    // Release drops one reference, nulls the payload, keeps the kind word.
    FREE_RValue__Pre(&b);
    EXPECT_EQ(holder->refCount(), 1);
    EXPECT_EQ(b.pRefString, nullptr);
    EXPECT_EQ(b.kind, VALUE_STRING);

    RValue r = RealRValue(3);
    COPY_RValue(&a, &r);  // overwriting the last reference frees the holder (ASan checks)
    EXPECT_EQ(a.kind, VALUE_REAL);
}

namespace {

// Counts its destructions in an int outside the object, which can still be read once the object is
// gone.
struct Counted : VXOwnedPointee {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

}  // namespace

TEST_F(Values, OwnedPointer_DestroyedExactlyOnce) {
    int deaths = 0;
    RValue owner{};
    owner.ptr = new Counted(&deaths);
    // The flag marks the one cell that destroys the pointee. Both kinds of copy below take the
    // pointer without the flag; if they kept it, three cells would each destroy the same object.
    owner.flags = RVALUE_FLAG_OWNED;
    owner.kind = VALUE_PTR;

    RValue copy = RealRValue(0), deep = RealRValue(0);
    COPY_RValue(&copy, &owner);
    DEEP_COPY_RValue(&deep, &owner);
    EXPECT_EQ(copy.ptr, owner.ptr);
    EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED, 0u);
    EXPECT_EQ(deep.flags & RVALUE_FLAG_OWNED, 0u);
    FREE_RValue(&copy);
    FREE_RValue(&deep);
    EXPECT_EQ(deaths, 0);

    RValue r = RealRValue(1);
    COPY_RValue(&owner, &r);  // overwriting the owner releases the pointee
    EXPECT_EQ(deaths, 1);
    // The owner is a plain real by now, so this release finds nothing to destroy and the count
    // stays at 1.
    FREE_RValue(&owner);
    EXPECT_EQ(deaths, 1);
}

TEST_F(Values, Hash32_Table) {
    // Reals hash as their integer part, cut toward zero: 3.7 gives 3 and -3.7 gives -3. Values
    // beyond the int32 range and NaN share 0x80000000, while 2147483647.0 still fits.
    const struct {
        RValue v;
        uint32_t hash;
    } cases[] = {
        {RealRValue(3.7), 3u},           {RealRValue(-3.7), uint32_t(-3)}, {RealRValue(2147483647.0), 0x7FFFFFFFu},
        {RealRValue(1e20), 0x80000000u}, {RealRValue(-1e20), 0x80000000u}, {RealRValue(0.0 / 0.0), 0x80000000u},
        {Kind(VALUE_UNDEFINED), 1u},     {Int32(-5), uint32_t(-5)},
    };
    for (const auto& c : cases) EXPECT_EQ(HASH_RValue(&c.v), c.hash) << c.v.val;

    // CRC-32 without the final inversion: ~zlib.crc32(b"hello").
    RValue s = Str("hello");
    EXPECT_EQ(HASH_RValue(&s), 0xC9EF5979u);
    // The 64-bit hash of a string is its 32-bit hash with a zero upper half.
    EXPECT_EQ(HASH_RValue64(&s), 0xC9EF5979ull);
    FREE_RValue(&s);
    // A null holder hashes to 0 instead of being followed.
    RValue nullHolder = Kind(VALUE_STRING);
    EXPECT_EQ(HASH_RValue(&nullHolder), 0u);
    EXPECT_EQ(HASH_RValue64(&nullHolder), 0u);
}

TEST_F(Values, Hash64_Table) {
    // The int32 is widened with its sign, so -1 fills all 64 bits; widening without the sign would
    // give 0xFFFFFFFF.
    RValue i = Int32(-1);
    EXPECT_EQ(HASH_RValue64(&i), 0xFFFFFFFFFFFFFFFFull);
    RValue u = Kind(VALUE_UNDEFINED);
    EXPECT_EQ(HASH_RValue64(&u), 1u);
    // Unlike HASH_RValue, which would give 1 for 1.0, the 64-bit hash takes the bit pattern of the
    // double.
    RValue r = RealRValue(1.0);
    EXPECT_EQ(HASH_RValue64(&r), 0x3FF0000000000000ull);  // the payload bits
}

TEST_F(Values, Hash_UnsetIsRuntimeError) {
    RValue v = Kind(VALUE_UNSET);
    EXPECT_EQ(kvtest::ErrorOf([&] { HASH_RValue(&v); }), "HASH argument is unset");
    EXPECT_THROW(HASH_RValue64(&v), VXKVLException);
}

// ---------------------------------------------------------------------------
// Serial form
// ---------------------------------------------------------------------------

TEST_F(Values, Serialise_SizesAndBytes) {
    {
        MemStream s;
        RValue v = Int32(7);
        ASSERT_TRUE(v.Serialise(&s));
        // A kind word of 4 bytes (7, int32) followed by the 4-byte payload, which is 7 here as
        // well.
        EXPECT_EQ(s.bytes, (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0}));
    }
    {
        MemStream s;
        RValue arr{};
        RValue one = RealRValue(1), two = RealRValue(2);
        SET_RValue(&arr, &one, nullptr, 0);
        SET_RValue(&arr, &two, nullptr, 1);
        ASSERT_TRUE(arr.Serialise(&s));
        // 4 bytes of kind, 4 of count, then two reals of 4 + 8 bytes: 8 + 24 = 32.
        EXPECT_EQ(s.bytes.size(), 32u);
        FREE_RValue(&arr);
    }
    // These kinds store their kind word and no payload. 0x80000001 belongs here even though its
    // low bits equal the string kind, so no text follows it.
    for (uint32_t kind : {uint32_t(VALUE_OBJECT), uint32_t(VALUE_UNDEFINED), uint32_t(VALUE_NULL), uint32_t(VALUE_VEC3),
                          uint32_t(VALUE_ITERATOR), 0x80000001u}) {
        MemStream s;
        RValue v = Kind(kind);
        ASSERT_TRUE(v.Serialise(&s));
        EXPECT_EQ(s.bytes.size(), 4u) << std::hex << kind;
    }
    {
        MemStream s;
        RValue v = Kind(VALUE_STRING);  // null holder: the text "\x04"
        ASSERT_TRUE(v.Serialise(&s));
        EXPECT_EQ(s.bytes, (std::vector<uint8_t>{1, 0, 0, 0, 4, 0}));
    }
}

TEST_F(Values, Serialise_RoundTripOfEveryKind) {
    RValue i64 = Kind(VALUE_INT64);
    i64.v64 = -1234567890123LL;
    RValue ref = Kind(VALUE_REF);
    // The tag for ds_map sits in the upper half and the index 7 in the lower.
    ref.v64 = (int64_t(0x2000002) << 32) | 7;
    RValue b = RealRValue(1.0);
    // A bool keeps its payload as a real, so the kind is changed on top of 1.0.
    b.kind = VALUE_BOOL;
    RValue inner{};
    RValue s = Str("héllo");
    // Writing index 1 of an empty value makes an array of two; the cell that was skipped holds the
    // real 0, which is checked after the read.
    SET_RValue(&inner, &s, nullptr, 1);  // [0, "héllo"]
    RValue outer{};
    RValue values[] = {RealRValue(-2.5), Int32(-9), i64, ref, b, Kind(VALUE_NULL), Kind(VALUE_UNDEFINED)};
    for (int i = 0; i < 7; ++i) SET_RValue(&outer, &values[i], nullptr, i);
    SET_RValue(&outer, &inner, nullptr, 7);

    MemStream stream;
    ASSERT_TRUE(outer.Serialise(&stream));
    RValue back{};
    ASSERT_TRUE(back.DeSerialise(&stream));
    // Nothing left over: the reader took exactly the bytes the writer produced.
    EXPECT_EQ(stream.BytesRemaining(), 0u);

    ASSERT_EQ(back.kind, VALUE_ARRAY);
    RefDynamicArrayOfRValue* a = back.pRefArray;
    ASSERT_EQ(a->length, 8);
    EXPECT_EQ(a->capacity, 8);
    EXPECT_EQ(a->m_refCount, 1);
    EXPECT_EQ(a->m_Owner, 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(a->m_Array[i].kind, values[i].kind) << i;
        // Compares 64 bits even for int32, null and undefined, so the reader has to leave the
        // unused part of the payload zero.
        EXPECT_EQ(a->m_Array[i].v64, values[i].v64) << i;
    }
    const RValue& in = a->m_Array[7];
    ASSERT_EQ(in.kind, VALUE_ARRAY);
    ASSERT_EQ(in.pRefArray->length, 2);
    EXPECT_EQ(in.pRefArray->m_Array[0].kind, VALUE_REAL);
    EXPECT_STREQ(RValueText(&in.pRefArray->m_Array[1]), "héllo");
    EXPECT_NE(in.pRefArray->m_Array[1].pRefString, s.pRefString) << "a new holder";

    // SET_RValue took references of its own, so the originals are released separately from the
    // arrays that hold them.
    FREE_RValue(&s);
    FREE_RValue(&inner);
    FREE_RValue(&outer);
    FREE_RValue(&back);
}

TEST_F(Values, DeSerialise_ObjectReadsAsUndefinedAndOwnedFlagIsDropped) {
    // Both values go into one stream back to back, so the second read also proves that the first
    // stopped at the right byte.
    MemStream s;
    RValue obj = Kind(VALUE_OBJECT);
    obj.pObj = TestObject(4);
    ASSERT_TRUE(obj.Serialise(&s));
    RValue p = Kind(VALUE_PTR);
    p.v64 = 0x1234;
    ASSERT_TRUE(p.Serialise(&s));

    RValue back{};
    ASSERT_TRUE(back.DeSerialise(&s));
    EXPECT_EQ(back.kind, VALUE_UNDEFINED);
    // Both flags are set before the read to show that the owned flag alone is cleared. Had it
    // stayed, releasing the value would try to destroy an object at 0x1234.
    back.flags = RVALUE_FLAG_OWNED | RVALUE_FLAG_WRITABLE;
    ASSERT_TRUE(back.DeSerialise(&s));
    EXPECT_EQ(back.kind, VALUE_PTR);
    EXPECT_EQ(back.v64, 0x1234);
    EXPECT_EQ(back.flags, uint32_t(RVALUE_FLAG_WRITABLE)) << "bytes never grant ownership";
}

TEST_F(Values, DeSerialise_RefusesBadBytes) {
    auto bytesOf = [](std::initializer_list<int> list) {
        MemStream s;
        for (int b : list) s.bytes.push_back(uint8_t(b));
        return s;
    };
    // Array rows carry a count after the kind word 2. An element takes at least its 4-byte kind
    // word, so a count of 3 needs 12 bytes where 8 remain, and a count of 0x7FFFFFFF must be
    // refused before memory is reserved for it. In the last row the count fits and the failure
    // comes later, inside the second element.
    const struct {
        const char* what;
        MemStream stream;
    } cases[] = {
        {"empty", bytesOf({})},
        {"short kind word", bytesOf({0, 0})},
        {"short real", bytesOf({0, 0, 0, 0, 1, 2, 3})},
        {"short int32", bytesOf({7, 0, 0, 0, 1})},
        {"short int64", bytesOf({10, 0, 0, 0, 1, 2, 3, 4})},
        {"string without terminator", bytesOf({1, 0, 0, 0, 'a', 'b'})},
        {"negative count", bytesOf({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge count", bytesOf({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0})},
        {"count beyond bytes", bytesOf({2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0})},
        {"truncated element", bytesOf({2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 'x'})},
    };
    for (const auto& c : cases) {
        // Reading moves pos, so the case works on a copy of the stream in the const table.
        MemStream s = c.stream;
        const int arraysBefore = LiveArrayCount();
        RValue v{};
        EXPECT_FALSE(v.DeSerialise(&s)) << c.what;
        // A failed read leaves undefined, not a half-built value or the real 0 that v started as.
        EXPECT_EQ(v.kind, VALUE_UNDEFINED) << c.what;
        // One array may remain, since a failure inside an element comes after its array was made;
        // TearDown collects it.
        EXPECT_LE(LiveArrayCount() - arraysBefore, 1) << c.what << ": nothing large was built";
    }
}

TEST_F(Values, Serialise_DeepNestingUsesNoMachineStack) {
    // A chain of 200000 nested one-element arrays around a real: [[[0]]].
    constexpr int kDepth = 200000;
    RValue root{};
    RValue* cell = &root;
    for (int i = 0; i < kDepth; ++i) {
        // Turns the current cell into an array and returns its element 0, which becomes the next
        // cell. Outer arrays are not written again, so the returned pointers stay valid.
        RValue* inner = ARRAY_LVAL_RValue(cell, 0);
        ASSERT_NE(inner, nullptr);
        cell = inner;
    }
    MemStream s;
    // A call per level would need 200000 nested frames, so writing and reading have to keep their
    // own list of open arrays.
    ASSERT_TRUE(root.Serialise(&s));
    // Each level costs 8 bytes, kind and count, and the innermost real 12: 1600012 in all.
    EXPECT_EQ(s.bytes.size(), size_t(kDepth) * 8 + 12);
    RValue back{};
    ASSERT_TRUE(back.DeSerialise(&s));
    int depth = 0;
    // Walks in a loop for the same reason and stops at the innermost cell, which is a real.
    for (const RValue* v = &back; v->kind == VALUE_ARRAY && v->pRefArray->length == 1; v = &v->pRefArray->m_Array[0])
        ++depth;
    EXPECT_EQ(depth, kDepth);
}

TEST_F(Values, Serialise_RefusesArrayContainingItself) {
    RValue a{};
    RValue one = RealRValue(1);
    SET_RValue(&a, &one, nullptr, 0);
    // The cell is made first, so the copy below writes into an existing element and does not grow
    // the array it is copying.
    RValue* slot = ARRAY_LVAL_RValue(&a, 1);
    COPY_RValue(slot, &a);  // a[1] = a
    MemStream s;
    // Following the cycle would write a[1] inside a[1] without end, so the writer must notice an
    // array that is still open.
    EXPECT_FALSE(a.Serialise(&s));
}

TEST_F(Values, DeepCopy_ArrayKeepsSourceReference) {
    RValue a{};
    RValue s = Str("x");
    SET_RValue(&a, &s, nullptr, 0);
    RefDynamicArrayOfRValue* src = a.pRefArray;
    const int countBefore = src->m_refCount;

    RValue copy{};
    DEEP_COPY_RValue(&copy, &a);
    ASSERT_EQ(copy.kind, VALUE_ARRAY);
    EXPECT_NE(copy.pRefArray, src);
    // The new array takes no reference on the source, so the source's count must be the same as
    // before.
    EXPECT_EQ(src->m_refCount, countBefore);
    EXPECT_EQ(copy.pRefArray->m_refCount, 1);
    EXPECT_EQ(copy.pRefArray->m_Owner, g_CurrentArrayOwner);
    EXPECT_EQ(copy.pRefArray->m_Array[0].pRefString, s.pRefString);
    // Three owners: s, a[0] and copy[0]. The array is new, but its string elements share their
    // holders.
    EXPECT_EQ(s.pRefString->refCount(), 3);

    RValue i = Int32(-4);
    i.flags = RVALUE_FLAG_ENUMERABLE;
    // Filled with 99 first, so that the checks cannot pass on a zeroed target.
    RValue di = RealRValue(99);
    DEEP_COPY_RValue(&di, &i);
    EXPECT_EQ(di.kind, VALUE_INT32);
    EXPECT_EQ(di.v32, -4);
    EXPECT_EQ(di.flags, uint32_t(RVALUE_FLAG_ENUMERABLE));
    FREE_RValue(&s);
}

TEST(CollectorHooks, MainThreadIdentity) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(g_isMainThread, 0x1337C0DEu) << "the main thread's marker";
    // Both variables start with the wrong answer, so the checks also prove that the thread wrote
    // them. They are read after join(), which makes that free of a race.
    bool other = true;
    uint32_t marker = 1;
    std::thread([&other, &marker] {
        other = IsMainThread();
        marker = g_isMainThread;
    }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(marker, 0u) << "every other thread holds 0";
}

// Off the main thread the barrier and the slot allocation print their
// thread-safety message on the debug console and carry on; writing the
// context stack prints nothing.
TEST(CollectorHooks, OffTheMainThreadTheMessageIsPrintedAndTheWorkGoesOn) {
    const std::string prefix = "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n";
    // Made here on the main thread: TestObject allocates on its first call, and doing that inside
    // a worker would print the allocation message into the wrong case.
    VXObjectBase* container = TestObject(1);
    VXObjectBase* stored = TestObject(2);
    VXObjectBase* made = nullptr;
    const int barrierCalls = GCGetHookStats().barrierCalls;
    const struct {
        const char* what;
        std::function<void()> work;
        std::string printed;
    } cases[] = {
        {"barrier", [=] { DeterminePotentialRoot(container, stored); },
         prefix + "You are copying a struct/array to another struct/array or a data structure on a thread\n"},
        {"allocation", [&made] { made = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT); },
         prefix + "You are allocating a struct/array on a thread - this can also be caused by putting an "
                  "object\\array into a data structure (i.e. a ds_map) on a thread\n"},
        {"context stack",
         [=] {
             PushContextStack(container);
             PopContextStack(1);
         },
         ""},
    };
    for (const auto& c : cases) {
        kvtest::CaptureConsole console;
        // The capture object lives for one turn of the loop, so the old console must be back in
        // place before it goes. Installing it before the thread starts and restoring it after
        // join() keeps the pointer still while the worker runs.
        tagIConsole* const old = dbg_csol;
        dbg_csol = &console;
        std::thread(c.work).join();
        dbg_csol = old;
        EXPECT_EQ(console.text, c.printed) << c.what;
    }
    // Just the first case reaches the barrier; the push and pop of the third are not counted by
    // it.
    EXPECT_EQ(GCGetHookStats().barrierCalls, barrierCalls + 1) << "the barrier went on";
    ASSERT_NE(made, nullptr);
    EXPECT_GE(made->m_slot, 0) << "the object took its slot";
    VXObjectBase::Free(made, false);
}
