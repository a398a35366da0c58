// Array walks: searches, tests, folds, new and in-place results, several
// arrays, and callbacks that change the array they walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "tests/support/loaded_game.h"

using namespace arraytest;

namespace {

// Indexes the callbacks were given, in call order. IsEven, IsSix and Shrink add to it, so a test
// clears it before each walk whose path it checks.
std::vector<int> g_visited;
// Counts the calls of Add only.
int g_calls = 0;
// Borrowed pointer to the array that Shrink cuts. Null turns the cutting off.
RefDynamicArrayOfRValue* g_shrinkTarget = nullptr;

// The kind is tested first, so a string or undefined counts as not even and fmod only sees reals.
void IsEven(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    g_visited.push_back(int(args[1].val));
    VXSetBool(&result, KindOf(&args[0]) == VALUE_REAL && std::fmod(args[0].val, 2.0) == 0.0);
}
// Compares val without testing the kind, so it is meant for arrays of reals.
void IsSix(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    g_visited.push_back(int(args[1].val));
    VXSetBool(&result, args[0].val == 6.0);
}
void Double(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.val = args[0].val * 2;
    result.kind = VALUE_REAL;
}
// The sum is the same whichever argument is the running value, so these tests do not pin down the
// argument order.
void Add(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_calls;
    result.val = args[0].val + args[1].val;
    result.kind = VALUE_REAL;
}
// Shrinks the walked array to one element on its first call; always true.
void Shrink(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Recorded before the cut, so the list also shows the call that shrank the array.
    g_visited.push_back(int(args[1].val));
    // Runs on each call while a target is set, but once the length is 1 a repeat changes nothing.
    if (g_shrinkTarget != nullptr) ResizeArray(g_shrinkTarget, 1);
    VXSetBool(&result, true);
}

// Printable elements: reals as numbers, int32 as "i<n>", strings as text.
std::vector<std::string> Items(const V& v) {
    std::vector<std::string> out;
    for (int i = 0; i < Length(v); ++i) {
        const RValue& e = At(v, i);
        char buffer[64];
        // Only three kinds are printed by value, and others show just their kind name. The "i"
        // prefix keeps an int32 1 apart from a real 1, which array_unique treats as different.
        switch (KindOf(&e)) {
        case VALUE_REAL:
            std::snprintf(buffer, sizeof buffer, "%g", e.val);
            break;
        case VALUE_INT32:
            std::snprintf(buffer, sizeof buffer, "i%d", e.v32);
            break;
        case VALUE_STRING:
            std::snprintf(buffer, sizeof buffer, "%s", RValueText(&e));
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "<%s>", KindName(e.kind));
            break;
        }
        out.push_back(buffer);
    }
    return out;
}

using Strings = std::vector<std::string>;
using Reals_ = std::vector<double>;

class ArrayWalks : public ArrayBuiltins {
protected:
    // The base fixture is set up first, then the globals are cleared, because they would otherwise
    // carry over from the test before.
    void SetUp() override {
        ArrayBuiltins::SetUp();
        g_visited.clear();
        g_calls = 0;
        g_shrinkTarget = nullptr;
    }
};

TEST_F(ArrayWalks, FindIndex_ForwardsAndBackwards) {
    EXPECT_EQ(Call("array_find_index", {V::Array({5, 6, 7}), Method(IsSix)}).Num(), 1.0);
    g_visited.clear();
    // Offset -1 is index 2 and the count goes backwards. 7 fails, 6 passes, and the walk stops
    // there, so 5 is never visited. The answer is the index in the array, not the number of steps
    // taken.
    EXPECT_EQ(Call("array_find_index", {V::Array({5, 6, 7}), Method(IsEven), V(-1.0), V(-3.0)}).Num(), 1.0);
    EXPECT_EQ(g_visited, (std::vector<int>{2, 1}));
    // No match gives -1.
    EXPECT_EQ(Call("array_find_index", {V::Array({1, 3}), Method(IsEven)}).Num(), -1.0);
    EXPECT_EQ(ErrorOf([] {
                  Call("array_find_index", {V::Array({1}), V("x")});
              }),
              "array_find_index :: argument 1 is neither a method or a function");
}

