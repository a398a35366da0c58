// The compiled-code value: operators, their kind rules and errors, element
// access, copies and local argument blocks.
#include "runtime/script/value/vxrvalue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"

namespace {

// Copied into a std::string at once, so the result does not depend on how long the object from
// VXValueText lives.
std::string Text(const RValue& v) { return VXValueText(v).c_str(); }

using kvtest::ErrorOf;

// Selects the 64-bit constructor; a bare literal such as 2 would make an int32 and change the
// result kind of the operators.
VXRValue Int64(int64_t i) { return VXRValue(i); }
VXRValue NullPtr() {
    // Starts as undefined and changes just the kind; the error messages below print it as "null".
    VXRValue v;
    v.kind = VALUE_PTR;
    return v;
}

class VXRValueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the variable tables and the slot names of a game
    }
    // Reset on both sides of a test, because the flag is global and a test that sets it may stop
    // early.
    void SetUp() override { g_fSuppressErrors = false; }
    void TearDown() override {
        g_fSuppressErrors = false;
        // Writing through a cell pushes the array's object for the collector's barrier. Every push
        // must be popped, also when the write ends in an error, or later stores would be reported
        // against the wrong container.
        EXPECT_EQ(GetContextStackTop(), nullptr) << "write-context stack balanced";
        FreeAllArrays();
    }
};

using Op = std::function<void(VXRValue&, const VXRValue&)>;
// Named operators let the tables below pick one per row; Case refers to them by reference.
const Op kAdd = [](VXRValue& a, const VXRValue& b) { a += b; };
const Op kSub = [](VXRValue& a, const VXRValue& b) { a -= b; };
const Op kMul = [](VXRValue& a, const VXRValue& b) { a *= b; };
const Op kDiv = [](VXRValue& a, const VXRValue& b) { a /= b; };
const Op kMod = [](VXRValue& a, const VXRValue& b) { a %= b; };

// ---------------------------------------------------------------------------
// Compound operators
// ---------------------------------------------------------------------------

