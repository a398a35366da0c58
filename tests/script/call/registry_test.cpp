// The built-in registry, the built-in call and the typed argument accessors.
#include "runtime/script/call/registry.h"

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---- values ----------------------------------------------------------------

using rvtest::Int32;
using rvtest::Kind;
using rvtest::ObjValue;
using rvtest::Real;
using rvtest::Undef;

RValue Bool(bool b) {
    RValue v = Real(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}
RValue Int64(int64_t i) {
    RValue v = Kind(VALUE_INT64);
    v.v64 = i;
    return v;
}
RValue Ptr(void* p) {
    RValue v = Kind(VALUE_PTR);
    v.ptr = p;
    return v;
}
RValue Ref(uint32_t tag, int32_t index) {
    RValue v = Kind(VALUE_REF);
    v.v64 = int64_t((uint64_t(tag) << 32) | uint32_t(index));
    return v;
}

using Str = kvtest::OwnedValue;  // a string value that releases itself
using kvtest::ErrorOf;

// ---- built-ins used by the tests --------------------------------------------

int s_calls = 0;
RFunction* s_runningDuringCall = nullptr;
uint32_t s_resultKindOnEntry = 0;
double s_sum = 0;

void F_Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ++s_calls;
    s_runningDuringCall = g_pFunction;
    s_resultKindOnEntry = result.kind;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
    s_sum = sum;
    result = Real(sum);
}
void F_Other(RValue& result, CInstance*, CInstance*, int, RValue*) { result = Real(-1); }
// Keeps what it was given, then scribbles over its block.
std::vector<RValue> s_seen;
void F_Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    s_runningDuringCall = g_pFunction;
    s_resultKindOnEntry = result.kind;
    s_seen.assign(args, args + argc);
    for (int i = 0; i < argc; ++i) args[i] = Real(-99);
    result = Real(argc);
}
void F_Throws(RValue&, CInstance*, CInstance*, int argc, RValue* args) { VXGetBool(args, argc - 1); }
void F_NeedsInstance(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXEnsureSelfInstance(self);
    result = Real(1);
}

int FindScript(const char* name) { return std::strcmp(name, "string_length") == 0 ? 7 : -1; }
int FindExtension(const char* name) { return std::strcmp(name, "ext_call") == 0 ? 3 : -1; }
int ExtensionArgs(int id) { return id == 3 ? 4 : -100; }
int64_t InstanceId(VXObjectBase*) { return 100123; }

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::LoadGame());  // errors throw once the game's variable tables exist
        Function_Add("sum", F_Sum, -1, false);
        Function_Add("string_length", F_Other, 1, false);
        Function_Add("throws", F_Throws, 1, false);
        Function_Add("needs_instance", F_NeedsInstance, 0, false);
        s_calls = 0;
    }
    void TearDown() override {
        FINALIZE_Code_Function();
        g_FunctionServices = SVXFunctionServices();
        g_pFunction = nullptr;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
    }
};

// ---- registry ----------------------------------------------------------------

TEST_F(Registry, Add_IndicesInRegistrationOrder) {
    EXPECT_EQ(the_numb, 4);
    const char* names[] = {"sum", "string_length", "throws", "needs_instance"};
    for (int i = 0; i < 4; ++i) {
        int index = -2;
        EXPECT_TRUE(Code_Function_Find(names[i], &index));
        EXPECT_EQ(index, i);
        EXPECT_STREQ(the_functions[i].f_name, names[i]);
    }
}

TEST_F(Registry, Add_GrowsPast500Records) {
    static char names[1200][8];
    for (int i = 0; i < 1200; ++i) {
        std::snprintf(names[i], sizeof names[i], "f%d", i);
        Function_Add(names[i], F_Other, 0, false);
    }
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("f1199", &index));
    EXPECT_EQ(index, 4 + 1199);
    EXPECT_EQ(the_functions[4 + 1199].f_routine, &F_Other);
    ASSERT_TRUE(Code_Function_Find("sum", &index));
    EXPECT_EQ(the_functions[index].f_routine, &F_Sum);
}