TEST_F(ArrayWalks, AnyAndAll_EmptyRunsAndOutOfBoundsOffsets) {
    // With no elements to test, "all" is true and "any" is false.
    EXPECT_EQ(Call("array_all", {V::Array({}), Method(IsEven)}).v.val, 1.0);
    EXPECT_EQ(Call("array_any", {V::Array({}), Method(IsEven)}).v.val, 0.0);
    EXPECT_EQ(Call("array_any", {V::Array({1, 4}), Method(IsEven)}).v.val, 1.0);
    EXPECT_EQ(Call("array_all", {V::Array({2, 3}), Method(IsEven)}).v.val, 0.0);

    g_visited.clear();
    // Offset 10 in a length of 3 leaves nothing to walk. The result is the same true as for an
    // empty array, but with a warning, and the callback never runs.
    const V all = Call("array_all", {V::Array({1, 2, 3}), Method(IsEven), V(10.0)});
    EXPECT_EQ(all.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(all.v.val, 1.0);
    EXPECT_NE(warnings.text.find("array_all :: index is not within the array bounds.\n"), std::string::npos)
        << warnings.text;
    EXPECT_TRUE(g_visited.empty());

    warnings.text.clear();
    Call("array_foreach", {V::Array({1, 2}), Method(IsEven), V(7.0)});
    // The warning spells the name array_for_each, although the built-in is called as
    // array_foreach.
    EXPECT_NE(warnings.text.find("array_for_each :: index is not within the array bounds.\n"), std::string::npos);
}

TEST_F(ArrayWalks, Reduce) {
    EXPECT_EQ(Call("array_reduce", {V::Array({1, 2, 3}), Method(Add)}).Num(), 6.0);
    // Without an initial value the first element starts the fold, so three elements need two
    // calls: 1 + 2 = 3, then 3 + 3 = 6.
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(Call("array_reduce", {V::Array({}), Method(Add), V(10.0)}).Num(), 10.0);
    // The fold starts at 100 and walks back from index 2 over two elements: 100 + 3 + 2 = 105.
    EXPECT_EQ(Call("array_reduce", {V::Array({1, 2, 3}), Method(Add), V(100.0), V(2.0), V(-2.0)}).Num(), 105.0);
    EXPECT_EQ(ErrorOf([] {
                  Call("array_reduce", {V::Array({}), Method(Add)});
              }),
              "array_reduce :: called with both empty array and no initial value");

    // An offset out of bounds gives undefined even though an initial value was passed, unlike an
    // empty array, which returns the initial value.
    const V r = Call("array_reduce", {V::Array({1, 2}), Method(Add), V(0.0), V(5.0)});
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(debug.text, "array_reduce :: index is not within the array bounds.\n");
    EXPECT_EQ(warnings.text, "") << "straight to the debug console";
}

TEST_F(ArrayWalks, SearchesByValue) {
    const V a = V::Array({1, "a", 3.000001, 1});
    EXPECT_EQ(Call("array_get_index", {a, V("a")}).Num(), 1.0);
    EXPECT_EQ(Call("array_get_index", {a, V(3.0)}).Num(), 2.0) << "within the math epsilon";
    // The search runs from index 3 down to 0 and meets the last 1 first, so the answer is 3 and
    // not 0.
    EXPECT_EQ(Call("array_get_index", {a, V(1.0), V(-1.0), V(-4.0)}).Num(), 3.0);
    EXPECT_EQ(Call("array_get_index", {a, V(9.0)}).Num(), -1.0);
    // The only "a" is at index 1, before the offset, so it is not seen.
    EXPECT_EQ(Call("array_contains", {a, V("a"), V(2.0)}).v.val, 0.0);
    EXPECT_EQ(Call("array_contains", {a, V("a")}).v.val, 1.0);
}

TEST_F(ArrayWalks, ContainsExt) {
    struct Row {
        V array, values;
        // Optional arguments in call order: whether all values are required, then offset and
        // count.
        std::vector<V> more;
        bool expected;
    };
    // An empty list of values is contained in any array here, even an empty one. With true, the
    // number of matching elements is held against the number of values, so {1, 1} passes for {1,
    // 2}. In the last row the run covers only the 3, so the 2 behind it is not found.
    const Row rows[] = {
        {V::Array({1, 2}), V::Array({}), {}, true},
        {V::Array({}), V::Array({}), {}, true},
        {V::Array({1, 1, 2}), V::Array({1, 2}), {V::Bool(true)}, false},  // three matches, two values
        {V::Array({1, 1}), V::Array({1, 2}), {V::Bool(true)}, true},
        {V::Array({3, 2}), V::Array({1, 2}), {}, true},
        {V::Array({3, 2}), V::Array({1, 2}), {V::Bool(false), V(0.0), V(1.0)}, false},
    };
    for (const Row& r : rows) {
        std::vector<V> args{r.array, r.values};
        args.insert(args.end(), r.more.begin(), r.more.end());
        EXPECT_EQ(Call("array_contains_ext", args).v.val, r.expected ? 1.0 : 0.0);
    }
}

TEST_F(ArrayWalks, NewArrays) {
    EXPECT_EQ(Reals(Call("array_filter", {V::Array({1, 2, 3, 4}), Method(IsEven)})), (Reals_{2, 4}));
    // The walk goes 4, 3, 2, 1, and the kept elements are stored in visiting order.
    EXPECT_EQ(Reals(Call("array_filter", {V::Array({1, 2, 3, 4}), Method(IsEven), V(3.0), V(-4.0)})), (Reals_{4, 2}));
    EXPECT_EQ(Reals(Call("array_map", {V::Array({1, 2, 3}), Method(Double), V(2.0), V(-3.0)})), (Reals_{6, 4, 2}));
    // The copy ends at the first failure, so the even 6 behind the 5 is left out.
    EXPECT_EQ(Reals(Call("array_copy_while", {V::Array({2, 4, 5, 6}), Method(IsEven)})), (Reals_{2, 4}));
    EXPECT_EQ(Items(Call("array_unique", {V::Array({1, 1, "a", "a", 2})})), (Strings{"1", "a", "2"}));
    EXPECT_EQ(Items(Call("array_unique", {V::Array({V(1.0), Int32(1), V::Bool(true)})})), (Strings{"1", "i1"}))
        << "a real and an int32 differ; a real and a bool do not";
    // Only the chosen run is returned, reversed: {2, 3} becomes {3, 2}. With offset 2 and count -2
    // the run is already read as 3, 2, so reversing it gives {2, 3}.
    EXPECT_EQ(Reals(Call("array_reverse", {V::Array({1, 2, 3, 4}), V(1.0), V(2.0)})), (Reals_{3, 2}));
    EXPECT_EQ(Reals(Call("array_reverse", {V::Array({1, 2, 3, 4}), V(2.0), V(-2.0)})), (Reals_{2, 3}));
    EXPECT_EQ(ErrorOf([] { Call("array_map", {V::Array({1})}); }), "array_map : requires at least 2 arguments");
    // Out of bounds: the starting value, a new empty array.
    const V none = Call("array_map", {V::Array({1}), Method(Double), V(3.0)});
    EXPECT_EQ(Length(none), 0);
}

TEST_F(ArrayWalks, InPlaceForms) {
    V a = V::Array({1, 2, 3, 4});
    // The return value is the number of elements kept, and the length does not change. 2 and 4
    // move to the front, while slots 2 and 3 keep their old 3 and 4, so a caller has to cut the
    // array itself.
    EXPECT_EQ(Call("array_filter_ext", {a, Method(IsEven)}).Num(), 2.0);
    EXPECT_EQ(Reals(a), (Reals_{2, 4, 3, 4}));

    V b = V::Array({1, 1, 2, 3});
    // Same scheme: three distinct values move forward and the last slot still holds the old 3.
    EXPECT_EQ(Call("array_unique_ext", {b}).Num(), 3.0);
    EXPECT_EQ(Reals(b), (Reals_{1, 2, 3, 3}));

    V c = V::Array({1, 2, 3, 4});
    EXPECT_EQ(Call("array_reverse_ext", {c}).Num(), 4.0);
    EXPECT_EQ(Reals(c), (Reals_{4, 3, 2, 1}));
    // The run covers indexes 3, 2 and 1. Reversing it turns {4, 3, 2, 1} into {4, 1, 2, 3} and
    // leaves index 0 alone.
    EXPECT_EQ(Call("array_reverse_ext", {c, V(3.0), V(-3.0)}).Num(), 3.0);
    EXPECT_EQ(Reals(c), (Reals_{4, 1, 2, 3}));

    V d = V::Array({1, 2, 3});
    V alias = d;
    // Returns 2, the number of elements handled from offset 1 on. The change is then read through
    // the second holder, which shows that the array was not copied.
    EXPECT_EQ(Call("array_map_ext", {d, Method(Double), V(1.0)}).Num(), 2.0);
    EXPECT_EQ(Reals(alias), (Reals_{1, 4, 6}));
}

TEST_F(ArrayWalks, SeveralArrays) {
    // The result follows the order of the first array and holds each value once, although 2 occurs
    // there twice.
    EXPECT_EQ(Reals(Call("array_intersection", {V::Array({1, 2, 2, 3}), V::Array({2, 3, 4}), V::Array({3, 2})})),
              (Reals_{2, 3}));
    // A value has to be in all the arrays: 1 is missing from the second and 2 from the third.
    EXPECT_EQ(Reals(Call("array_intersection", {V::Array({1, 2}), V::Array({2, 2}), V::Array({1, 5})})), (Reals_{}));
    // Values appear in the order they are first met, without repeats.
    EXPECT_EQ(Reals(Call("array_union", {V::Array({1, 2}), V::Array({2, 3}), V::Array({3, 1})})), (Reals_{1, 2, 3}));
    EXPECT_EQ(Reals(Call("array_concat", {V::Array({1}), V::Array({}), V::Array({2, 3})})), (Reals_{1, 2, 3}));
    EXPECT_EQ(ErrorOf([] { Call("array_concat", {V::Array({1})}); }),
              "array_concat :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorOf([] {
                  Call("array_union", {V::Array({1}), V(2.0)});
              }),
              "array_union :: argument 1 is not an array");
    V unset = V::Array({1});
    // The kind is written straight into the slot. Such an element raises an error instead of being
    // compared like a value.
    ArrayOf(unset)->m_Array[0].kind = VALUE_UNSET;
    EXPECT_EQ(ErrorOf([&] { Call("array_intersection", {unset, V::Array({1})}); }), "HASH argument is unset");
}