TEST_F(VXRValueTest, CompoundOperators_KindsAndResults) {
    struct Case {
        const char* what;
        VXRValue left;
        const Op& op;
        VXRValue right;
        uint32_t kind;
        // Results are compared as text: a real with a fraction prints two decimals, "3.50", and a
        // whole one prints none, so the kind has to be checked on its own.
        const char* text;
    };
    // Two integers stay integers and divide toward zero: -7 / 2 is -3, with remainder -1. An int64
    // on either side gives int64, a real on either side gives real. A bool or a string on the left
    // turns into a real, except that string + string joins. A string on the right is converted to
    // the kind of an integer on the left, so int32 1 + "5" is the int32 6. A number times a string
    // repeats it: 2.9 counts as 2, and zero or less gives "".
    const Case cases[] = {
        {"int32 7 / int32 2", VXRValue(7), kDiv, VXRValue(2), VALUE_INT32, "3"},
        {"real 7 / int32 2", VXRValue(7.0), kDiv, VXRValue(2), VALUE_REAL, "3.50"},
        {"int32 7 / real 2", VXRValue(7), kDiv, VXRValue(2.0), VALUE_REAL, "3.50"},
        {"int32 -7 / int32 2", VXRValue(-7), kDiv, VXRValue(2), VALUE_INT32, "-3"},
        {"int32 -7 % int32 2", VXRValue(-7), kMod, VXRValue(2), VALUE_INT32, "-1"},
        {"int32 7 % int32 -2", VXRValue(7), kMod, VXRValue(-2), VALUE_INT32, "1"},
        {"int32 -3 * int64 2", VXRValue(-3), kMul, Int64(2), VALUE_INT64, "-6"},
        {"int32 3 + int64 2", VXRValue(3), kAdd, Int64(2), VALUE_INT64, "5"},
        {"int32 3 - real 0.5", VXRValue(3), kSub, VXRValue(0.5), VALUE_REAL, "2.50"},
        {"int64 10 / int32 3", Int64(10), kDiv, VXRValue(3), VALUE_INT64, "3"},
        {"int64 -10 % int32 3", Int64(-10), kMod, VXRValue(3), VALUE_INT64, "-1"},
        {"int32 10 % int64 3", VXRValue(10), kMod, Int64(3), VALUE_INT64, "1"},
        {"int64 3 * real 0.5", Int64(3), kMul, VXRValue(0.5), VALUE_REAL, "1.50"},
        {"real 5.5 % real 2", VXRValue(5.5), kMod, VXRValue(2.0), VALUE_REAL, "1.50"},
        {"real -5.5 % int32 2", VXRValue(-5.5), kMod, VXRValue(2), VALUE_REAL, "-1.50"},
        {"int32 5 % real 2.5", VXRValue(5), kMod, VXRValue(2.5), VALUE_REAL, "0"},
        {"bool + int32", VXRValue(true), kAdd, VXRValue(1), VALUE_REAL, "2"},
        {"bool * bool", VXRValue(true), kMul, VXRValue(true), VALUE_REAL, "1"},
        {"string 10 - 4", VXRValue("10"), kSub, VXRValue(4), VALUE_REAL, "6"},
        {"string 9 / string 2", VXRValue("9"), kDiv, VXRValue("2"), VALUE_REAL, "4.50"},
        {"string 9 % 4", VXRValue("9"), kMod, VXRValue(4.0), VALUE_REAL, "1"},
        {"real 1 + string 5", VXRValue(1.0), kAdd, VXRValue("5"), VALUE_REAL, "6"},
        {"int32 1 + string 5", VXRValue(1), kAdd, VXRValue("5"), VALUE_INT32, "6"},
        {"int64 1 - string 5", Int64(1), kSub, VXRValue("5"), VALUE_INT64, "-4"},
        {"string + string", VXRValue("ab"), kAdd, VXRValue("cd"), VALUE_STRING, "abcd"},
        {"3 * string", VXRValue(3), kMul, VXRValue("ab"), VALUE_STRING, "ababab"},
        {"real 2.9 * string", VXRValue(2.9), kMul, VXRValue("ab"), VALUE_STRING, "abab"},
        {"0 * string", VXRValue(0), kMul, VXRValue("ab"), VALUE_STRING, ""},
        {"-2 * string", VXRValue(-2), kMul, VXRValue("ab"), VALUE_STRING, ""},
        {"real 5 / real 0", VXRValue(5.0), kDiv, VXRValue(0.0), VALUE_REAL, "inf"},
        {"real 5 / int32 0", VXRValue(5.0), kDiv, VXRValue(0), VALUE_REAL, "inf"},
        // Wrapping two's complement; the smallest integer by -1 never traps.
        {"INT32_MAX + 1", VXRValue(INT32_MAX), kAdd, VXRValue(1), VALUE_INT32, "-2147483648"},
        {"INT32_MIN - 1", VXRValue(INT32_MIN), kSub, VXRValue(1), VALUE_INT32, "2147483647"},
        {"INT32_MIN * -1", VXRValue(INT32_MIN), kMul, VXRValue(-1), VALUE_INT32, "-2147483648"},
        {"INT32_MIN / -1", VXRValue(INT32_MIN), kDiv, VXRValue(-1), VALUE_INT32, "-2147483648"},
        {"INT32_MIN % -1", VXRValue(INT32_MIN), kMod, VXRValue(-1), VALUE_INT32, "0"},
        {"INT64_MIN / -1", Int64(INT64_MIN), kDiv, VXRValue(-1), VALUE_INT64, "-9223372036854775808"},
        {"INT64_MIN / int64 -1", Int64(INT64_MIN), kDiv, Int64(-1), VALUE_INT64, "-9223372036854775808"},
        {"INT64_MIN % int64 -1", Int64(INT64_MIN), kMod, Int64(-1), VALUE_INT64, "0"},
        {"int32 INT32_MIN / int64 -1", VXRValue(INT32_MIN), kDiv, Int64(-1), VALUE_INT64, "2147483648"},
        {"INT64_MAX + 1", Int64(INT64_MAX), kAdd, VXRValue(1), VALUE_INT64, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        // The operators change their left side, so each row works on a copy. Operands are widened
        // before the operation: INT32_MIN / int64 -1 gives 2147483648, while the same division in
        // int32 wraps back to INT32_MIN.
        VXRValue v(c.left);
        c.op(v, c.right);
        EXPECT_EQ(v.Kind(), c.kind) << c.what;
        EXPECT_EQ(Text(v), c.text) << c.what;
    }
}

TEST_F(VXRValueTest, CompoundOperators_ErrorMessages) {
    struct Case {
        VXRValue left;
        const Op& op;
        VXRValue right;
        const char* error;
    };
    // Strings are not symmetric: "10" + 4 is refused although "10" - 4 converts, and "ab" * 3 is
    // refused although 3 * "ab" repeats. Division by zero is an error for two integers, whereas a
    // real left side gives inf in the table above. A remainder by zero is an error for reals too.
    // The type numbers in the texts are kind words.
    const Case cases[] = {
        {VXRValue("10"), kAdd, VXRValue(4), "unable to add a number to string"},
        {VXRValue("ab"), kMul, VXRValue(3), "invalid type for *= lhs=ab (type=1), rhs=3 (type=7)"},
        {VXRValue(), kAdd, VXRValue(1.0), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {VXRValue(), kSub, VXRValue(1), "invalid type for -= lhs=undefined (type=5), rhs=1 (type=7)"},
        {VXRValue::Null(), kDiv, VXRValue(1), "invalid type for /= lhs= (type=12), rhs=1 (type=7)"},
        {VXRValue(2.0), kDiv, NullPtr(), "invalid type for /= lhs=2 (type=0), rhs=null (type=3)"},
        {Int64(2), kMod, NullPtr(), "invalid type for %= lhs=2 (type=10), rhs=null (type=3)"},
        {VXRValue(5.0), kMod, VXRValue(0.0), "unable to mod by 0"},
        {VXRValue("5"), kMod, VXRValue(0), "unable to mod by 0"},
        {VXRValue(5), kDiv, VXRValue(0), "divide by zero"},
        {VXRValue(5), kDiv, Int64(0), "divide by zero"},
        {Int64(5), kDiv, VXRValue(0), "divide by zero"},
        {VXRValue(5), kMod, VXRValue(0), "unable to mod by 0"},
        {Int64(5), kMod, Int64(0), "unable to mod by 0"},
        {VXRValue(1.0), kSub, VXRValue("abc"), "unable to convert string \"abc\" to number"},
        {VXRValue(1.0), kAdd, VXRValue(), "REAL argument incorrect type undefined"},
    };
    for (const Case& c : cases) {
        VXRValue v(c.left);
        // ErrorOf runs the call and returns the message it raised; v is a fresh copy, so no row
        // sees what another left behind.
        EXPECT_EQ(ErrorOf([&] { c.op(v, c.right); }), c.error) << c.error;
    }
}

TEST_F(VXRValueTest, SuppressedErrors_IntegerDivisionLeavesTheValue) {
    // With the flag set an error does not leave the operator by an exception, so the code after
    // the report runs on and must not reach the integer division, which has no result for zero.
    g_fSuppressErrors = true;
    VXRValue i(5);
    i /= VXRValue(0);
    EXPECT_EQ(i.Kind(), VALUE_INT32);
    EXPECT_EQ(i.v32, 5);
    i %= Int64(0);
    EXPECT_EQ(i.v32, 5);
    VXRValue r(5.0);
    // fmod(5, 0) is NaN, so a real left side does change here, unlike the integers above.
    r %= VXRValue(0);
    EXPECT_TRUE(std::isnan(r.val)) << "a real remainder by 0 goes on with fmod";
    VXRValue s("x");
    s += VXRValue(1);
    EXPECT_EQ(Text(s), "x") << "the string stays";
}

TEST_F(VXRValueTest, PlainNumberAdders) {
    VXRValue i(1);
    // Adding a plain int keeps the int32 kind; adding a double, as below, turns the value into a
    // real.
    i += 2;
    EXPECT_EQ(i.Kind(), VALUE_INT32);
    EXPECT_EQ(i.v32, 3);
    i += 0.5;
    EXPECT_EQ(i.Kind(), VALUE_REAL);
    EXPECT_EQ(i.val, 3.5);
    VXRValue l = Int64(1);
    l += 0.5;
    EXPECT_EQ(l.Kind(), VALUE_REAL);
    VXRValue undefined;
    // The int 2 is reported as type 0, a real, because this message describes a plain number that
    // way.
    EXPECT_EQ(ErrorOf([&] { undefined += 2; }), "invalid type for += lhs=undefined (type=5), rhs=2 (type=0)");
    VXRValue text("t");
    EXPECT_EQ(ErrorOf([&] { text += 2.5; }), "unable to add a number to string");
}

TEST_F(VXRValueTest, IncrementAndDecrement) {
    VXRValue s("41");
    // Stepping a string parses it first, so "41" ends as the real 42 and not as text.
    ++s;
    EXPECT_EQ(s.Kind(), VALUE_REAL);
    EXPECT_EQ(s.val, 42.0);

    VXRValue i(INT32_MAX);
    // The postfix form returns the value from before the step. The step itself wraps from
    // INT32_MAX to INT32_MIN without changing the kind.
    const VXRValue before = i++;
    EXPECT_EQ(before.v32, INT32_MAX);
    EXPECT_EQ(i.Kind(), VALUE_INT32);
    EXPECT_EQ(i.v32, INT32_MIN);

    VXRValue b(true);
    // A bool becomes a real when stepped: true counts as 1, less 1 is 0.0.
    --b;
    EXPECT_EQ(b.Kind(), VALUE_REAL);
    EXPECT_EQ(b.val, 0.0);

    VXRValue l = Int64(0);
    l--;
    EXPECT_EQ(l.Kind(), VALUE_INT64);
    EXPECT_EQ(l.v64, -1);

    VXRValue undefined;
    EXPECT_EQ(ErrorOf([&] { ++undefined; }), "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)");
    EXPECT_EQ(ErrorOf([&] { undefined--; }), "invalid type for -- lhs=undefined (type=5), rhs=undefined (type=5)");
}

// ---------------------------------------------------------------------------
// Binary operators and comparisons
// ---------------------------------------------------------------------------

TEST_F(VXRValueTest, BinaryOperators_PlainNumberOperands) {
    const VXRValue i(7);
    struct Case {
        const char* what;
        VXRValue result;
        uint32_t kind;
        const char* text;
    };
    // The order of operands matters for a plain int: i + 1 stays int32, while 1 + i is a real,
    // since an int on the left is taken as a real. Long long gives int64 from either side, and so
    // does unsigned, because an unsigned operand becomes an int64 value.
    const Case cases[] = {
        {"int32 + 1", i + 1, VALUE_INT32, "8"},
        {"1 + int32", 1 + i, VALUE_REAL, "8"},
        {"int32 + 1.5", i + 1.5, VALUE_REAL, "8.50"},
        {"int32 + 1.5f", i + 1.5f, VALUE_REAL, "8.50"},
        {"int32 + 2LL", i + 2LL, VALUE_INT64, "9"},
        {"2LL + int32", 2LL + i, VALUE_INT64, "9"},
        {"int32 - 10", i - 10, VALUE_INT32, "-3"},
        {"10 - int32", 10 - i, VALUE_REAL, "3"},
        {"int32 * 2", i * 2, VALUE_INT32, "14"},
        {"2.0 * int32", 2.0 * i, VALUE_REAL, "14"},
        {"int32 / 2", i / 2, VALUE_INT32, "3"},
        {"int32 / 2.0", i / 2.0, VALUE_REAL, "3.50"},
        {"14.0 / int32", 14.0 / i, VALUE_REAL, "2"},
        {"int32 % 4", i % 4, VALUE_INT32, "3"},
        {"int32 + 3u", i + 3u, VALUE_INT64, "10"},
        {"int32 + int32", i + i, VALUE_INT32, "14"},
        {"string + const", VXRValue("a") + "b", VALUE_STRING, "ab"},
        {"const string * 2", 2 * VXRValue::Const("xy"), VALUE_STRING, "xyxy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.Kind(), c.kind) << c.what;
        EXPECT_EQ(Text(c.result), c.text) << c.what;
    }
    EXPECT_EQ(i.v32, 7) << "operands are left alone";
}

TEST_F(VXRValueTest, Comparisons) {
    const VXRValue two(2);
    const VXRValue undefined;
    const VXRValue one(1.0);
    EXPECT_TRUE(two < 2.5);
    EXPECT_TRUE(2.5 > two);
    // 16777217 is 2^24 + 1, which a float cannot hold; it rounds to 16777216 and the two sides
    // meet.
    EXPECT_TRUE(VXRValue(16777216) == 16777217.0) << "an int32 against a real in single precision";
    EXPECT_FALSE(VXRValue(int64_t(16777216)) == int64_t(16777217)) << "64-bit operands stay exact";
    // The difference of 0.000001 counts as equal, and the 0.1 in the test below does not. Equality
    // and != use the same tolerance, so they stay opposites.
    EXPECT_TRUE(one == 1.000001) << "within g_KVLMathEpsilon";
    EXPECT_FALSE(one != 1.000001);
    EXPECT_TRUE(one < 1.1);
    EXPECT_TRUE(two >= 2);
    EXPECT_TRUE(2 <= two);
    EXPECT_TRUE(3 >= two);
    // Against a number, undefined is unequal and every ordering tested is false, so !(a < b) does
    // not imply a >= b.
    EXPECT_FALSE(undefined == 0);
    EXPECT_TRUE(undefined != 0);
    EXPECT_FALSE(undefined < 0);
    EXPECT_FALSE(undefined >= 0);
    EXPECT_TRUE(undefined == VXRValue());
    const VXRValue nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < 1.0);
    EXPECT_FALSE(nan >= 1.0);
    const VXRValue inf(std::numeric_limits<double>::infinity());
    // inf - inf is NaN, so a comparison by difference alone would call these two unequal.
    EXPECT_TRUE(inf == inf);
    EXPECT_TRUE(inf > 1e308);
    EXPECT_TRUE(VXRValue("abc") == VXRValue("abc"));
    EXPECT_TRUE(VXRValue("abc") < VXRValue("abd"));

    const VXRValue text("abc");
    // Text that is no number simply compares unequal, but asking for its order needs a number and
    // raises the error below.
    EXPECT_FALSE(text == 1) << "equality raises nothing";
    EXPECT_EQ(ErrorOf([&] { (void)(text < 1); }), "unable to convert string \"abc\" to float");
}

// ---------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------

TEST_F(VXRValueTest, Elements_WriteGrowAndRead) {
    VXRValue a;
    // Writing to an undefined value makes it an array, long enough for the index: cells 0 to 2.
    a.SetElement(2, 5);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_EQ(a.ArrayLength(), 3);
    EXPECT_EQ(a[0].Kind(), VALUE_REAL) << "cells not written read as the real 0";
    EXPECT_EQ(a[2].v32, 5);

    // The call form gives a cell that can be assigned to, whereas a[1] is used for reading.
    a(1) = VXRValue("x");
    EXPECT_EQ(Text(a), "[ 0,\"x\",5 ]");

    // a[1] refers to a cell inside the array that this write grows from 3 to 4, so the value must
    // be saved before the storage moves.
    a.SetElement(3, a[1]);  // the source cell moves when the array grows
    EXPECT_EQ(Text(a[3]), "x");

    // With four cells the last index is 3. Reading one past the end is an error, while writing
    // there would grow the array.
    EXPECT_EQ(ErrorOf([&] { (void)a[4]; }), "index out of bounds request 4 maximum size is 4");
    EXPECT_EQ(ErrorOf([&] { (void)a[-1]; }), "index out of bounds request -1 maximum size is 4");
    EXPECT_EQ(ErrorOf([] { (void)VXRValue(2.0)[0]; }), "trying to index variable that is not an array");
    // Growth goes upward only, so a negative index is refused for writes as well.
    EXPECT_EQ(ErrorOf([&] { a.SetElement(-1, 9); }), "index out of bounds request -1 maximum size is 4");
}

TEST_F(VXRValueTest, Elements_SuppressedErrorsReadAndWriteNothing) {
    g_fSuppressErrors = true;
    VXRValue a;
    a.SetElement(0, 1);
    // With no exception to stop the caller, the read has to return something: an undefined value
    // instead of memory outside the array.
    EXPECT_TRUE(a[5].IsUndefined()) << "never read outside the array";
    a(-1) = VXRValue(9);
    EXPECT_EQ(Text(a), "[ 1 ]") << "nothing written";
    const VXRValue r(2.0);
    // Compares addresses: indexing a value that is not an array gives back that same value, not a
    // copy.
    EXPECT_EQ(&r[0], &r);
}

TEST_F(VXRValueTest, Elements_CopyOnWriteGivesTheWriterItsOwnArray) {
    g_CurrentArrayOwner = 1;
    VXRValue a;
    a.SetElement(0, 1);
    // The copy shares the array and adds a reference; no cells are copied yet.
    const VXRValue shared(a);
    // Stands for another writer. The array was made under owner 1, so the write under owner 2 must
    // clone it first, or the change would show in shared.
    g_CurrentArrayOwner = 2;
    a.SetElement(0, 2);
    // Set back to 0 before the checks, so the global does not leak into later tests.
    g_CurrentArrayOwner = 0;
    EXPECT_NE(a.pRefArray, shared.pRefArray);
    EXPECT_EQ(Text(a), "[ 2 ]");
    EXPECT_EQ(Text(shared), "[ 1 ]");
}

// ---------------------------------------------------------------------------
// Copies and lifetime
// ---------------------------------------------------------------------------

TEST_F(VXRValueTest, Copies_CountStringReferences) {
    VXRValue s("text");
    RefString* holder = s.pRefString;
    {
        VXRValue copy(s);
        EXPECT_EQ(holder->refCount(), 2);
        VXRValue assigned;
        assigned = copy;
        EXPECT_EQ(holder->refCount(), 3);
        assigned = 1.5;
        EXPECT_EQ(holder->refCount(), 2);
        // A move hands its reference over: the count stays 2 and the source becomes undefined, so
        // destroying it drops nothing.
        VXRValue moved(std::move(copy));
        EXPECT_TRUE(copy.IsUndefined());
        EXPECT_EQ(holder->refCount(), 2);
        // Both sides hold the same text. The target's old reference goes and the one from s is
        // passed on, 2 to 1; releasing the target must not free the holder that is being moved in.
        moved = std::move(s);
        EXPECT_EQ(holder->refCount(), 1) << "the moved-over copy was released";
        // Gives s a reference again, so the holder outlives the block: 2 here, and 1 once moved is
        // destroyed.
        s = moved;
    }
    EXPECT_EQ(holder->refCount(), 1);

    VXRValue self("self");
    // The count is 1, so an assignment that released first would free the text it is about to
    // copy.
    self = self;
    // Assigning a pointer copies the value it points to; the address is not stored as a pointer
    // value.
    self = &self;
    EXPECT_EQ(Text(self), "self");
    EXPECT_EQ(self.pRefString->refCount(), 1);
}

TEST_F(VXRValueTest, Copies_ConstantsAndDefaults) {
    // Keeps the literal's own pointer, which is fine because a literal lives as long as the
    // program.
    const VXRValue c = VXRValue::Const("literal");
    EXPECT_TRUE(c.pRefString->isConst());
    EXPECT_EQ(Text(c), "literal");
    EXPECT_EQ(VXRValue().Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(VXRValue(true).Kind(), VALUE_BOOL);
    EXPECT_EQ(VXRValue('a').Kind(), VALUE_INT32);
    EXPECT_EQ(VXRValue(int64_t(1)).Kind(), VALUE_INT64);
    // Unsigned goes to int64, since an int32 could not hold its upper half.
    EXPECT_EQ(VXRValue(2u).Kind(), VALUE_INT64);
    EXPECT_EQ(VXRValue(1.5f).Kind(), VALUE_REAL);
}

TEST_F(VXRValueTest, Copies_ReportStoredObjectsToTheCollector) {
    VXObjectBase* obj = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    VXRValue a;
    // The first write creates the array, so its proxy exists before the counters are read.
    a.SetElement(0, 1);
    // The barrier reports objects, and an array is represented there by its proxy object rather
    // than by the array itself.
    VXObjectBase* container = ArrayProxyObject(a.pRefArray->m_pProxy);
    GCHookStats& stats = GCGetHookStats();

    const int before = stats.barrierCalls;
    a(0) = VXRValue(obj);  // built before the cell is pushed, then copied in
    // Exactly one call: building the temporary from obj reports nothing, and the store into the
    // cell reports once.
    EXPECT_EQ(stats.barrierCalls, before + 1);
    EXPECT_EQ(stats.lastContainer, container);
    EXPECT_EQ(stats.lastStored, obj);

    const int hints = stats.hintCalls;
    a(0) = VXRValue();
    EXPECT_EQ(stats.hintCalls, hints + 1) << "undefined over a struct hints the collector";
    EXPECT_EQ(stats.lastHint, obj);
    // Freed after the cell was overwritten, so the array no longer points to it.
    VXObjectBase::Free(obj, false);
    VXObjectBase::FreeAll();
}

TEST_F(VXRValueTest, LocalArgs_CopyAndPad) {
    VXRValue first("arg");
    VXRValue* args[] = {&first};
    {
        // One argument is given and three are wanted, so the two missing ones are filled with
        // undefined.
        VXLocalArgs local(1, 3, args);
        ASSERT_EQ(local.Count(), 3);
        EXPECT_EQ(Text(local[0]), "arg");
        EXPECT_TRUE(local[1].IsUndefined());
        EXPECT_TRUE(local[2].IsUndefined());
        EXPECT_EQ(first.pRefString->refCount(), 2);
        // The copy shares the text until now; += gives it a new holder and leaves the caller's
        // value alone.
        local[0] += VXRValue("!");
        EXPECT_EQ(Text(first), "arg") << "a copy of its own";
        // Args() is a list of pointers into the block's own values, so it must not be used after
        // the block is gone.
        EXPECT_EQ(local.Args()[2], &local[2]);
    }
    EXPECT_EQ(first.pRefString->refCount(), 1);

    VXLocalArgs none(0, 0, nullptr);
    EXPECT_EQ(none.Count(), 0);
    VXRValue* missing[] = {nullptr, &first};
    // Two arguments with a wanted count of 1: the larger number wins, and the surplus argument can
    // still be read.
    VXLocalArgs partial(2, 1, missing);
    EXPECT_TRUE(partial[0].IsUndefined()) << "a null argument reads as undefined";
    EXPECT_EQ(Text(partial[1]), "arg");
}

TEST_F(VXRValueTest, DuplicateMultiply_RefusesResultsTooLong) {
    // 4 bytes times 2^30 is 2^32, which wraps to 0 in 32 bits, so the length must be worked out in
    // a wider type before anything is allocated.
    VXRValue count(1 << 30);
    EXPECT_EQ(ErrorOf([&] { count *= VXRValue("abcd"); }),
              "unable to repeat a string of 4 bytes 1073741824 times: the result is too long");
    // The refusal comes before the left side is touched, so it is still the int32 count.
    EXPECT_EQ(count.Kind(), VALUE_INT32);
}

}  // namespace