TEST_F(Registry, Add_SameNameTwiceRaisesAndResolvesToTheSecond) {
    EXPECT_EQ(ErrorOf([] { Function_Add("sum", F_Other, 2, false); }),
              "Function_Add being called twice for the same function name sum");
    EXPECT_EQ(the_numb, 5);
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("sum", &index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(Function_GetArguments(index), 2);
}

// "v26295" and "v101645" share their 31-bit MurmurHash3.
TEST_F(Registry, Find_ComparesNamesNotOnlyHashes) {
    Function_Add("v26295", F_Other, 0, false);
    int index = -1;
    EXPECT_FALSE(Code_Function_Find("v101645", &index));
    EXPECT_EQ(index, -1);
    Function_Add("v101645", F_Sum, 0, false);  // not a duplicate
    ASSERT_TRUE(Code_Function_Find("v101645", &index));
    EXPECT_EQ(the_functions[index].f_routine, &F_Sum);
}

TEST_F(Registry, Find_ScriptThenExtensionThenBuiltin) {
    g_FunctionServices.scriptFind = FindScript;
    g_FunctionServices.extensionFunctionGetId = FindExtension;
    int index = -1;
    EXPECT_TRUE(Code_Function_Find("string_length", &index));
    EXPECT_EQ(index, 100007) << "a script hides the built-in of its name";
    EXPECT_TRUE(Code_Function_Find("ext_call", &index));
    EXPECT_EQ(index, 500003);
    EXPECT_TRUE(Code_Function_Find("sum", &index));
    EXPECT_EQ(index, 0);
    for (const char* name : {"", "nothing"}) {
        index = 9;
        EXPECT_FALSE(Code_Function_Find(name, &index));
        EXPECT_EQ(index, -1);
    }
    index = 9;
    EXPECT_FALSE(Code_Function_Find(nullptr, &index));
    EXPECT_EQ(index, -1);
}

TEST_F(Registry, GetArguments_ByIndexSpace) {
    g_FunctionServices.extensionFunctionArgCount = ExtensionArgs;
    struct Case {
        int index;
        int expected;
    } cases[] = {{0, -1},       {1, 1},       {3, 0},       {4, -100},   {-3, -100},
                 {99999, -100}, {100005, -1}, {499999, -1}, {500003, 4}, {500004, -100}};
    for (const Case& c : cases) EXPECT_EQ(Function_GetArguments(c.index), c.expected) << c.index;
}

TEST_F(Registry, GetTheFunction_OutOfRangeLeavesOutputs) {
    const char* name = "keep";
    void* fn = &name;
    int argc = 42;
    Code_Function_GET_the_function(4, &name, &fn, &argc);
    Code_Function_GET_the_function(-1, &name, &fn, &argc);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(argc, 42);
    Code_Function_GET_the_function(1, &name, &fn, &argc);
    EXPECT_STREQ(name, "string_length");
    EXPECT_EQ(fn, reinterpret_cast<void*>(&F_Other));
    EXPECT_EQ(argc, 1);
}

TEST_F(Registry, Replace_OnlyKnownNames) {
    Function_Replace("sum", F_Other);
    Function_Replace("missing", F_Sum);
    EXPECT_EQ(the_functions[0].f_routine, &F_Other);
    EXPECT_EQ(the_numb, 4);
}

TEST_F(Registry, Finalize_EmptiesTheTable) {
    FINALIZE_Code_Function();
    EXPECT_EQ(the_numb, 0);
    int index = 0;
    EXPECT_FALSE(Code_Function_Find("sum", &index));
    Function_Add("again", F_Sum, 0, false);
    EXPECT_TRUE(Code_Function_Find("again", &index));
    EXPECT_EQ(index, 0);
}

// ---- the built-in call ---------------------------------------------------------

TEST_F(Registry, Call_ResetsResultAndSetsTheRunningBuiltin) {
    RValue a = Real(2), b = Int32(3);
    RValue* args[] = {&a, &b};
    RValue result;
    VXSetString(&result, "old text");
    RefString* holder = result.pRefString;
    holder->inc();
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args);
    EXPECT_EQ(s_resultKindOnEntry, VALUE_UNDEFINED);
    EXPECT_EQ(holder->refCount(), 1) << "the call released the old string";
    holder->dec();
    EXPECT_EQ(s_runningDuringCall, &the_functions[0]);
    EXPECT_EQ(g_pFunction, nullptr) << "restored after the call";
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 5.0);
}

// A pointee that counts its destructions (owned pointer values, V5).
struct Counted : VXOwnedPointee {
    static inline int destroyed = 0;
    ~Counted() override { ++destroyed; }
};

TEST_F(Registry, Call_DestroysAnOwnedPointerTheResultHeld) {
    Counted::destroyed = 0;
    RValue a = Real(1);
    RValue* args[] = {&a};
    RValue result;
    SetUndefined(&result);
    VXSetOwnedPtr(&result, new Counted);
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, 0, args);
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(result.kind, VALUE_REAL);
}