TEST_F(ArrayWalks, CallbackThatShrinksTheArray_StopsTheWalk) {
    const char* walks[] = {"array_foreach", "array_filter",     "array_filter_ext", "array_map",
                           "array_map_ext", "array_copy_while", "array_any",        "array_find_index"};
    for (const char* name : walks) {
        V a = V::Array({1, 2, 3, 4, 5});
        // The target must be the very array being walked, so it is set again for each new array.
        g_shrinkTarget = ArrayOf(a);
        g_visited.clear();
        Call(name, {a, Method(Shrink)});
        // The first call cuts the length to 1, so index 1 no longer exists and the walk has to
        // end. A walk that kept its starting length would visit five elements.
        EXPECT_LE(g_visited.size(), 1u) << name;
        EXPECT_EQ(Length(a), 1) << name;
        // Backwards from the end: the first index is already gone after the call.
        g_visited.clear();
        V b = V::Array({1, 2, 3, 4, 5});
        g_shrinkTarget = ArrayOf(b);
        // The walk starts at index 4, and the first call leaves only index 0 in place. The next
        // index, 3, is already gone, so here too the callback must not run a second time.
        Call(name, {b, Method(Shrink), V(4.0), V(-5.0)});
        EXPECT_LE(g_visited.size(), 1u) << name;
    }
    // The last array it pointed to belonged to the loop body and is out of scope by now.
    g_shrinkTarget = nullptr;
}

}  // namespace
