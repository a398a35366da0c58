// Conversions of values to text, numbers and truth values, number parsing and
// the three-way comparison.
#include "runtime/script/value/conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"

namespace {

// Drives the script runtime's value conversions, parsers and three-way comparison through tables
// of cases. Small builders make values from raw kinds and payloads, including null strings and
// unset cells, and ErrorOf turns a raised error into its message so that a case can expect either
// a result or a text. The game is loaded once for the suite, while strictness, error suppression
// and the resource-name hook are global and are reset around each test. After a test, the fixture
// checks that the text converter's nesting counter and visited list are back to zero before it
// frees arrays and objects, so a test that leaves a conversion half undone fails there.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Writes payload and kind directly, past the typed constructors, so nothing is allocated for the
// value. For string and array kinds the tests pass only a zero payload; a nonzero one would be
// taken as a pointer.
VXRValue OfKind(uint32_t kind, int64_t bits = 0) {
    VXRValue v;
    v.v64 = bits;
    v.kind = kind;
    return v;
}
// Packs the tag into the high 32 bits and the index into the low 32. Both pass through uint32_t
// first: without that, a negative index would sign-extend over the tag. Ref(0x7000000, -1) becomes
// 0x07000000FFFFFFFF.
VXRValue Ref(int tag, int index) {
    return OfKind(VALUE_REF, int64_t((uint64_t(uint32_t(tag)) << 32) | uint32_t(index)));
}
VXRValue Ptr(const void* p) { return OfKind(VALUE_PTR, int64_t(reinterpret_cast<intptr_t>(p))); }
VXRValue NullString() { return VXRValue(static_cast<const char*>(nullptr)); }
// The string kind with a zero payload, as opposed to NullString, which goes through the const
// char* constructor. The tables run both, and both must convert like an empty text.
VXRValue NullHolderString() { return OfKind(VALUE_STRING, 0); }
// Not the same as a default-constructed VXRValue: that one is undefined and prints "undefined",
// while turning an unset value into text raises.
VXRValue Unset() { return OfKind(VALUE_UNSET); }

// Copies the characters within the same expression, so callers never depend on how long the result
// of VXValueText lives.
std::string Text(const RValue& v) { return VXValueText(v).c_str(); }

using kvtest::ErrorOf;

class Conversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override {
        g_strictStringNumberConversion = true;
        g_fSuppressErrors = false;
        // With no resourceName hook installed, an asset reference prints its index; the "ref
        // sprite 4" case of the scalar table relies on that.
        g_ConversionServices = SVXConversionServices{};
    }
    // Runs after the test body has returned and its local values are gone. The globals are put
    // back here as well as in SetUp, so a suite that runs later does not inherit lenient parsing
    // or suppressed errors.
    void TearDown() override {
        g_strictStringNumberConversion = true;
        g_fSuppressErrors = false;
        g_ConversionServices = SVXConversionServices{};
        // A count left above zero would make the next top-level string come out in quotes, as if
        // it were an array element.
        EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
        // The list is keyed by address, so a leftover entry could make a later array or struct at
        // the same address look recursive.
        EXPECT_EQ(g_stringVisitedCurrent, 0);
        // Sweeps up arrays that outlive the test's own values, such as the one that holds itself.
        FreeAllArrays();
        VXObjectBase::FreeAll();
    }
};

// ---------------------------------------------------------------------------
// Text of a value
// ---------------------------------------------------------------------------