// Small counts use a block in the caller's frame, larger ones a block of
// their own: the built-in sees the same either way, and its block is a copy.
TEST_F(Registry, Call_CopiesEveryArgumentInOrderWhateverTheCount) {
    Function_Add("record", F_Record, -1, false);
    Str text("shared");
    for (int argc : {0, 1, 2, 8, 9, 256, 257, 300}) {
        SCOPED_TRACE(argc);
        std::vector<RValue> values;
        for (int i = 0; i < argc; ++i) values.push_back(i == argc / 2 ? text.v : Real(i + 0.5));
        std::vector<RValue*> pointers;
        for (RValue& v : values) pointers.push_back(&v);
        if (argc > 1) pointers[1] = nullptr;  // reads as undefined
        RValue result;
        VXSetString(&result, "old");
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, argc, 4, pointers.data());
        EXPECT_EQ(s_resultKindOnEntry, VALUE_UNDEFINED);
        EXPECT_EQ(s_runningDuringCall, &the_functions[4]);
        EXPECT_EQ(g_pFunction, nullptr);
        EXPECT_EQ(result.val, double(argc));
        ASSERT_EQ(s_seen.size(), size_t(argc));
        for (int i = 0; i < argc; ++i) {
            const RValue& want = i == 1 ? g_undefinedRV : values[size_t(i)];
            EXPECT_EQ(std::memcmp(&s_seen[size_t(i)], &want, sizeof(RValue)), 0) << "argument " << i;
            if (i != argc / 2) {
                EXPECT_EQ(values[size_t(i)].val, i + 0.5) << "the caller's cell is untouched";
            }
        }
        EXPECT_EQ(text.v.pRefString->refCount(), 1) << "copies take no reference";
    }
    // No pointer array: every argument undefined.
    for (int argc : {3, 12}) {
        RValue result = Undef();
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, argc, 4, static_cast<RValue**>(nullptr));
        ASSERT_EQ(s_seen.size(), size_t(argc));
        for (const RValue& v : s_seen) EXPECT_EQ(v.kind, VALUE_UNDEFINED);
    }
}

// A pointer entry takes the caller's pointers as they are, up to the frame
// block's count; wider calls, and a routine replaced later, use the block.
RValue** s_pointersSeen = nullptr;
void P_Record(RValue& result, CInstance*, CInstance*, int argc, RValue** args) {
    s_pointersSeen = args;
    s_resultKindOnEntry = result.kind;
    s_runningDuringCall = g_pFunction;
    VXSetReal(&result, -argc);
}

TEST_F(Registry, Call_PointerEntryGetsTheCallersPointers) {
    Function_SetPointerRoutine("sum", P_Record);
    Function_SetPointerRoutine("missing", P_Record);
    EXPECT_EQ(the_numb, 4);
    std::vector<RValue> values(vxcall::kFrameArgs + 1, Real(1));
    std::vector<RValue*> args;
    for (RValue& v : values) args.push_back(&v);
    RValue result;
    VXSetString(&result, "old text");
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, vxcall::kFrameArgs, 0, args.data());
    EXPECT_EQ(s_pointersSeen, args.data());
    EXPECT_EQ(s_resultKindOnEntry, VALUE_UNDEFINED) << "the result released first";
    EXPECT_EQ(s_runningDuringCall, &the_functions[0]);
    EXPECT_EQ(g_pFunction, nullptr);
    EXPECT_EQ(result.val, -vxcall::kFrameArgs);

    s_pointersSeen = nullptr;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, vxcall::kFrameArgs + 1, 0, args.data());
    EXPECT_EQ(s_pointersSeen, nullptr) << "wider: the block routine";
    EXPECT_EQ(result.val, vxcall::kFrameArgs + 1);

    Function_Replace("sum", F_Sum);
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args.data());
    EXPECT_EQ(s_pointersSeen, nullptr) << "a replaced routine drops the pointer entry";
    EXPECT_EQ(result.val, 2);
}

// Call entries: the entry of the call's count runs with the result released,
// the record running and room of its own. The call state it publishes and
// leaves is the caller's again after the call, also when an error passes.
// Wider calls and a replaced routine take the block routine; a pointer entry
// set later takes the entries' place.
struct EntrySeen {
    int argc = -1;
    RValue* const* args = nullptr;
    uint32_t resultKind = 0;
    RFunction* running = nullptr;
};
EntrySeen s_entrySeen;
template <int Argc>
void C_Record(CInstance*, CInstance*, RValue& result, RValue* const* args, vxcall::SRoom& room) {
    s_entrySeen = {Argc, args, result.kind, g_pFunction};
    room.block[0] = Real(Argc);
    room.pointers[0] = &room.block[0];
    g_callState = SVXCallState{room.block, Argc, 7};
    if (Argc == 2) VXError("entry raised");
    result = Real(100 + Argc);
}
template <int... Argc>
constexpr std::array<TCallRoutine, sizeof...(Argc)> RecordEntries(std::integer_sequence<int, Argc...>) {
    return {C_Record<Argc>...};
}
constexpr auto kRecordEntries = RecordEntries(std::make_integer_sequence<int, vxcall::kFrameArgs + 1>());

