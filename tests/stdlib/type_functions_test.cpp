// Type built-ins: kind tests, NaN and infinity, conversions, typeof,
// instanceof, handle_parse with ValidateHandle, weak references.
#include "runtime/stdlib/type_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "array_test_support.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/weak_ref.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"
#include "tests/support/method_fixture.h"

using namespace arraytest;

namespace {

// Fixture for the type built-ins. A test calls them by name through Call and checks the returned
// value with Truth, Kind, Num or Text. Tests that need handle checks or resource names put lambdas
// into the global service tables, and TearDown empties these again so that a stub cannot answer in
// the next test.
class TypeBuiltins : public ArrayBuiltins {
protected:
    // Runs once, before the first test of the suite. The tests of is_callable and is_instanceof
    // count on fixed script positions: 0 is the Vec constructor, 1 is a different script and 4
    // exists.
    static void SetUpTestSuite() { methodfx::InstallScripts(); }
    void TearDown() override {
        // The handle table is replaced as a whole, but in the conversion table only the one hook
        // that HandleParse sets is cleared, so its other hooks stay as they were. Both are done
        // before the base class tears down.
        g_HandleServices = SVXHandleServices{};
        g_ConversionServices.resourceName = nullptr;
        ArrayBuiltins::TearDown();
    }
};

// The kind check is not fatal: a result of another kind is reported and val is still compared.
// Only exactly 1.0 counts as true.
bool Truth(const V& v) {
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_BOOL));
    return v.v.val == 1.0;
}

// Works on its own copy of the value, so bits are added to the kind word while the payload stays
// the same.
V Marked(V v, uint32_t mark) {
    v.v.kind |= mark;
    return v;
}

// Packs a handle: the type tag goes into the high 32 bits and the index into the low 32.
// Ref(0x2000001, 2) gives 0x0200000100000002. The casts through uint32_t keep a negative index
// from spreading its sign bits over the tag.
V Ref(int tag, int index) {
    V v;
    v.v.v64 = int64_t((uint64_t(uint32_t(tag)) << 32) | uint32_t(index));
    v.v.kind = VALUE_REF;
    return v;
}

V Unset() {
    V v;
    v.v.kind = VALUE_UNSET;
    return v;
}

TEST_F(TypeBuiltins, KindTests_CompareWholeWordExceptNumericAndHandle) {
    // With an extra high bit the kind word no longer equals the plain real kind, so is_real says
    // no although the payload is still 3.0. is_numeric and is_handle ignore such bits; is_array,
    // like is_real, does not.
    const V markedReal = Marked(V(3.0), 0x80000000u);
    EXPECT_FALSE(Truth(Call("is_real", {markedReal})));
    EXPECT_TRUE(Truth(Call("is_numeric", {markedReal})));
    EXPECT_TRUE(Truth(Call("is_handle", {Marked(Ref(0x2000001, 2), 0x40000000u)})));
    EXPECT_FALSE(Truth(Call("is_array", {Marked(V::Array({1}), 0x40000000u)})));

    struct Row {
        const char* test;
        V value;
        bool expected;
    };
    // Borderline rows: a bool counts as numeric but the text "1" does not, an int32 is not an
    // int64, and the number 0 is not a pointer.
    const Row rows[] = {
        {"is_real", V(1.5), true},           {"is_real", Int32(1), false},  {"is_numeric", Int32(1), true},
        {"is_numeric", V::Bool(true), true}, {"is_numeric", V("1"), false}, {"is_numeric", Undefined(), false},
        {"is_bool", V::Bool(false), true},   {"is_string", V("x"), true},   {"is_array", V::Array({}), true},
        {"is_undefined", Undefined(), true}, {"is_int32", Int32(4), true},  {"is_int64", Int32(4), false},
        {"is_ptr", V(0.0), false},           {"is_handle", V(3.0), false},
    };
    for (const Row& r : rows) EXPECT_EQ(Truth(Call(r.test, {r.value})), r.expected) << r.test;
}