TEST_F(Conversion, Text_ScalarKinds) {
    struct Case {
        VXRValue value;
        const char* text;
    };
    // A real with a whole value prints without decimals if it fits an int64; other finite reals
    // get two decimals. That is why -2^63 prints bare, while +2^63, one past INT64_MAX, ends in
    // ".00".
    const Case cases[] = {
        {VXRValue(3.0), "3"},
        {VXRValue(3.14159), "3.14"},
        {VXRValue(-2.5), "-2.50"},
        {VXRValue(1e20), "100000000000000000000.00"},
        {VXRValue(-0.0), "0"},
        {VXRValue(9223372036854775808.0), "9223372036854775808.00"},
        {VXRValue(-9223372036854775808.0), "-9223372036854775808"},
        {VXRValue(kNaN), "NaN"},
        {VXRValue(kInf), "inf"},
        {VXRValue(-kInf), "-inf"},
        {VXRValue(-5), "-5"},
        {VXRValue(int64_t(INT64_MIN)), "-9223372036854775808"},
        {VXRValue(true), "1"},
        {VXRValue(false), "0"},
        {OfKind(VALUE_BOOL, int64_t(0x7FF8000000000000)), "1"},  // a NaN bool is true
        {VXRValue(), "undefined"},
        {Ptr(nullptr), "null"},
        {VXRValue("plain"), "plain"},
        {NullString(), ""},
        {NullHolderString(), ""},
        {VXRValue::Null(), ""},
        {OfKind(VALUE_VEC3), ""},
        {Ref(0x2000002, 3), "ref ds_map 3"},
        {Ref(0x1000001, 4), "ref sprite 4"},
        {Ref(0x7000000, -1), "ref unknown -1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

TEST_F(Conversion, Text_AssetReferenceNamesFromTheGame) {
    // The hook receives the type without the upper part of the tag: 0x1000001 arrives as type 1.
    // Its "<undefined>" answer counts as having no name, so the text falls back to the index.
    g_ConversionServices.resourceName = [](int type, int index) -> const char* {
        if (type == 1 && index == 4) return "spr_player";
        return "<undefined>";
    };
    EXPECT_EQ(Text(Ref(0x1000001, 4)), "ref sprite spr_player");
    EXPECT_EQ(Text(Ref(0x1000001, 5)), "ref sprite 5") << "an unnamed asset prints its index";
    // This tag has the same low part, 1, and the same index 4 as the named sprite, so a lookup
    // that ignored the upper part of the tag would wrongly print spr_player.
    EXPECT_EQ(Text(Ref(0x2000001, 4)), "ref ds_list 4") << "only assets have names";
}

TEST_F(Conversion, Text_ArraysNestQuoteAndStopAtRecursion) {
    VXRValue inner;
    inner.SetElement(0, true);
    VXRValue outer;
    outer.SetElement(0, 1);
    outer.SetElement(1, inner);
    // Each level adds its own "[ " and " ]", elements are joined by a bare comma, and the nested
    // true prints as 1.
    EXPECT_EQ(Text(outer), "[ 1,[ 1 ] ]");

    VXRValue strings;
    strings.SetElement(0, "a");
    strings.SetElement(1, 2.5);
    // Strings are quoted only as elements; at top level the same kind prints bare. Reals keep
    // their two decimals inside an array.
    EXPECT_EQ(Text(strings), "[ \"a\",2.50 ]");

    // Built by hand because SetElement would give the array an element. The expected text has two
    // blanks, one from each bracket.
    VXRValue empty;
    empty.v64 = 0;
    empty.kind = VALUE_ARRAY;
    empty.pRefArray = ARRAY_RefAlloc();
    EXPECT_EQ(Text(empty), "[  ]");

    VXRValue self;
    self.SetElement(0, 7);
    // Stores a reference to the same array and not a copy, which closes the cycle. The assertion
    // below stops the test if that ever changes, since the recursion text would then prove
    // nothing.
    self.SetElement(1, self);
    ASSERT_EQ(self[1].pRefArray, self.pRefArray) << "the array holds itself";
    EXPECT_EQ(Text(self), "[ 7,\"Warning: recursive array found\" ]");
}

// A chain of one-element arrays [[[...[1]...]]] `depth` deep.
VXRValue NestedChain(int depth, int leaf) {
    // The cell pointer starts at the root and moves into element 0 of a new array on each pass, so
    // no recursion is needed to build the chain. With depth 2 and leaf 1 the result is [[1]]; with
    // depth 0 it is the plain leaf.
    VXRValue root;
    RValue* cell = &root;
    for (int i = 0; i < depth; ++i) cell = ARRAY_LVAL_RValue(cell, 0);
    *cell = RealRValue(leaf);
    return root;
}

TEST_F(Conversion, Text_DeepNestingUsesNoMachineStack) {
    // Deep enough that a converter using one call frame per level would be likely to overflow the
    // stack. Each level adds four characters, so the text is 300000 x 4 + 1 = 1200001 long.
    constexpr int kDepth = 300000;
    const VXRValue chain = NestedChain(kDepth, 1);
    std::string expected;
    expected.reserve(size_t(kDepth) * 4 + 1);
    for (int i = 0; i < kDepth; ++i) expected += "[ ";
    expected += "1";
    for (int i = 0; i < kDepth; ++i) expected += " ]";
    EXPECT_EQ(Text(chain), expected);
    EXPECT_FALSE(STRING_HasBeenVisited(chain.pRefArray)) << "the visited list is left empty";

    // Same arrays, compared deeply.
    EXPECT_EQ(ArrayEquals(chain.pRefArray, NestedChain(kDepth, 1).pRefArray, 0.0), 0);
    // Only the innermost leaf differs, so the comparison must reach the bottom to answer 1; 0
    // means equal. The temporary chain lives until the end of the full expression, which keeps its
    // array valid during the call.
    EXPECT_EQ(ArrayEquals(chain.pRefArray, NestedChain(kDepth, 2).pRefArray, 0.0), 1);
}

TEST_F(Conversion, Text_UnsetRaisesAndLeavesTheGuardsBalanced) {
    EXPECT_EQ(ErrorOf([] { Text(Unset()); }), "STRING argument is unset");
    // Thrown from inside an array: the nesting counter and the visited list
    // are restored (checked in TearDown).
    VXRValue array;
    // Storing at index 1 makes the array long enough for cell 0 to exist before it is overwritten.
    array.SetElement(1, 1);
    array.ElementCellLeftOnContextStack(0).kind = VALUE_UNSET;  // no store makes an unset cell
    // Balances the entry that the accessor above left on the context stack; without it the stack
    // would stay one deeper after the test.
    PopContextStack(1);
    EXPECT_EQ(ErrorOf([&] { Text(array); }), "STRING argument is unset");
}

// toString of a struct: prints a string and the struct itself again.
void SelfAndStringToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // This runs in the middle of an outer conversion, even one inside an array, so the converter
    // must have set its nesting count aside before the call.
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0) << "the method converts unquoted";
    VXRValue parts;
    parts.SetElement(0, "me");
    // The struct being printed is already on the visited list, so the inner Text call prints the
    // warning for it instead of calling toString again without end.
    parts.SetElement(1, VXRValue(AsObject(self)));
    std::string text = "S" + Text(parts);
    VXCreateString(&result, text.c_str());
}

TEST_F(Conversion, Text_StructsCallToStringUnquotedAndStopAtRecursion) {
    RValue made{};
    JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = made.pObj;
    CScriptRef* method = JS_SetupFunction(SelfAndStringToString, 0, false);
    obj->Add("toString", static_cast<VXObjectBase*>(method), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    VXRValue value(obj);
    EXPECT_EQ(Text(value), "S[ \"me\",\"Warning: recursive struct found\" ]");

    VXRValue holder;
    holder.SetElement(0, value);
    // The text returned by toString goes into the array as it is, without the quotes a string
    // element would get.
    EXPECT_EQ(Text(holder), "[ S[ \"me\",\"Warning: recursive struct found\" ] ]");

    // Allocated directly instead of through the built-in constructor, so it has no toString to
    // find. The null object pointer checked next is a different case and prints "null".
    VXObjectBase* bare = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    EXPECT_EQ(Text(VXRValue(bare)), "") << "a struct without toString prints nothing";
    EXPECT_EQ(Text(VXRValue(static_cast<VXObjectBase*>(nullptr))), "null");
    VXObjectBase::Free(bare, false);
    VXObjectBase::Free(obj, false);
    VXObjectBase::Free(method, false);
}

TEST_F(Conversion, Text_GrowsTheCallersBuffer) {
    // Comes from VXAlloc because the converter may replace the block. The caller still owns
    // whatever buffer points to afterwards and releases it with VXFree.
    char* buffer = static_cast<char*>(VXAlloc(4));
    int capacity = 4;
    std::memcpy(buffer, "ab", 3);
    // The cursor marks where to append, here on the terminator of "ab". The ten new characters do
    // not fit in 4 bytes, so the call must move the block and make the cursor point into the new
    // one, at offset 12.
    char* cursor = buffer + 2;
    const VXRValue value("0123456789");
    STRING_RValue(&cursor, &buffer, &capacity, &value);
    EXPECT_STREQ(buffer, "ab0123456789");
    EXPECT_EQ(cursor, buffer + 12);
    EXPECT_EQ(capacity, 14) << "max(2 x 4, 12 + 2)";
    VXFree(buffer);
}

TEST_F(Conversion, VisitedList_StaysSortedAcrossGrowth) {
    static int anchors[25];
    // Elements of one array have ascending addresses, so the expected order is known. Going down
    // the even indexes puts each of 13 entries at the front; the 12 odd ones that follow each land
    // between two neighbours.
    for (int i = 24; i >= 0; i -= 2) STRING_AddVisited(&anchors[i]);
    for (int i = 1; i < 25; i += 2) STRING_AddVisited(&anchors[i]);
    EXPECT_EQ(g_stringVisitedCurrent, 25);
    // Strictly less, so this rules out duplicates as well as disorder.
    for (int i = 1; i < 25; ++i) EXPECT_LT(g_stringVisitedList[i - 1], g_stringVisitedList[i]);
    EXPECT_TRUE(STRING_HasBeenVisited(&anchors[7]));
    STRING_RemoveVisited(&anchors[7]);
    EXPECT_FALSE(STRING_HasBeenVisited(&anchors[7]));
    for (int i = 0; i < 25; ++i)
        if (i != 7) STRING_RemoveVisited(&anchors[i]);
    EXPECT_EQ(g_stringVisitedCurrent, 0);
}

TEST_F(Conversion, VisitedListDeath_AddingTwiceIsFatal) {
    static int anchor;
    // The statement runs in a child process, so its entry never reaches this process's list. That
    // is why the removal below still finds the anchor absent and TearDown still sees a count of
    // zero.
    EXPECT_DEATH(
        {
            STRING_AddVisited(&anchor);
            STRING_AddVisited(&anchor);
        },
        "midpoint");
    EXPECT_DEATH(STRING_RemoveVisited(&anchor), "pAns != NULL");
}

// ---------------------------------------------------------------------------
// Numbers and truth values
// ---------------------------------------------------------------------------

// Expected result: a number, or the message of the error raised.
struct Expect {
    // Ignored when error is set. An entry such as {2.5} leaves error null and so expects a number.
    double number = 0;
    const char* error = nullptr;
};
Expect Err(const char* message) { return Expect{0, message}; }

TEST_F(Conversion, ToReal_KindTable) {
    struct Case {
        VXRValue value;
        Expect expect;
    };
    // Null strings give 0 without an error, although the parser itself refuses an empty text.
    // References convert to their index, and 2^53 is checked because a double holds it exactly.
    const Case cases[] = {
        {VXRValue(2.5), {2.5}},
        {VXRValue(true), {1}},
        {VXRValue("12.5"), {12.5}},
        {VXRValue(" 0x10"), {16}},
        {VXRValue("abc"), Err("unable to convert string \"abc\" to number")},
        {NullHolderString(), {0}},
        {NullString(), {0}},
        {VXRValue(-7), {-7}},
        {VXRValue(int64_t(1) << 53), {9007199254740992.0}},
        {Ref(0x2000001, 9), {9}},
        {VXRValue(), Err("REAL argument incorrect type undefined")},
        {Ptr(nullptr), Err("REAL argument incorrect type ptr")},
        {VXRValue::Null(), Err("REAL argument incorrect type null")},
        {OfKind(VALUE_VEC3), Err("REAL argument incorrect type vec3")},
        {OfKind(16), Err("REAL argument incorrect type unknown")},
        {Unset(), Err("REAL argument is unset")},
    };
    for (const Case& c : cases) {
        // Text raises on an unset value, so the label for that case uses a word in its place.
        const std::string label = Text(c.value.Kind() == VALUE_UNSET ? VXRValue("unset") : c.value);
        if (c.expect.error) {
            EXPECT_EQ(ErrorOf([&] { REAL_RValue_Ex(&c.value); }), c.expect.error) << label;
        } else {
            EXPECT_EQ(REAL_RValue_Ex(&c.value), c.expect.number) << label;
        }
    }
    VXRValue arrayValue;
    arrayValue.SetElement(0, 1);
    EXPECT_EQ(ErrorOf([&] { REAL_RValue_Ex(&arrayValue); }), "REAL argument incorrect type array");
}

TEST_F(Conversion, ToIntegers_KindTable) {
    struct Case {
        VXRValue value;
        Expect i32;
        Expect i64;
    };
    // Reals are cut toward zero. For int32, whatever does not fit, NaN included, gives INT32_MIN;
    // for int64 the range saturates and NaN gives 0. An int64 narrows by keeping its low 32 bits,
    // so 0x100000005 becomes 5, and a negative reference index keeps its sign in 64 bits.
    const Case cases[] = {
        {VXRValue(3.9), {3}, {3}},
        {VXRValue(-3.9), {-3}, {-3}},
        {VXRValue(3e9), {double(INT32_MIN)}, {3e9}},
        {VXRValue(kNaN), {double(INT32_MIN)}, {0}},
        {VXRValue(kInf), {double(INT32_MIN)}, {double(INT64_MAX)}},
        {VXRValue(-kInf), {double(INT32_MIN)}, {double(INT64_MIN)}},
        {VXRValue(1e300), {double(INT32_MIN)}, {double(INT64_MAX)}},
        {VXRValue("42"), {42}, {42}},
        {VXRValue("42abc"), Err("unable to convert string \"42abc\" to integer"),
         Err("unable to convert string \"42abc\" to int64")},
        {NullHolderString(), {0}, {0}},
        {VXRValue(-1), {-1}, {-1}},
        {VXRValue(int64_t(0x100000005)), {5}, {double(0x100000005)}},
        {Ref(0x2000002, -2), {-2}, {-2}},
        {VXRValue(), Err("I32 argument is undefined"), Err("I64 argument is undefined")},
        {VXRValue::Null(), Err("I32 argument incorrect type 12"), Err("I64 argument incorrect type 12")},
        {Unset(), Err("I32 argument is unset"), Err("I64 argument is unset")},
    };
    for (const Case& c : cases) {
        const std::string label = c.value.Kind() == VALUE_UNSET ? "unset" : Text(c.value);
        if (c.i32.error)
            EXPECT_EQ(ErrorOf([&] { INT32_RValue(&c.value); }), c.i32.error) << label;
        else
            EXPECT_EQ(INT32_RValue(&c.value), int32_t(c.i32.number)) << label;
        // Expectations are held as doubles, and double(INT64_MAX) rounds up to 2^63, which cannot
        // be cast back to int64_t. Anything from 9.2e18 up is therefore compared with INT64_MAX
        // itself.
        if (c.i64.error)
            EXPECT_EQ(ErrorOf([&] { INT64_RValue(&c.value); }), c.i64.error) << label;
        else if (c.i64.number >= 9.2e18)
            EXPECT_EQ(INT64_RValue(&c.value), INT64_MAX) << label;
        else
            EXPECT_EQ(INT64_RValue(&c.value), int64_t(c.i64.number)) << label;
    }
    VXRValue arrayValue;
    arrayValue.SetElement(0, 1);
    EXPECT_EQ(ErrorOf([&] { INT32_RValue(&arrayValue); }), "I32 argument is array");
    EXPECT_EQ(ErrorOf([&] { INT64_RValue(&arrayValue); }), "INT64 argument is array");
    // The value is 2^53 + 1; the nearest double would give 9007199254740992.
    const VXRValue big("9007199254740993");
    EXPECT_EQ(INT64_RValue(&big), 9007199254740993LL) << "read as an integer, not through a double";
}

TEST_F(Conversion, ToBool_KindTable) {
    static int anchor;
    struct Case {
        VXRValue value;
        Expect expect;
    };
    // Truth means above one half, not nonzero: 0.5 is false and 0.6 is true, also when read from a
    // string, and -1 is false. Undefined counts as false without an error, while null raises.
    const Case cases[] = {
        {VXRValue(0.5), {0}},
        {VXRValue(0.6), {1}},
        {VXRValue("TRUE"), {1}},
        {VXRValue("false"), {0}},
        {VXRValue("0.6"), {1}},
        {VXRValue("0.5"), {0}},
        {VXRValue("yes"), Err("unable to convert string \"yes\" to bool")},
        {VXRValue(), {0}},
        {VXRValue(1), {1}},
        {VXRValue(-1), {0}},
        {VXRValue(int64_t(2)), {1}},
        {Ptr(&anchor), {1}},
        {Ptr(nullptr), {0}},
        {VXRValue::Null(), Err("bool argument incorrect type 12")},
        {Unset(), Err("bool argument is unset")},
    };
    // Cases are labelled by position, since Text would raise on the unset one.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.expect.error)
            EXPECT_EQ(ErrorOf([&] { BOOL_RValue(&c.value); }), c.expect.error) << "case " << i;
        else
            EXPECT_EQ(BOOL_RValue(&c.value), c.expect.number != 0) << "case " << i;
    }
}

TEST_F(Conversion, ToPointer) {
    const VXRValue hex("ff");
    // The string is read as hexadecimal without needing a prefix: "ff" is 15 x 16 + 15.
    EXPECT_EQ(PTR_RValue(&hex), 255);
    const VXRValue minusOne(-1);
    EXPECT_EQ(PTR_RValue(&minusOne), -1);
    const VXRValue undefined;
    EXPECT_EQ(ErrorOf([&] { PTR_RValue(&undefined); }), "PTR argument is undefined");
    const VXRValue unset = Unset();
    EXPECT_EQ(ErrorOf([&] { PTR_RValue(&unset); }), "PTR argument is unset");
}

TEST_F(Conversion, SuppressedErrors_GiveTheDocumentedResults) {
    g_fSuppressErrors = true;
    // The lenient switch of option bit 31 alone, with the suppressed errors
    // (no game option): TearDown puts back the loader's default.
    g_strictStringNumberConversion = false;
    const VXRValue partial("42abc");
    // The int32 parser reports failure for this text even when lenient, yet the conversion hands
    // back the value it had reached. With nothing to read, as for undefined below, the result is
    // 0.
    EXPECT_EQ(INT32_RValue(&partial), 42) << "what the parser had read";
    const VXRValue undefined;
    EXPECT_EQ(REAL_RValue_Ex(&undefined), 0.0);
    EXPECT_EQ(INT64_RValue(&undefined), 0);
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

TEST_F(Conversion, Parse_PrefixesSeparatorsAndStrictness) {
    using OptD = std::optional<double>;
    using Opt32 = std::optional<int>;
    using Opt64 = std::optional<long long>;
    const auto no = std::nullopt;
    struct Case {
        const char* text;
        bool strict;
        // Decimal text stops at "_", so "1_000" fails when strict and gives 1 when lenient. With a
        // lower-case 0x or 0b prefix separators do work: 0x1F_A0 is 0x1FA0, or 8096. Only this
        // parser takes "ref 12", exponents and "inf".
        OptD d;
        // Refuses partly read text even when lenient, unlike the other two: "42abc" gives nothing
        // here. Hexadecimal that fills 32 bits wraps, so 0xFFFFFFFF is -1.
        Opt32 i32;
        // Lenient mode keeps the part that was read: "0x1f_a0" gives 31, because letters after a
        // separator must be upper case and reading stops there.
        Opt64 i64;
    };
    const Case cases[] = {
        {"0x1F_A0", true, 8096.0, 8096, 8096},
        {"0b1_01", true, 5.0, 5, 5},
        {"1_000", true, no, 1000, 1000},
        {"1_000", false, 1.0, 1000, 1000},
        {"0x1f_a0", true, no, no, no},
        {"0x1f_a0", false, 31.0, no, 31},
        {"-1_5", true, no, -15, -15},
        {"1__2_", true, no, 12, 12},
        {"ref 12", true, 12.0, no, no},
        {"ref12", false, no, no, no},
        {" 42", true, 42.0, 42, 42},
        {"\t\n 42", true, 42.0, 42, 42},
        {"\xC2\xA0\xE3\x80\x80"
         "7",
         true, 7.0, 7, 7},  // no-break space, ideographic space
        {"42abc", true, no, no, no},
        {"42abc", false, 42.0, no, 42},
        {"42 ", true, no, no, no},
        {"0xFFFFFFFF", true, 4294967295.0, -1, 4294967295LL},
        {"0xFFFFFFFFFFFFFFFF", true, 18446744073709551615.0, -1, -1},
        {"0X10", true, 16.0, no, no},  // upper-case prefix: a hexadecimal float only
        {"-0x10", true, -16.0, no, no},
        {"1e3", true, 1000.0, no, no},
        {"inf", true, std::numeric_limits<double>::infinity(), no, no},
        {"+7", true, 7.0, 7, 7},
        {"", true, no, no, no},
        {"0x", false, no, no, no},
        {"-", false, no, no, no},
        {"_1", false, no, no, no},
    };
    for (const Case& c : cases) {
        g_strictStringNumberConversion = c.strict;  // both settings of the parser, case by case
        const std::string label = std::string("\"") + c.text + (c.strict ? "\" strict" : "\" lenient");
        double d = -1;
        EXPECT_EQ(tryParseDouble(c.text, d), c.d.has_value()) << label;
        if (c.d) {
            EXPECT_EQ(d, *c.d) << label;
        }
        int i = -1;
        EXPECT_EQ(tryParseInt32(c.text, i), c.i32.has_value()) << label;
        if (c.i32) {
            EXPECT_EQ(i, *c.i32) << label;
        }
        long long l = -1;
        EXPECT_EQ(tryParseInt64(c.text, l), c.i64.has_value()) << label;
        if (c.i64) {
            EXPECT_EQ(l, *c.i64) << label;
        }
    }
}

TEST_F(Conversion, Parse_NeverReadsPastTheTerminator) {
    // Texts that end inside a multi-byte character, in blocks of exactly
    // their size, so that a read past the zero is caught by the sanitizer.
    const char* texts[] = {"\xE3\x80", "\xC2", "\xF0\x9F\x98", " \xE3"};
    for (const char* t : texts) {
        // The count includes the terminator, so the block ends exactly on it. "\xE3\x80" is the
        // ideographic space without its last byte and "\xC2" the first byte of a no-break space,
        // so a scanner that matched by lead byte alone would run on.
        const size_t n = std::strlen(t) + 1;
        std::unique_ptr<char[]> exact(new char[n]);
        std::memcpy(exact.get(), t, n);
        double d;
        int i;
        long long l;
        bool b;
        EXPECT_FALSE(tryParseDouble(exact.get(), d));
        EXPECT_FALSE(tryParseInt32(exact.get(), i));
        EXPECT_FALSE(tryParseInt64(exact.get(), l));
        EXPECT_FALSE(tryParseBool(exact.get(), b));
        // A truncated character is not white space, so skipping stops on it; only the text with a
        // leading blank moves on by one byte.
        EXPECT_EQ(SkipWhiteSpaceUTF8(exact.get()), exact.get() + (t[0] == ' ' ? 1 : 0));
    }
}

TEST_F(Conversion, Parse_Bool) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {{"TRUE", true, true}, {"False", true, false}, {"0.6", true, true},    {"0.5", true, false},
                          {"1", true, true},    {"yes", false, false},  {"truex", false, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a parser that reports success without
        // writing its result is caught.
        bool b = !c.value;
        EXPECT_EQ(tryParseBool(c.text, b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b, c.value) << c.text;
        }
    }
}

TEST_F(Conversion, ConvertString_ReportsOnlyWhenAsked) {
    bool failed = false;
    // Without reporting, a failure shows only in the flag and a result of 0. The raising calls
    // below pass a null flag, so that pointer is optional there.
    EXPECT_EQ(ConvertStringToDouble("x", false, &failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ErrorOf([] { ConvertStringToDouble("x", true, nullptr); }), "unable to convert string \"x\" to float");
    EXPECT_EQ(ErrorOf([] { ConvertStringToInt64("x", true, nullptr); }), "unable to convert string \"x\" to int64");
    EXPECT_EQ(ErrorOf([] { ConvertStringToBool("x", true, nullptr); }), "unable to convert string \"x\" to bool");
    // Cleared because the first call left it true; otherwise the check after the good parse would
    // fail on the old value.
    failed = false;
    EXPECT_EQ(ConvertStringToInt64("-9", true, &failed), -9);
    EXPECT_FALSE(failed);
}

TEST_F(Conversion, DigitHelpers) {
    EXPECT_TRUE(is_base_digit('7', 8));
    EXPECT_FALSE(is_base_digit('8', 8));
    EXPECT_TRUE(is_base_digit('F', 16));
    EXPECT_FALSE(is_base_digit('f', 16)) << "after a separator only upper case";
    EXPECT_FALSE(is_base_digit('G', 16));
    EXPECT_TRUE(is_base_digit('Z', 36));
    EXPECT_FALSE(is_base_digit('0', 37));

    char* end = nullptr;
    const char* text = "ff_FF_ff";
    EXPECT_EQ(underbar_strtol(text, &end, 16), 0xFFFF);
    // The first run may be lower case, but after a separator only upper case counts. "ff" and "FF"
    // are read, the second "_" is consumed, and the end lands on the "f" at offset 6.
    EXPECT_EQ(end, text + 6) << "stops at the lower-case run after the separator";
    // Base 0 lets the prefix choose: 0x means 16, and a leading 0 means octal, so 017 is 1 x 8 + 7
    // = 15.
    EXPECT_EQ(underbar_strtoll("0x1_0", nullptr, 0), 16);
    EXPECT_EQ(underbar_strtoll("017", nullptr, 0), 15);
    EXPECT_EQ(underbar_strtoll("-9_223_372_036_854_775_809", nullptr, 10), INT64_MIN) << "saturates";
    text = "12";
    // Base 40 is out of range, so nothing is consumed and the end pointer goes back to the start
    // of the text.
    EXPECT_EQ(underbar_strtoll(text, &end, 40), 0);
    EXPECT_EQ(end, text);
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

TEST_F(Conversion, Compare_Table) {
    // Two elements of one array, so which address is lower is certain.
    static int cells[2];
    struct Case {
        VXRValue a;
        VXRValue b;
        // When false, a string that cannot be converted makes the pair unequal, with result 1;
        // when true, it raises. Unset against a number raises even when this is false.
        bool ordering;
        // Besides -1, 0 and 1 there is -2 for pairs without an order: NaN against a real, or
        // undefined against a number. NaN against an integer gives 1 instead.
        int result;
        const char* error;
    };
    // 16777217 is 2^24 + 1, which a float rounds to 16777216: it equals the int32 but is greater
    // than the same int64. "4294967301" is 2^32 + 5, so it equals the int32 5 once cut to 32 bits.
    const Case cases[] = {
        {VXRValue(1.0), VXRValue(1.000001), true, 0, nullptr},
        {VXRValue(1.0), VXRValue(1.1), true, -1, nullptr},
        {VXRValue(2.0), VXRValue(true), true, 1, nullptr},
        {VXRValue(kNaN), VXRValue(kNaN), false, -2, nullptr},
        {VXRValue(kNaN), VXRValue(1.0), true, -2, nullptr},
        {VXRValue(kInf), VXRValue(kInf), true, 0, nullptr},
        {VXRValue(kInf), VXRValue(-kInf), true, 1, nullptr},
        // A real against an int32 or reference: single precision.
        {VXRValue(16777217.0), VXRValue(16777216), true, 0, nullptr},
        {VXRValue(2), VXRValue(2.5), true, -1, nullptr},
        {VXRValue(kNaN), VXRValue(3), true, 1, nullptr},
        {Ref(0x2000002, 4), VXRValue(4.0), true, 0, nullptr},
        // A real against an int64: double precision.
        {VXRValue(16777217.0), VXRValue(int64_t(16777216)), true, 1, nullptr},
        {VXRValue(int64_t(5)), VXRValue(kNaN), true, 1, nullptr},
        // Integers among themselves and with bools.
        {VXRValue(-1), VXRValue(int64_t(-1)), true, 0, nullptr},
        {VXRValue(int64_t(1) << 40), VXRValue(7), true, 1, nullptr},
        {Ref(0x2000002, 4), VXRValue(int64_t(4)), true, 0, nullptr},
        {Ref(0x2000002, 4), Ref(0x2000001, 4), true, 1, nullptr},
        {VXRValue(true), VXRValue(1), true, 0, nullptr},
        {VXRValue(3), VXRValue(true), true, 1, nullptr},
        // Strings against numbers.
        {VXRValue("10"), VXRValue(10.0), true, 0, nullptr},
        {VXRValue(10.0), VXRValue("9"), true, 1, nullptr},
        {VXRValue("inf"), VXRValue(kInf), true, 0, nullptr},
        {VXRValue("nan"), VXRValue(1.0), true, 1, nullptr},
        {VXRValue("abc"), VXRValue(1.0), true, 1, "unable to convert string \"abc\" to float"},
        {VXRValue("abc"), VXRValue(1.0), false, 1, nullptr},
        {VXRValue(1.0), VXRValue("abc"), false, 1, nullptr},
        {VXRValue("5"), VXRValue(5), true, 0, nullptr},
        {VXRValue(4), VXRValue("5"), true, -1, nullptr},
        {VXRValue("4294967301"), VXRValue(5), true, 0, nullptr},  // low 32 bits against an int32
        {VXRValue("4294967301"), VXRValue(int64_t(5)), true, 1, nullptr},
        {VXRValue("x"), VXRValue(5), true, 1, "unable to convert string \"x\" to int64"},
        {VXRValue("TRUE"), VXRValue(true), true, 0, nullptr},
        {VXRValue(false), VXRValue("1"), true, -1, nullptr},
        {VXRValue("yes"), VXRValue(true), true, 1, "unable to convert string \"yes\" to bool"},
        // Strings.
        {VXRValue("a"), VXRValue("b"), true, -1, nullptr},
        {VXRValue("b"), VXRValue("a"), true, 1, nullptr},
        {VXRValue("same"), VXRValue("same"), true, 0, nullptr},
        {NullHolderString(), VXRValue(""), true, 0, nullptr},
        {NullString(), NullHolderString(), true, 0, nullptr},
        {NullHolderString(), VXRValue("x"), true, 1, nullptr},
        {VXRValue("x"), NullString(), true, 1, nullptr},
        // Undefined.
        {VXRValue(), VXRValue(), true, 0, nullptr},
        {VXRValue(), VXRValue(0.0), true, -2, nullptr},
        {VXRValue(0), VXRValue(), true, -2, nullptr},
        {VXRValue(), VXRValue("x"), true, 1, nullptr},
        // Pointers: the lower address orders after.
        {Ptr(&cells[0]), Ptr(&cells[1]), true, 1, nullptr},
        {Ptr(&cells[1]), Ptr(&cells[0]), true, -1, nullptr},
        {Ptr(&cells[1]), Ptr(&cells[1]), true, 0, nullptr},
        // Unset.
        {Unset(), VXRValue(1.0), false, 0, "Cannot compare unset variables"},
        {VXRValue(1), Unset(), false, 0, "Cannot compare unset variables"},
        {Unset(), VXRValue("x"), false, 1, nullptr},
        // Every other pair.
        {VXRValue(1.0), VXRValue::Null(), true, -1, nullptr},
        {VXRValue::Null(), VXRValue(1.0), true, 1, nullptr},
        {VXRValue::Null(), VXRValue::Null(), true, 1, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // No comparison returns 99, so a result that was never written cannot pass for a real one.
        int result = 99;
        const std::string error = ErrorOf([&] { result = VXCompareVal(c.a, c.b, 0.00001, c.ordering); });
        EXPECT_EQ(error, c.error ? c.error : "") << "case " << i;
        if (!c.error) {
            EXPECT_EQ(result, c.result) << "case " << i;
        }
    }
}

TEST_F(Conversion, Compare_Arrays) {
    VXRValue a;
    a.SetElement(0, 1);
    VXRValue alias(a);
    VXRValue emptyA;
    emptyA.kind = VALUE_ARRAY;
    emptyA.pRefArray = ARRAY_RefAlloc();
    VXRValue emptyB;
    emptyB.kind = VALUE_ARRAY;
    emptyB.pRefArray = ARRAY_RefAlloc();
    const VXRValue nullArray = OfKind(VALUE_ARRAY, 0);
    const VXRValue undefined;

    EXPECT_EQ(VXCompareVal(a, alias, 0, true), 0);
    // Arrays compare by identity here, not by content as in ArrayEquals: the alias shares its
    // array and gives 0, while two empty arrays give 1. A null array is not equal even to itself,
    // though undefined against it gives 0.
    EXPECT_EQ(VXCompareVal(emptyA, emptyB, 0, true), 1) << "distinct arrays are unequal";
    EXPECT_EQ(VXCompareVal(nullArray, nullArray, 0, true), 1);
    EXPECT_EQ(VXCompareVal(a, undefined, 0, true), 1);
    EXPECT_EQ(VXCompareVal(undefined, nullArray, 0, true), 0);
    EXPECT_EQ(VXCompareVal(a, VXRValue(1.0), 0, false), 1);
    EXPECT_EQ(ErrorOf([&] { VXCompareVal(VXRValue(1), a, 0, true); }), "Illegal array use");
    EXPECT_EQ(VXCompareVal(a, VXRValue("x"), 0, true), 1);
}

TEST_F(Conversion, Compare_EpsilonIsTheCallers) {
    // The two differ by 0.000001, which the comparison table's tolerance of 0.00001 treats as
    // equal; theprec is finer.
    EXPECT_EQ(VXCompareVal(VXRValue(1.0), VXRValue(1.000001), theprec, false), -1)
        << "the data-structure precision tells them apart";
    // A negative precision is taken by its size, and the new value is returned. At 0.5, the gap of
    // 0.4 below counts as equal.
    EXPECT_EQ(DS_SetPrecision(-0.5), 0.5);
    EXPECT_EQ(theprec, 0.5);
    EXPECT_EQ(VXCompareVal(VXRValue(1.0), VXRValue(1.4), theprec, false), 0);
    // The fixture does not reset theprec, so the test must put back a fine precision itself or
    // later comparisons would run with 0.5.
    DS_SetPrecision(0.00000001);
}

}  // namespace