TEST_F(Registry, Call_CallEntryOfTheCountWithTheCallStateKept) {
    Function_SetCallRoutines("sum", kRecordEntries.data());
    Function_SetCallRoutines("missing", kRecordEntries.data());
    EXPECT_EQ(the_numb, 4);
    const SVXCallState saved = g_callState;
    RValue outer[1];
    g_callState = SVXCallState{outer, 1, 3};
    std::vector<RValue> values(vxcall::kFrameArgs + 1, Real(1));
    std::vector<RValue*> args;
    for (RValue& v : values) args.push_back(&v);
    auto call = [&](int argc, RValue& result) {
        return ErrorOf([&] { VXKVL_CallLegacyFunction(nullptr, nullptr, result, argc, 0, args.data()); });
    };
    for (int argc = 0; argc <= vxcall::kFrameArgs; ++argc) {
        RValue result;
        VXSetString(&result, "old text");
        s_entrySeen = {};
        const std::string error = call(argc, result);
        EXPECT_EQ(s_entrySeen.argc, argc);
        EXPECT_EQ(s_entrySeen.args, args.data());
        EXPECT_EQ(s_entrySeen.resultKind, VALUE_UNDEFINED) << "the result released first";
        EXPECT_EQ(s_entrySeen.running, &the_functions[0]);
        EXPECT_EQ(g_pFunction, nullptr) << argc;
        EXPECT_EQ(Argument, outer) << argc;
        EXPECT_EQ(g_ArgumentCount, 1) << argc;
        EXPECT_EQ(g_VXCConstructorCalledFromNew, 3) << argc;
        if (argc == 2) {
            EXPECT_EQ(error, "entry raised");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(result.val, 100 + argc);
        }
    }

    RValue result;
    s_entrySeen = {};
    call(vxcall::kFrameArgs + 1, result);
    EXPECT_EQ(s_entrySeen.argc, -1) << "wider: the block routine";
    EXPECT_EQ(result.val, vxcall::kFrameArgs + 1);

    Function_SetPointerRoutine("sum", P_Record);
    s_pointersSeen = nullptr;
    call(2, result);
    EXPECT_EQ(s_entrySeen.argc, -1) << "the pointer entry in the entries' place";
    EXPECT_EQ(s_pointersSeen, args.data());

    Function_SetCallRoutines("sum", kRecordEntries.data());
    Function_Replace("sum", F_Sum);
    call(3, result);
    EXPECT_EQ(s_entrySeen.argc, -1) << "a replaced routine drops the entries";
    EXPECT_EQ(result.val, 3);
    g_callState = saved;
}

TEST_F(Registry, Call_RestoresRunningBuiltinWhenAnErrorPasses) {
    RFunction outer{"outer", F_Other, 0, false, {}};
    g_pFunction = &outer;
    Str text("not a bool");
    for (int argc : {1, 9, 300}) {
        std::vector<RValue*> args(size_t(argc), &text.v);
        RValue result = Undef();
        EXPECT_EQ(ErrorOf([&] { VXKVL_CallLegacyFunction(nullptr, nullptr, result, argc, 2, args.data()); }),
                  "throws argument " + std::to_string(argc) + " incorrect type (string) expecting a Boolean (VXGB)");
        EXPECT_EQ(g_pFunction, &outer);
    }
}

TEST_F(Registry, Call_InvalidIndexRaisesInsteadOfCalling) {
    RValue result = Real(7);
    for (int index : {-1, 4, 100000}) {
        EXPECT_EQ(ErrorOf([&] { VXKVL_CallLegacyFunction(nullptr, nullptr, result, 0, index, nullptr); }),
                  "attempting to call invalid built-in function with index " + std::to_string(index));
        EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    }
    EXPECT_EQ(s_calls, 0);
    // A record without a routine takes no pointer entry: it stays invalid.
    Function_Add("no_routine", nullptr, 0, false);
    Function_SetPointerRoutine("no_routine", P_Record);
    for (int argc : {0, 3, 12}) {
        std::vector<RValue*> args(size_t(argc), &result);
        s_pointersSeen = nullptr;
        EXPECT_EQ(ErrorOf([&] { VXKVL_CallLegacyFunction(nullptr, nullptr, result, argc, 4, args.data()); }),
                  "attempting to call invalid built-in function with index 4");
        EXPECT_EQ(s_pointersSeen, nullptr);
    }
    g_fSuppressErrors = true;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, 0, 77, nullptr);
    EXPECT_TRUE(Code_Error_Occured);
}

TEST_F(Registry, Call_MissingArgumentPointersReadAsUndefined) {
    RValue a = Real(4);
    RValue* args[] = {&a, nullptr};
    RValue result = Undef();
    EXPECT_EQ(ErrorOf([&] { VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args); }),
              "sum argument 2 incorrect type (undefined) expecting a Number (VXGR)");
}

TEST_F(Registry, EnsureSelfInstance) {
    VXObjectBase* inst = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE);
    VXObjectBase* st = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    RValue result = Undef();
    VXKVL_CallLegacyFunction(reinterpret_cast<CInstance*>(inst), nullptr, result, 0, 3, nullptr);
    EXPECT_EQ(result.val, 1.0);
    for (VXObjectBase* self : {st, static_cast<VXObjectBase*>(nullptr)})
        EXPECT_EQ(ErrorOf([&] {
                      VXKVL_CallLegacyFunction(reinterpret_cast<CInstance*>(self), nullptr, result, 0, 3, nullptr);
                  }),
                  "needs_instance() must be called in an instance context");
    EXPECT_EQ(ErrorOf([] { VXEnsureSelfInstance(nullptr); }),
              "Unknown Function() must be called in an instance context");
    VXObjectBase::Free(inst, false);
    VXObjectBase::Free(st, false);
}