TEST_F(TypeBuiltins, IsStructAndIsMethod) {
    // A method passes both tests because it is an object too, while a plain struct passes only
    // is_struct.
    const V method = Method(CompareEqual);
    const V plain = Object(NewStruct());
    EXPECT_TRUE(Truth(Call("is_struct", {method})));
    EXPECT_TRUE(Truth(Call("is_method", {method})));
    EXPECT_TRUE(Truth(Call("is_struct", {plain})));
    EXPECT_FALSE(Truth(Call("is_method", {plain})));
    EXPECT_FALSE(Truth(Call("is_method", {V(0.0)})));

    // An instance is wrapped by the same Object helper as a struct, yet is_struct must refuse it.
    // The kind of the value is therefore not enough; the kind of the object behind it decides.
    const int object = testtables::AddObject("obj_type_test", -1);
    auto* inst = testtables::CreateInstance(0, 0, 100001, object, true);
    EXPECT_FALSE(Truth(Call("is_struct", {Object(inst)})));
    // Instances and objects live in global tables, so the test removes what it added: first the
    // instance, then the object it was created from.
    FINALIZE_Instance_Class();
    testtables::ClearObjects();
}

TEST_F(TypeBuiltins, IsCallable_IndicesOfBuiltinsAndScripts) {
    // A number below the script base is taken as the index of a built-in, and 0 is the first one.
    // From the base upwards it names a script, so base + 4 is found and base + 40 is not. The text
    // "0" is not converted to an index.
    EXPECT_TRUE(Truth(Call("is_callable", {V(0.0)})));
    EXPECT_TRUE(Truth(Call("is_callable", {V(double(VX_SCRIPT_INDEX_BASE + 4))})));  // script 4 exists
    EXPECT_FALSE(Truth(Call("is_callable", {V(double(VX_SCRIPT_INDEX_BASE + 40))})));
    EXPECT_FALSE(Truth(Call("is_callable", {V(-1.0)})));
    EXPECT_FALSE(Truth(Call("is_callable", {V("0")})));
    EXPECT_TRUE(Truth(Call("is_callable", {Method(CompareEqual)})));
}