// ---- accessors -----------------------------------------------------------------

class Accessors : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        g_pFunction = &m_fn;
        g_ConversionServices.instanceId = InstanceId;
        m_instance = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE);
        m_struct = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    }
    void TearDown() override {
        VXObjectBase::Free(m_instance, false);
        VXObjectBase::Free(m_struct, false);
        g_ConversionServices = SVXConversionServices();
        g_ArgumentServices = SVXArgumentServices();
        Registry::TearDown();
    }
    RFunction m_fn{"my_fn", F_Other, 2, false, {}};
    VXObjectBase* m_instance = nullptr;
    VXObjectBase* m_struct = nullptr;
};

TEST_F(Accessors, Numbers_Conversions) {
    Str twelve("12"), minus("-5"), hex("0x1F"), bigHex("0x1FFFFFFFF"), spaced("7  "), junk("12abc"), exp("1e3");
    RValue args[] = {
        Real(2.9), Real(-2.9), Bool(true), Int32(-7), Int64(5000000000LL),  Ref(0x2000002, 9), twelve.v,
        hex.v,     bigHex.v,   spaced.v,   exp.v,     ObjValue(m_instance),
    };
    // index: real, int32, uint32, int64, float
    struct Case {
        int i;
        double real;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
    } cases[] = {
        {0, 2.9, 2, 2, 2},
        {1, -2.9, -2, uint32_t(-2), -2},
        {2, 1.0, 1, 1, 1},
        {3, -7.0, -7, uint32_t(-7), -7},
        {4, 5000000000.0, int32_t(5000000000LL & 0xFFFFFFFF), uint32_t(5000000000LL & 0xFFFFFFFF), 5000000000LL},
        {5, 9.0, 9, 9, 9},
        {6, 12.0, 12, 12, 12},
        {7, 31.0, 31, 31, 31},
        {8, 8589934591.0, -1, 0xFFFFFFFFu, 8589934591LL},
        {9, 7.0, 7, 7, 7},
        {10, 1000.0, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(VXGetReal(args, c.i), c.real);
        EXPECT_EQ(VXGetFloat(args, c.i), float(c.real));
        EXPECT_EQ(VXGetInt32(args, c.i), c.i32);
        EXPECT_EQ(VXGetUint32(args, c.i), c.u32);
        EXPECT_EQ(VXGetInt64(args, c.i), c.i64);
    }
    // An instance gives its id to the integer and float accessors only.
    EXPECT_EQ(VXGetInt32(args, 11), 100123);
    EXPECT_EQ(VXGetUint32(args, 11), 100123u);
    EXPECT_EQ(VXGetInt64(args, 11), 100123);
    EXPECT_EQ(VXGetFloat(args, 11), 100123.0f);
    EXPECT_EQ(ErrorOf([&] { VXGetReal(args, 11); }),
              "my_fn argument 12 incorrect type (struct) expecting a Number (VXGR)");

    // A number text followed by other characters converts to NaN.
    RValue j[] = {junk.v};
    EXPECT_TRUE(std::isnan(VXGetReal(j, 0)));
    // The text is converted as the object model converts one: a surrogate
    // code point after the number is white space, as a no-break space is.
    Str surrogate("7\xED\xA0\x80"), noBreak("7\xC2\xA0"), hexSpaced("0x10\xE2\x80\xA8");
    RValue w[] = {surrogate.v, noBreak.v, hexSpaced.v};
    EXPECT_EQ(VXGetReal(w, 0), 7.0);
    EXPECT_EQ(VXGetInt64(w, 1), 7);
    EXPECT_EQ(VXGetInt32(w, 2), 16);
    // "-5": only the float accessor takes a sign before the digit.
    RValue m[] = {minus.v};
    EXPECT_EQ(VXGetFloat(m, 0), -5.0f);
    EXPECT_EQ(ErrorOf([&] { VXGetReal(m, 0); }), "my_fn argument 1 incorrect type (string) expecting a Number (VXGR)");
}

TEST_F(Accessors, Uint32_NegativeRealGoesThroughInt32) {
    RValue args[] = {Real(-1.5), Real(4294967295.0), Real(-3e9)};
    EXPECT_EQ(VXGetUint32(args, 0), 0xFFFFFFFFu);
    EXPECT_EQ(VXGetUint32(args, 1), 0xFFFFFFFFu);
    EXPECT_EQ(VXGetUint32(args, 2), 0x80000000u) << "out of int32 range";
}

TEST_F(Accessors, Numbers_ErrorTexts) {
    Str word("abc"), empty("");
    RValue args[] = {word.v, Undef(), Kind(VALUE_VEC3), empty.v, Ptr(nullptr)};
    struct Case {
        int i;
        const char* kind;
    } cases[] = {{0, "string"}, {1, "undefined"}, {2, "vec3"}, {3, "string"}, {4, "ptr"}};
    for (const Case& c : cases) {
        std::string prefix =
            "my_fn argument " + std::to_string(c.i + 1) + " incorrect type (" + c.kind + ") expecting a ";
        EXPECT_EQ(ErrorOf([&] { VXGetReal(args, c.i); }), prefix + "Number (VXGR)");
        EXPECT_EQ(ErrorOf([&] { VXGetFloat(args, c.i); }), prefix + "Number (VXGF)");
        EXPECT_EQ(ErrorOf([&] { VXGetInt32(args, c.i); }), prefix + "Number (VXGI32)");
        EXPECT_EQ(ErrorOf([&] { VXGetUint32(args, c.i); }), prefix + "Number (VXGU32)");
        EXPECT_EQ(ErrorOf([&] { VXGetInt64(args, c.i); }), prefix + "Number");
    }
}

TEST_F(Accessors, Bool) {
    Str text("1");
    int dummy = 0;
    RValue args[] = {Real(0.5),   Real(0.51),   Bool(false), Int32(1),           Int32(0), Int64(-4),
                     Ptr(&dummy), Ptr(nullptr), Undef(),     ObjValue(m_struct), text.v,   Ref(0x1000001, 0)};
    bool expected[] = {false, true, false, true, false, false, true, false, false, true};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(VXGetBool(args, i), expected[i]) << i;
    EXPECT_EQ(ErrorOf([&] { VXGetBool(args, 10); }),
              "my_fn argument 11 incorrect type (string) expecting a Boolean (VXGB)");
    EXPECT_FALSE(VXGetBool(args, 11)) << "a reference with index 0";
}

TEST_F(Accessors, String) {
    Str hello("hello");
    RValue nullHolder = Kind(VALUE_STRING);
    RValue args[] = {hello.v,    Real(3.5),        Undef(),    Int32(-3),
                     Bool(true), Kind(VALUE_VEC3), nullHolder, Kind(VALUE_NULL)};
    EXPECT_EQ(VXGetString(args, 0), RValueText(&hello.v)) << "a string argument's own text";
    EXPECT_STREQ(VXGetString(args, 1), "3.50");
    EXPECT_STREQ(VXGetString(args, 2), "undefined");
    EXPECT_STREQ(VXGetString(args, 3), "-3");
    EXPECT_STREQ(VXGetString(args, 4), "1");
    EXPECT_STREQ(VXGetString(args, 6), "");
    EXPECT_EQ(ErrorOf([&] { VXGetString(args, 5); }),
              "my_fn argument 6 incorrect type (vec3) expecting a String (VXGS)");
    EXPECT_EQ(ErrorOf([&] { VXGetString(args, 7); }),
              "my_fn argument 8 incorrect type (null) expecting a String (VXGS)");
    g_fSuppressErrors = true;
    EXPECT_STREQ(VXGetString(args, 5), "");
}

TEST_F(Accessors, PointersAndStructs) {
    int dummy = 0;
    RValue args[] = {Ptr(&dummy),        Real(-2.5),           Int32(-1), Int64(1LL << 40),
                     ObjValue(m_struct), ObjValue(m_instance), Real(1)};
    EXPECT_EQ(VXGetPtr(args, 0), &dummy);
    EXPECT_EQ(ErrorOf([&] { VXGetPtr(args, 1); }), "my_fn argument 2 incorrect type (number) expecting a Pointer");
    EXPECT_EQ(VXGetPtrOrInt(args, 0), int64_t(reinterpret_cast<intptr_t>(&dummy)));
    EXPECT_EQ(VXGetPtrOrInt(args, 1), -2);
    EXPECT_EQ(VXGetPtrOrInt(args, 2), -1);
    EXPECT_EQ(VXGetPtrOrInt(args, 3), 1LL << 40);
    EXPECT_EQ(ErrorOf([&] { VXGetPtrOrInt(args, 4); }),
              "my_fn argument 5 incorrect type (struct) expecting a Number or Pointer");

    EXPECT_EQ(VXGetStruct(args, 4), m_struct);
    EXPECT_EQ(ErrorOf([&] { VXGetStruct(args, 5); }), "my_fn argument 6 cannot be an instance");
    EXPECT_EQ(ErrorOf([&] { VXGetStruct(args, 6); }), "my_fn argument 7 incorrect type (number) needs to be a struct");
    RValue marked = ObjValue(m_struct);
    marked.kind |= 0x80000000u;
    EXPECT_EQ(ErrorOf([&] { VXGetStruct(&marked, 0); }).rfind("my_fn argument 1 incorrect type", 0), 0u)
        << "the whole kind word must be 6";

    g_fSuppressErrors = true;
    EXPECT_EQ(VXGetPtrOrInt(args, 4), -1);
    EXPECT_EQ(VXGetStruct(args, 5), nullptr);
}

TEST_F(Accessors, Array_PositionIsTheIndexItself) {
    RValue arr = Kind(VALUE_ARRAY);
    arr.pRefArray = ARRAY_RefAlloc();
    RValue args[] = {Real(1), arr};
    EXPECT_EQ(ErrorOf([&] { VXGetArray(args, 0, false); }), "my_fn :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([&] { VXGetReal(args, 1); }),
              "my_fn argument 2 incorrect type (array) expecting a Number (VXGR)");
    EXPECT_EQ(VXGetArray(args, 1, true), arr.pRefArray);
    arr.pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(VXGetArray(args, 1, false), arr.pRefArray);
    EXPECT_EQ(ErrorOf([&] { VXGetArray(args, 1, true); }), "my_fn :: argument 1 cannot be an immutable array");
    FREE_RValue(&arr);
}

TEST_F(Accessors, Method_NumbersAreWrappedOnlyWhenCallable) {
    RValue args[] = {Real(3), Int32(-2), ObjValue(m_struct)};
    EXPECT_EQ(ErrorOf([&] { VXGetMethod(args, 0, nullptr, nullptr); }),
              "my_fn :: argument 0 is neither a method or a function");
    g_ArgumentServices.makeMethod = [](RValue* out, int index) { *out = Int32(1000 + index); };
    RValue* m = VXGetMethod(args, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, &args[0]) << "a new value";
    EXPECT_EQ(m->v32, 1003);
    // After a text of odd length in the nursery the new value is aligned all the same.
    NurseryFree(NurseryAlloc(256));  // room for both in one block
    NurseryAlloc(3);
    m = VXGetMethod(args, 0, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % alignof(RValue), 0u);
    EXPECT_EQ(m->v32, 1003);
    EXPECT_EQ(ErrorOf([&] { VXGetMethod(args, 1, nullptr, nullptr); }),
              "my_fn :: argument 1 is neither a method or a function");
    EXPECT_EQ(ErrorOf([&] { VXGetMethod(args, 2, nullptr, nullptr); }),
              "my_fn :: argument 2 is neither a method or a function");
    VXObjectBase* method = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_SCRIPTREF);
    RValue mv[] = {ObjValue(method)};
    EXPECT_EQ(VXGetMethod(mv, 0, nullptr, nullptr), &mv[0]) << "a method value as it is";
    VXObjectBase::Free(method, false);
}

TEST_F(Accessors, Ref_TypeAndRangeChecks) {
    const uint32_t kMap = 0x2000002, kList = 0x2000001;
    void* table[5] = {&table, &table, nullptr, &table, &table};
    RValue args[] = {Ref(kMap, 1), Ref(kList, 1), Real(3), Undef(), ObjValue(m_struct), Real(7), Real(2), Real(-1)};
    EXPECT_EQ(VXGetRef(args, 0, kMap, 5, table), 1);
    EXPECT_EQ(VXGetRef(args, 2, kMap, 5, table), 3) << "a plain number is an index";
    struct Case {
        int i;
        std::string message;
    } cases[] = {
        {1, "my_fn argument 2 incorrect type (ds_list) expecting a ds_map"},
        {3, "my_fn argument 4 incorrect type (undefined) expecting a ds_map"},
        {4, "my_fn argument 5 incorrect type (struct) expecting a ds_map"},
        {5, "my_fn argument 6 invalid reference to (ds_map) - requested 7 max is 5"},
        {6, "my_fn argument 7 invalid reference to (ds_map) - requested 2 max is 5"},
        {7, "my_fn argument 8 invalid reference to (ds_map) - requested -1 max is 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { VXGetRef(args, c.i, kMap, 5, table); }), c.message);

    EXPECT_EQ(VXGetRef(args, 5, kMap, 5, table, true), 7) << "noCheck";
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(VXGetRef(args, 1, kMap, 5, table, false, true), -1); }), "") << "quiet";
    EXPECT_EQ(VXGetRef(args, 6, kMap, 5, nullptr), 2) << "no table, no entry check";

    auto even = [](int index) { return index % 2 == 0; };
    EXPECT_EQ(VXGetRef(args, 6, kMap, even), 2);
    EXPECT_EQ(ErrorOf([&] { VXGetRef(args, 2, kMap, even); }),
              "my_fn argument 3 invalid reference to (ds_map) - requested 3");
    EXPECT_EQ(VXGetRef(args, 2, kMap, static_cast<bool (*)(int)>(nullptr)), 3);

    g_fSuppressErrors = true;
    EXPECT_EQ(VXGetRef(args, 1, kMap, 5, table), -1);
    EXPECT_EQ(VXGetRef(args, 5, kMap, 5, table), -1);
    EXPECT_TRUE(Code_Error_Occured);
}