TEST_F(TypeBuiltins, IsNanAndIsInfinity_NeverRaise) {
    struct Row {
        V value;
        bool nan;
        bool inf;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Values that cannot become a number count as NaN instead of raising an error: "abc",
    // undefined, an array and a struct. Text that parses, such as "12", is neither NaN nor
    // infinite, and negative infinity counts as infinite.
    const Row rows[] = {
        {V("12"), false, false},        {V("abc"), true, false},
        {Undefined(), true, false},     {V::Array({1}), true, false},
        {V(std::nan("")), true, false}, {V(-inf), false, true},
        {V(2.0), false, false},         {Object(NewStruct()), true, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Truth(Call("is_nan", {r.value})), r.nan) << r.value.Text();
        EXPECT_EQ(Truth(Call("is_infinity", {r.value})), r.inf) << r.value.Text();
    }
    // Checked after all rows: a failed conversion inside is_nan or is_infinity must leave neither
    // the error flag nor the suppression flag set, or later calls would run with errors hidden.
    EXPECT_FALSE(Code_Error_Occured.load());
    EXPECT_FALSE(g_fSuppressErrors);
}

TEST_F(TypeBuiltins, Conversions) {
    const V r = Call("real", {V("12.5")});
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(r.Num(), 12.5);
    // Compares the raw kind word instead of Kind(), which shows that real() returns a clean kind
    // without the extra bit of its argument.
    EXPECT_EQ(Call("real", {Marked(V(3.0), 0x40000000u)}).v.kind, uint32_t(VALUE_REAL));
    EXPECT_TRUE(Truth(Call("bool", {V(0.7)})));
    // The fraction is cut off toward zero: -3.9 becomes -3, where rounding down would give -4.
    const V i = Call("int64", {V(-3.9)});
    EXPECT_EQ(i.Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(i.v.v64, -3);
    const V p = Call("ptr", {V(255.0)});
    EXPECT_EQ(p.Kind(), uint32_t(VALUE_PTR));
    // The number becomes the address itself. It is only compared here and must not be
    // dereferenced.
    EXPECT_EQ(p.v.ptr, reinterpret_cast<void*>(255));
    EXPECT_NE(ErrorOf([] { Call("real", {V("abc")}); }), "");
    EXPECT_NE(ErrorOf([] { Call("int64", {Undefined()}); }), "");
}

TEST_F(TypeBuiltins, Typeof) {
    EXPECT_EQ(Call("typeof", {V(1.0)}).Text(), "number");
    EXPECT_EQ(Call("typeof", {Int32(1)}).Text(), "int32");
    EXPECT_EQ(Call("typeof", {Ref(0x2000001, 1)}).Text(), "ref");
    EXPECT_EQ(Call("typeof", {Method(CompareEqual)}).Text(), "method");
    EXPECT_EQ(Call("typeof", {Object(NewStruct())}).Text(), "struct");
    EXPECT_EQ(ErrorOf([] { Call("typeof", {Unset()}); }), "typeof : argument is unset");
}

TEST_F(TypeBuiltins, Instanceof_NamesByPrototypeClass) {
    // Builds a struct whose own class and whose prototype's class are set separately. A null
    // protoClass means no prototype at all. The class fields keep the pointers they are given, so
    // pass string literals.
    auto withClass = [](const char* protoClass, const char* ownClass) {
        VXObjectBase* s = NewStruct();
        VXObjectBase* proto = protoClass != nullptr ? NewStruct() : nullptr;
        if (proto != nullptr) proto->m_pClass = protoClass;
        s->m_pPrototype = proto;
        s->m_pClass = ownClass;
        return Object(s);
    };
    // The prototype's class comes first: "kvl_Script_Point" loses its prefix and gives "Point",
    // and a numbered "___struct___" name gives just "struct". Without a prototype the struct's own
    // class is used, and with neither the answer is "<unknown>".
    EXPECT_EQ(Call("instanceof", {withClass("kvl_Script_Point", nullptr)}).Text(), "Point");
    EXPECT_EQ(Call("instanceof", {withClass("___struct___12", nullptr)}).Text(), "struct");
    EXPECT_EQ(Call("instanceof", {withClass(nullptr, "Thing")}).Text(), "Thing");
    EXPECT_EQ(Call("instanceof", {withClass(nullptr, nullptr)}).Text(), "<unknown>");
    EXPECT_EQ(Call("instanceof", {Method(CompareEqual)}).Text(), "function");
    EXPECT_EQ(Call("instanceof", {Object(new CWeakRef())}).Text(), "weakref");
    EXPECT_EQ(Call("instanceof", {V(3.0)}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(ErrorOf([] { Call("instanceof", {V(1.0), V(2.0)}); }), "too many arguments to instanceof");
}

TEST_F(TypeBuiltins, IsInstanceof_WalksThePrototypeChainOnly) {
    // A struct made by the constructor script 0 ("kvl_Script_Vec") has that
    // script's static struct as prototype.
    VXObjectBase* s = NewStruct();
    s->m_pPrototype = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 0);
    ASSERT_NE(s->m_pPrototype, nullptr);
    const V value = Object(s);
    V vec;
    // The class can be given as a script reference or as a script index; both forms must lead to
    // the same static struct. Script 1 is not in the chain of this value, so it gives false.
    VXSetScriptRef(&vec.v, methodfx::Vec, nullptr);
    EXPECT_TRUE(Truth(Call("is_instanceof", {value, vec})));
    EXPECT_TRUE(Truth(Call("is_instanceof", {value, V(double(VX_SCRIPT_INDEX_BASE + 0))})));
    EXPECT_FALSE(Truth(Call("is_instanceof", {value, V(double(VX_SCRIPT_INDEX_BASE + 1))})));
    EXPECT_FALSE(Truth(Call("is_instanceof", {Object(s->m_pPrototype), vec}))) << "the struct itself is skipped";
    EXPECT_FALSE(Truth(Call("is_instanceof", {value, V(double(0x1000000 | 5))})));
}

TEST_F(TypeBuiltins, HandleParse) {
    // Only the data structure with kind 2 and index 3 exists, so "ref ds_list 3" keeps its index
    // while "ref ds_map 3" does not. The sprite stubs agree in both directions: the name gives 7,
    // and type 1 with index 7 gives the name back.
    g_HandleServices.dsExists = [](int index, int kind) { return kind == 2 && index == 3; };
    g_HandleServices.resourceTypeIndex = [](const char* name) { return std::string(name) == "spr_player" ? 7 : -1; };
    g_ConversionServices.resourceName = [](int type, int index) -> const char* {
        return type == 1 && index == 7 ? "spr_player" : nullptr;
    };
    struct Row {
        const char* text;
        int tag;  // -1: undefined
        int index;
    };
    // Two kinds of failure are kept apart. Malformed text or an unknown type name gives undefined,
    // as does a second space after "ref". A known type whose target does not exist still gives a
    // handle with the right tag, but with index -1, or -4 for instances: "ref ds_list 4" becomes
    // tag 0x2000001 and index -1.
    const Row rows[] = {
        {"ref ds_list 3", 0x2000001, 3},
        {"ref ds_list 4", 0x2000001, -1},
        {"ref ds_map 3", 0x2000002, -1},
        {"ref instance 5", 0x4000001, -4},
        {"ref sprite spr_player", 0x1000001, 7},
        {"ref sprite spr_none", 0x1000001, -1},
        {"ref buffer -3", 0x8000001, -3},
        {"ref layer 12 trailing", 0x8000006, 12},
        {"ref bogus 1", -1, 0},
        {"ref sprite", -1, 0},
        {"sprite 1", -1, 0},
        {"ref  1", -1, 0},
    };
    for (const Row& r : rows) {
        const V v = Call("handle_parse", {V(r.text)});
        // An undefined result has no tag or index to read, so these rows stop here.
        if (r.tag == -1) {
            EXPECT_EQ(v.Kind(), uint32_t(VALUE_UNDEFINED)) << r.text;
            continue;
        }
        ASSERT_EQ(v.Kind(), uint32_t(VALUE_REF)) << r.text;
        // Reverses the packing done in Ref. The low half is read as a signed 32-bit number, so
        // 0xFFFFFFFC comes back as -4.
        EXPECT_EQ(int(v.v.v64 >> 32), r.tag) << r.text;
        EXPECT_EQ(int32_t(v.v.v64), r.index) << r.text;
    }
}

TEST_F(TypeBuiltins, ValidateHandle_Rules) {
    // The highest instance id is itself valid, so 100010 passes and 100011 fails. The particle
    // type count is an exclusive limit: with 2 types, index 1 passes and 2 fails. The remaining
    // hooks stay unset, which the asset check below depends on.
    g_HandleServices.highestInstanceId = [] { return 100010; };
    g_HandleServices.particleTypeCount = [] { return 2; };
    g_HandleServices.timeSourceExists = [](int index) { return index == 9; };
    EXPECT_TRUE(ValidateHandle(0x5, 123456));
    EXPECT_TRUE(ValidateHandle(0x9000000, -7));
    EXPECT_TRUE(ValidateHandle(0x4000001, -4));
    EXPECT_TRUE(ValidateHandle(0x4000001, 100010));
    EXPECT_FALSE(ValidateHandle(0x4000001, 100011));
    EXPECT_FALSE(ValidateHandle(0x4000001, 5));
    EXPECT_TRUE(ValidateHandle(0x4000010, 1));
    EXPECT_FALSE(ValidateHandle(0x4000010, 2));
    EXPECT_TRUE(ValidateHandle(0x4000010, -100)) << "no lower bound";
    EXPECT_TRUE(ValidateHandle(0x8000005, 9));
    EXPECT_FALSE(ValidateHandle(0x8000005, 8));
    EXPECT_FALSE(ValidateHandle(0x1000001, 0)) << "no asset names without the asset layer";
    EXPECT_TRUE(ValidateHandle(0x4000008, 777)) << "particle emitters are not checked";
}

TEST_F(TypeBuiltins, WeakRefs_AliveUntilTargetFreed) {
    VXObjectBase* target = NewStruct();
    const V ref = Call("weak_ref_create", {Object(target)});
    ASSERT_EQ(ref.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(ref.v.pObj->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_TRUE(Truth(Call("weak_ref_alive", {ref})));
    // After this call target dangles, so from here on the test only asks the weak reference. A
    // dead target gives false, whereas an argument that is no weak reference gives undefined.
    VXObjectBase::Free(target, false);
    EXPECT_FALSE(Truth(Call("weak_ref_alive", {ref})));
    EXPECT_EQ(Call("weak_ref_alive", {V(5.0)}).Kind(), uint32_t(VALUE_UNDEFINED));

    EXPECT_EQ(ErrorOf([] { Call("weak_ref_create", {}); }), "incorrect number of arguments to weak_ref_create");
    // A number is taken as an instance id, and no instance has this one.
    EXPECT_EQ(ErrorOf([] { Call("weak_ref_create", {V(123456.0)}); }), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(ErrorOf([] {
                  Call("weak_ref_alive", {V(1.0), V(2.0)});
              }),
              "incorrect number of arguments to weak_ref_alive");
}

TEST_F(TypeBuiltins, WeakRefCreate_ByInstanceId) {
    const int object = testtables::AddObject("obj_weak_test", -1);
    auto* inst = testtables::CreateInstance(0, 0, 100002, object, true);
    // The id passed as a number must lead to the instance created above, not to a copy of it.
    const V ref = Call("weak_ref_create", {V(100002.0)});
    ASSERT_EQ(ref.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(static_cast<CWeakRef*>(ref.v.pObj)->GetReference(), inst);
    FINALIZE_Instance_Class();
    testtables::ClearObjects();
}

TEST_F(TypeBuiltins, WeakRefAnyAlive_RangeAndMixedElements) {
    VXObjectBase* dead = NewStruct();
    VXObjectBase* live = NewStruct();
    const V deadRef = Call("weak_ref_create", {Object(dead)});
    const V liveRef = Call("weak_ref_create", {Object(live)});
    VXObjectBase::Free(dead, false);
    // The order matters: two dead references, a live one at index 2, then a number at index 3.
    // Each range below is chosen to include or leave out the last two.
    const V refs = V::Array({deadRef, deadRef, liveRef, V(7.0)});
    // Puts the array in front, so that the calls below list only the offset and the count.
    auto any = [&](std::vector<V> args) {
        args.insert(args.begin(), refs);
        return Call("weak_ref_any_alive", args);
    };
    // The whole array is looked at. The live reference at index 2 does not settle the answer,
    // because a later element that is no weak reference turns the result into undefined.
    EXPECT_EQ(any({}).Kind(), uint32_t(VALUE_UNDEFINED)) << "the number makes it undefined";
    // Count 3 covers elements 0 to 2 and reaches the live one without touching the number. Count 2
    // covers only the dead ones.
    EXPECT_TRUE(Truth(any({V(0.0), V(3.0)})));
    EXPECT_FALSE(Truth(any({V(0.0), V(2.0)})));
    // Offset -2 shortens the range by two and still starts at 0: elements 0-1.
    EXPECT_FALSE(Truth(any({V(-2.0)})));
    // Offset -1 takes one off the four elements, leaving 0 to 2, so the live reference is found
    // and the number is not reached.
    EXPECT_TRUE(Truth(any({V(-1.0)})));
    // Offset 4 equals the length, so no element is left and the result is undefined, not false.
    EXPECT_EQ(any({V(4.0)}).Kind(), uint32_t(VALUE_UNDEFINED));

    EXPECT_EQ(ErrorOf([] { Call("weak_ref_any_alive", {V(1.0)}); }),
              "first argument to weak_ref_any_alive is not an array");
    EXPECT_EQ(ErrorOf([] { Call("weak_ref_any_alive", {}); }), "incorrect number of arguments to weak_ref_any_alive");
}

}  // namespace