TEST_F(Accessors, SuppressedErrorsGiveDefaults) {
    g_fSuppressErrors = true;
    Str word("abc");
    RValue args[] = {word.v};
    EXPECT_EQ(VXGetReal(args, 0), 0.0);
    EXPECT_EQ(VXGetInt32(args, 0), 0);
    EXPECT_FALSE(VXGetBool(args, 0));
    EXPECT_EQ(VXGetPtr(args, 0), nullptr);
    EXPECT_EQ(VXGetArray(args, 0, false), nullptr);
    EXPECT_TRUE(Code_Error_Occured);
}

// ---- result setters ----------------------------------------------------------

// Every setter releases what the value held: a string or array reference is
// dropped, an owned pointee destroyed; the flags word ends 0.
TEST_F(Accessors, Setters_ReleaseTheOldValue) {
    const std::vector<std::pair<const char*, std::function<void(RValue*)>>> setters = {
        {"real", [](RValue* v) { VXSetReal(v, 2.5); }},
        {"bool", [](RValue* v) { VXSetBool(v, true); }},
        {"int32", [](RValue* v) { VXSetInt32(v, -7); }},
        {"int64", [](RValue* v) { VXSetInt64(v, int64_t(1) << 40); }},
        {"undefined", [](RValue* v) { VXSetUndefined(v); }},
        {"ref", [](RValue* v) { VXSetRef(v, 0x2000002, 3); }},
        {"ptr", [](RValue* v) { VXSetPtr(v, &s_calls); }},
        {"object", [](RValue* v) { VXSetObject(v, nullptr); }},
        {"array", [](RValue* v) { VXSetArray(v, ARRAY_RefAlloc()); }},
        {"string", [](RValue* v) { VXCreateString(v, "new"); }},
        {"string bytes", [](RValue* v) { VXCreateString(v, std::string_view("a\0b", 3)); }},
    };
    for (const auto& [name, set] : setters) {
        // Over a string.
        Str held("held");
        RValue v = held.v;
        held.v.pRefString->inc();
        v.flags = RVALUE_FLAG_WRITABLE;
        set(&v);
        EXPECT_EQ(held.v.pRefString->refCount(), 1) << name;
        EXPECT_EQ(v.flags, 0u) << name;
        // Over an array.
        RValue array = Kind(VALUE_ARRAY);
        array.pRefArray = ARRAY_RefAlloc();
        RefDynamicArrayOfRValue* a = array.pRefArray;
        RValue w = array;
        ++a->m_refCount;
        set(&w);
        EXPECT_EQ(a->m_refCount, 1) << name;
        FREE_RValue(&array);
        // Over an owned pointer.
        Counted::destroyed = 0;
        RValue p;
        SetUndefined(&p);
        VXSetOwnedPtr(&p, new Counted);
        set(&p);
        EXPECT_EQ(Counted::destroyed, 1) << name;
        FREE_RValue(&v);
        FREE_RValue(&w);
        FREE_RValue(&p);
    }
    FreeAllArrays();
}

TEST_F(Accessors, Setters_ValuesAndKinds) {
    RValue v;
    SetUndefined(&v);
    VXSetBool(&v, true);
    EXPECT_EQ(v.kind, VALUE_BOOL);
    EXPECT_EQ(v.val, 1.0);
    VXSetInt32(&v, -7);
    EXPECT_EQ(v.kind, VALUE_INT32);
    EXPECT_EQ(v.v32, -7);
    EXPECT_EQ(uint64_t(v.v64) >> 32, 0u) << "the upper half stays 0";
    VXSetRef(&v, 0x2000002, -1);
    EXPECT_EQ(v.kind, VALUE_REF);
    EXPECT_EQ(v.v64, int64_t(0x2000002FFFFFFFFull));
    VXCreateString(&v, std::string_view("a\0b", 3));
    EXPECT_EQ(v.pRefString->size(), 3u) << "zero bytes are copied";
    // The text may come from the value being replaced.
    VXCreateString(&v, "abcdef");
    VXCreateString(&v, std::string_view(RValueText(&v) + 1, 3));
    EXPECT_STREQ(RValueText(&v), "bcd");
    FREE_RValue(&v);
}

TEST_F(Accessors, SetOwnedPtr_TheSamePointeeStaysAlive) {
    Counted::destroyed = 0;
    RValue v;
    SetUndefined(&v);
    auto* pointee = new Counted;
    VXSetOwnedPtr(&v, pointee);
    VXSetOwnedPtr(&v, pointee);
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_EQ(v.flags, RVALUE_FLAG_OWNED);
    FREE_RValue(&v);
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST_F(Accessors, UnknownFunctionWhenNoneRuns) {
    g_pFunction = nullptr;
    RValue args[] = {Undef()};
    EXPECT_EQ(ErrorOf([&] { VXGetReal(args, 0); }),
              "Unknown Function argument 1 incorrect type (undefined) expecting a Number (VXGR)");
}

}  // namespace
