// Array creation, comparison, copying, resizing, stack and queue edits,
// sorting (including comparators that misbehave) and shuffling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "runtime/core/random.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "tests/support/loaded_game.h"

using namespace arraytest;

namespace {

using Reals_ = std::vector<double>;

// Borrowed pointer to the array under sort, read by ShrinkWhileSorting and GrowWhileSorting. A
// test sets it before the sort and must not use it after the V that holds the array is gone.
RefDynamicArrayOfRValue* g_sortTarget = nullptr;
// Raised only inside Ascending. The two resizing comparators take zero to mean "first call", so
// the counter has to be back at zero before each sort that uses them.
int g_compareCalls = 0;

// Gives the difference of the two reals, so 3 against 1 yields 2 and puts 3 later. It reads val
// without looking at the kind, so use it only on arrays of reals.
void Ascending(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_compareCalls;
    VXSetReal(&result, args[0].val - args[1].val);
}
void Half(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 0.5); }
// Compares [key, tag] pairs by key only.
void ByKey(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The tag in element 1 plays no part, so two pairs with equal keys are a tie and only a stable
    // sort keeps their order.
    VXSetReal(&result, args[0].pRefArray->m_Array[0].val - args[1].pRefArray->m_Array[0].val);
}
// Ignores its arguments and answers -1, 0 or 1, so the same pair may compare differently each time
// it is asked.
void Random(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, double(VXRandom(3)) - 1); }
// Ascending, but shrinks the sorted array to two elements on its first call.
void ShrinkWhileSorting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Ascending raises the counter only after this test, so the cut happens once, before the first
    // comparison has given its answer.
    if (g_compareCalls == 0) ResizeArray(g_sortTarget, 2);
    Ascending(result, self, other, argc, args);
}
// Ascending, but appends 100 elements on its first call.
void GrowWhileSorting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // As in ShrinkWhileSorting, the counter is still zero here on the first call only. The pushed
    // value -1 is smaller than each element of the sorted range, so an appended element that took
    // part in the sort would show up at the front.
    if (g_compareCalls == 0) {
        RValue v{};
        v.val = -1;
        v.kind = VALUE_REAL;
        for (int i = 0; i < 100; ++i) ArrayPush(g_sortTarget, &v, 1);
    }
    Ascending(result, self, other, argc, args);
}
// Raises a script error and leaves the result unwritten, so the sort gets no answer at all from
// its first comparison.
void Fails(RValue&, CInstance*, CInstance*, int, RValue*) { VXError("comparison failed"); }
void TimesTwo(RValue& result, CInstance*, CInstance*, int, RValue* args) { VXSetReal(&result, args[0].val * 2); }

class ArrayEdits : public ArrayBuiltins {
protected:
    // The globals outlive a single test, so they are cleared here. Otherwise a count left by one
    // sort would keep the next resizing comparator from acting.
    void SetUp() override {
        ArrayBuiltins::SetUp();
        g_sortTarget = nullptr;
        g_compareCalls = 0;
    }
};

// Turns the elements into sorted texts, so two arrays can be compared by content whatever their
// order. Text also lets NaN match NaN, which a comparison of the doubles would never do.
std::vector<std::string> SortedTexts(const V& v) {
    std::vector<std::string> out;
    for (int i = 0; i < Length(v); ++i) out.push_back(VXValueText(At(v, i)).c_str());
    std::sort(out.begin(), out.end());
    return out;
}

// Builds 1 to n, so Range(3) is {1, 2, 3}. Writing val alone is enough because array_create
// already filled the slots with the real 0.
V Range(int n) {
    V a = Call("array_create", {V(double(n))});
    for (int i = 0; i < n; ++i) ArrayOf(a)->m_Array[i].val = i + 1;
    return a;
}

// ---------------------------------------------------------------------------
// Creation and comparison
// ---------------------------------------------------------------------------

TEST_F(ArrayEdits, Create) {
    EXPECT_EQ(Reals(Call("array_create", {V(3.0)})), (Reals_{0, 0, 0}));
    EXPECT_EQ(Length(Call("array_create", {V(0.0), V(5.0)})), 0);
    // A negative length and a call without arguments both give an empty array, not an error.
    EXPECT_EQ(Length(Call("array_create", {V(-1.0)})), 0);
    EXPECT_EQ(Length(Call("array_create", {})), 0);
    const V filled = Call("array_create", {V(2.0), V("x")});
    EXPECT_EQ(filled.Texts(), (std::vector<std::string>{"x", "x"}));
    // The callback receives the index as its first argument: 0, 1 and 2 become 0, 2 and 4.
    EXPECT_EQ(Reals(Call("array_create_ext", {V(3.0), Method(TimesTwo)})), (Reals_{0, 2, 4}));
    EXPECT_EQ(Length(Call("array_create_ext", {V(0.0), Method(TimesTwo)})), 0);
    // Sizes no memory can hold are script errors, not an ended process.
    EXPECT_EQ(ErrorOf([] { Call("array_create", {V(2e9)}); }), "array_create :: array length 2000000000 is too large");
    EXPECT_EQ(ErrorOf([] {
                  Call("array_create_ext", {V(2e9), Method(TimesTwo)});
              }),
              "array_create_ext :: array length 2000000000 is too large");
}

TEST_F(ArrayEdits, Equals) {
    // Nested arrays match by content even though the two sides are separate arrays.
    EXPECT_EQ(Call("array_equals", {V::Array({1, V::Array({2, 3})}), V::Array({1, V::Array({2, 3})})}).v.val, 1.0);
    EXPECT_EQ(Call("array_equals", {V::Array({V()}), V::Array({V()})}).v.val, 1.0);
    EXPECT_EQ(Call("array_equals", {V::Array({1, 2}), V::Array({1})}).v.val, 0.0);
    // Structs made by separate calls count as different, unlike the nested arrays above.
    EXPECT_EQ(Call("array_equals", {V::Array({Object(NewStruct())}), V::Array({Object(NewStruct())})}).v.val, 0.0);
    EXPECT_EQ(ErrorOf([] { Call("array_equals", {V::Array({})}); }), "array_equals :: takes 2 arguments");

    // Arrays that hold themselves compare without end.
    V a = V::Array({1, 0});
    V b = V::Array({1, 0});
    // Element 1 of each array becomes the array itself. A plain recursive comparison would keep
    // descending through that element, so this check also proves that the call returns.
    SET_RValue_Array(&a.v, &a.v, nullptr, 1);
    SET_RValue_Array(&b.v, &b.v, nullptr, 1);
    EXPECT_EQ(Call("array_equals", {a, b}).v.val, 1.0);
}

// ---------------------------------------------------------------------------
// Resizing, copying and the slots past the length
// ---------------------------------------------------------------------------

TEST_F(ArrayEdits, Resize_RegainedSlotsShowWhatTheLastEditLeft) {
    // Shifting moves 2 and 3 down and leaves slot 2 marked unset. Growing back to length 3 does
    // not refill the slot, so the mark becomes visible.
    V shifted = V::Array({1, 2, 3});
    EXPECT_EQ(Call("array_shift", {shifted}).Num(), 1.0);
    Call("array_resize", {shifted, V(3.0)});
    EXPECT_EQ(At(shifted, 2).kind, uint32_t(VALUE_UNSET));

    // A pop leaves undefined in the slot it vacates, where a shift leaves unset.
    V popped = V::Array({1, 2, 3});
    EXPECT_EQ(Call("array_pop", {popped}).Num(), 3.0);
    Call("array_resize", {popped, V(3.0)});
    EXPECT_EQ(At(popped, 2).kind, uint32_t(VALUE_UNDEFINED));

    // A delete leaves the real 0 behind, so the regained third element reads as an ordinary
    // number.
    V deleted = V::Array({1, 2, 3});
    Call("array_delete", {deleted, V(0.0), V(1.0)});
    Call("array_resize", {deleted, V(3.0)});
    EXPECT_EQ(Reals(deleted), (Reals_{2, 3, 0}));

    // Here no edit has vacated slots 2 to 4, and the resize from 2 to 5 fills them with the real
    // 0.
    V exact = V::Array({1, 2});
    ResizeArray(ArrayOf(exact), 2);
    Call("array_resize", {exact, V(5.0)});
    EXPECT_EQ(Reals(exact), (Reals_{1, 2, 0, 0, 0}));
    // A negative length is treated as 0 and empties the array.
    Call("array_resize", {exact, V(-3.0)});
    EXPECT_EQ(Length(exact), 0);
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_resize", {exact, V(2e9)});
              }),
              "array_resize :: array length 2000000000 is too large");
}

TEST_F(ArrayEdits, Copy) {
    V d = V::Array({0, 0, 0, 0});
    const V s = V::Array({"a", "b", "c", "d"});
    // The negative count walks the source backwards from index 2, reading c, b, a, while the
    // target is still written forwards from 0. Slot 3 keeps its real 0, which Texts shows as "<not
    // a string>".
    Call("array_copy", {d, V(0.0), s, V(2.0), V(-3.0)});
    EXPECT_EQ(d.Texts(), (std::vector<std::string>{"c", "b", "a", "<not a string>"}));
    V grow = V::Array({9});
    // In an array of length 1, -1 means index 0. Two elements written from there make the array
    // grow to length 2.
    Call("array_copy", {grow, V(-1.0), s, V(0.0), V(2.0)});  // -1 counts from the end
    EXPECT_EQ(grow.Texts(), (std::vector<std::string>{"a", "b"}));
    // The target offset 3 lies past the length, yet the array is not extended to reach it, because
    // there is nothing to write.
    Call("array_copy", {grow, V(3.0), V::Array({}), V(0.0), V(2.0)});
    EXPECT_EQ(Length(grow), 2) << "an empty source copies nothing";

    // Within one array the copy reads the run before writing.
    V left = V::Array({1, 2, 3, 4});
    Call("array_copy", {left, V(0.0), left, V(1.0), V(3.0)});
    EXPECT_EQ(Reals(left), (Reals_{2, 3, 4, 4}));
    V right = V::Array({1, 2, 3, 4});
    // Copying element by element in place would read slots it had just overwritten and give {1, 1,
    // 1, 1}. The expected {1, 1, 2, 3} needs the source run to be taken first.
    Call("array_copy", {right, V(1.0), right, V(0.0), V(3.0)});
    EXPECT_EQ(Reals(right), (Reals_{1, 1, 2, 3}));

    EXPECT_EQ(ErrorOf([&] { Call("array_copy", {d, V(0.0), s, V(0.0)}); }), "array_copy :: takes 5 arguments");
    // The length in the message is the target offset plus the count: 2000000000 + 1.
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_copy", {d, V(2e9), s, V(0.0), V(1.0)});
              }),
              "array_copy :: array length 2000000001 is too large");
}

TEST_F(ArrayEdits, PushPopShiftFirstLast) {
    V a = V::Array({1});
    Call("array_push", {a, V(2.0), V(3.0)});
    EXPECT_EQ(Reals(a), (Reals_{1, 2, 3}));
    // Besides adding elements, array_push leaves this growth flag set on the array itself.
    EXPECT_NE(ArrayOf(a)->m_flags & ARRAY_FLAG_GROW_HALF, 0u);
    EXPECT_EQ(Call("array_first", {a}).Num(), 1.0);
    EXPECT_EQ(Call("array_last", {a}).Num(), 3.0);
    EXPECT_EQ(Call("array_shift", {a}).Num(), 1.0);
    EXPECT_EQ(Call("array_pop", {a}).Num(), 3.0);
    EXPECT_EQ(Reals(a), (Reals_{2}));
    const V empty = V::Array({});
    // Taking or reading an end of an empty array gives undefined and raises no error.
    for (const char* name : {"array_pop", "array_shift", "array_first", "array_last"})
        EXPECT_EQ(Call(name, {empty}).Kind(), uint32_t(VALUE_UNDEFINED)) << name;
}

TEST_F(ArrayEdits, Insert) {
    struct Row {
        double index;
        Reals_ expected;
    };
    // With length 3, -1 becomes index 2, so 9 lands before the last element, and -10 is held at 0.
    // Index 3 appends, and index 5 pads slots 3 and 4 with the real 0 first.
    const Row rows[] = {
        {-1, {1, 2, 9, 3}}, {-10, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}, {5, {1, 2, 3, 0, 0, 9}}};
    for (const Row& r : rows) {
        V a = V::Array({1, 2, 3});
        ResizeArray(ArrayOf(a), 3);
        Call("array_insert", {a, V(r.index), V(9.0)});
        EXPECT_EQ(Reals(a), r.expected) << r.index;
    }
    V b = V::Array({1, 2});
    // Several values go in as one run and keep their argument order.
    Call("array_insert", {b, V(1.0), V(7.0), V(8.0)});
    EXPECT_EQ(Reals(b), (Reals_{1, 7, 8, 2}));
    EXPECT_EQ(ErrorOf([&] { Call("array_insert", {b, V(0.0)}); }), "array_insert :: takes at least 3 arguments.");
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_insert", {b, V(2e9), V(1.0)});
              }),
              "array_insert :: array length 2000000001 is too large");
}

TEST_F(ArrayEdits, Delete) {
    V a = V::Array({1, 2, 3, 4, 5});
    // A negative count deletes backwards from the offset: indexes 4 and 3 go, leaving {1, 2, 3}.
    Call("array_delete", {a, V(4.0), V(-2.0)});
    EXPECT_EQ(Reals(a), (Reals_{1, 2, 3}));
    // Offset -2 in length 3 is index 1. The count 10 is cut to the two elements that remain,
    // without a warning.
    Call("array_delete", {a, V(-2.0), V(10.0)});
    EXPECT_EQ(Reals(a), (Reals_{1}));
    EXPECT_EQ(warnings.text, "");
    // An offset equal to the length is already out of bounds, so this call warns and leaves the
    // array alone. In the empty array below, offset 0 fails the same test.
    Call("array_delete", {a, V(1.0), V(1.0)});
    V empty = V::Array({});
    Call("array_delete", {empty, V(0.0), V(1.0)});
    EXPECT_EQ(Reals(a), (Reals_{1}));
    size_t found = 0;
    // Each search starts one character after the previous match, so every occurrence is counted
    // once and the loop ends at npos.
    for (size_t at = 0;
         (at = warnings.text.find("array_delete :: index is not within the array bounds.\n", at)) != std::string::npos;
         ++at)
        ++found;
    EXPECT_EQ(found, 2u) << warnings.text;
    EXPECT_EQ(ErrorOf([&] { Call("array_delete", {a, V(0.0)}); }), "array_delete :: takes 3 arguments.");
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------

TEST_F(ArrayEdits, Sort_OrdersAndComparisonFunctions) {
    V a = V::Array({3, 1, 2});
    Call("array_sort", {a, V::Bool(true)});
    EXPECT_EQ(Reals(a), (Reals_{1, 2, 3}));
    Call("array_sort", {a, V::Bool(false)});
    EXPECT_EQ(Reals(a), (Reals_{3, 2, 1}));
    Call("array_sort", {a, Method(Ascending)});
    EXPECT_EQ(Reals(a), (Reals_{1, 2, 3}));
    // A real 1 names built-in 1 (here a descending comparison), not "ascending".
    Call("array_sort", {a, V(1.0)});
    EXPECT_EQ(Reals(a), (Reals_{3, 2, 1}));
    // 0.5 truncates to 0: every pair is equal and the order stays.
    V b = V::Array({2, 3, 1});
    Call("array_sort", {b, Method(Half)});
    EXPECT_EQ(Reals(b), (Reals_{2, 3, 1}));
    V strings = V::Array({"pear", "apple", "fig"});
    Call("array_sort", {strings, V::Bool(true)});
    EXPECT_EQ(strings.Texts(), (std::vector<std::string>{"apple", "fig", "pear"}));
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_sort", {a, V("x")});
              }),
              "array_sort :: argument 1 is neither a method or a function");
}

TEST_F(ArrayEdits, Sort_IsStable) {
    // Each tag is the pair's original position. Key 1 holds tags 1 and 3, key 2 holds 0, 2 and 4,
    // so a stable sort yields exactly 1, 3, 0, 2, 4.
    V pairs = V::Array({V::Array({2, 0}), V::Array({1, 1}), V::Array({2, 2}), V::Array({1, 3}), V::Array({2, 4})});
    Call("array_sort", {pairs, Method(ByKey)});
    std::vector<double> tags;
    for (int i = 0; i < Length(pairs); ++i) tags.push_back(At(pairs, i).pRefArray->m_Array[1].val);
    EXPECT_EQ(tags, (Reals_{1, 3, 0, 2, 4}));
}

TEST_F(ArrayEdits, Sort_MixedKindsAndNaN_KeepEveryElement) {
    // NaN and values of mixed kinds have no natural common order, so no particular order is
    // expected. The test asks that no element is lost or doubled and that a second run on equal
    // input gives the same order.
    V mixed = V::Array({3, std::nan(""), "b", 1, V(), "a", 2, std::nan(""), Int32(0)});
    const auto before = SortedTexts(mixed);
    Call("array_sort", {mixed, V::Bool(true)});
    EXPECT_EQ(SortedTexts(mixed), before);
    V again = V::Array({3, std::nan(""), "b", 1, V(), "a", 2, std::nan(""), Int32(0)});
    Call("array_sort", {again, V::Bool(true)});
    for (int i = 0; i < Length(mixed); ++i)
        EXPECT_EQ(VXValueText(At(mixed, i)).c_str(), std::string(VXValueText(At(again, i)).c_str())) << i;
}

TEST_F(ArrayEdits, Sort_InconsistentComparison_StaysInBounds) {
    // The fixed seed makes the comparator give the same answers on each run, so a failure can be
    // repeated.
    InitRandom(7);
    V a = Range(300);
    Call("array_sort", {a, Method(Random)});
    std::vector<double> values = Reals(a);
    std::sort(values.begin(), values.end());
    // The result may be in any order, but once sorted here it must be exactly 1 to 300. A lost,
    // doubled or foreign element would break the match.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(values[size_t(i)], i + 1);
}

TEST_F(ArrayEdits, Sort_ComparisonThatResizesTheArray) {
    V shrink = Range(10);
    // Starting from 10 down to 1 puts the smallest values at the far end, in the part that the
    // shrink cuts off.
    std::reverse(ArrayOf(shrink)->m_Array, ArrayOf(shrink)->m_Array + 10);
    g_sortTarget = ArrayOf(shrink);
    // The values 1 and 2 stood at indexes 9 and 8, which are gone after the first comparison. They
    // can only appear in the result if the sort works on elements it took beforehand and then
    // writes back as many as still fit.
    Call("array_sort", {shrink, Method(ShrinkWhileSorting)});
    EXPECT_EQ(Reals(shrink), (Reals_{1, 2})) << "the sorted order, cut to the new length";
    EXPECT_EQ(ArrayOf(shrink)->m_Array[2].kind, uint32_t(VALUE_UNDEFINED)) << "nothing written past the length";

    V grow = Range(10);
    std::reverse(ArrayOf(grow)->m_Array, ArrayOf(grow)->m_Array + 10);
    g_sortTarget = ArrayOf(grow);
    // The first sort left the counter above zero. Without this reset GrowWhileSorting would never
    // append.
    g_compareCalls = 0;
    Call("array_sort", {grow, Method(GrowWhileSorting)});
    // The 10 sorted elements plus the 100 appended ones. The -1 values stay behind the sorted run
    // although they are smaller, because they joined after the sort had taken its elements.
    ASSERT_EQ(Length(grow), 110);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(At(grow, i).val, i + 1);
    EXPECT_EQ(At(grow, 10).val, -1);
    g_sortTarget = nullptr;
}

TEST_F(ArrayEdits, Sort_FailingComparisonLeavesTheArray) {
    V a = V::Array({3, 1, 2});
    // The error reaches the caller, and the order below is unchanged, so a failed sort writes
    // nothing back.
    EXPECT_EQ(ErrorOf([&] { Call("array_sort", {a, Method(Fails)}); }), "comparison failed");
    EXPECT_EQ(Reals(a), (Reals_{3, 1, 2}));
}

// ---------------------------------------------------------------------------
// Shuffling
// ---------------------------------------------------------------------------

// The expected order: 8 x n transpositions with VXRandom(n) from the seed.
std::vector<double> Shuffled(std::vector<double> values, int seed) {
    // Seeding here moves the shared random state, and the loop then uses it up. Callers must seed
    // again with the same number before they run the built-in.
    InitRandom(seed);
    const int n = int(values.size());
    for (int k = 0; k < 8 * n; ++k) {
        // Each swap takes two draws, even when both give the same index. Four values need 32 swaps
        // and 64 draws, and one draw more or less would shift all the later pairs.
        const int i = VXRandom(n);
        const int j = VXRandom(n);
        std::swap(values[size_t(i)], values[size_t(j)]);
    }
    return values;
}

TEST_F(ArrayEdits, Shuffle_DeterministicUnderASeed) {
    const Reals_ values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Reals_ expected = Shuffled(values, 1234);
    const V source = Range(10);
    InitRandom(1234);
    EXPECT_EQ(Reals(Call("array_shuffle", {source})), expected);
    EXPECT_EQ(Reals(source), values) << "the source is only read";

    V inPlace = Range(10);
    InitRandom(1234);
    Call("array_shuffle_ext", {inPlace});
    EXPECT_EQ(Reals(inPlace), expected);

    // A block in the middle: only it moves.
    V block = Range(10);
    // The draws range over the block's length 4, not the array's 10, so the expected order comes
    // from shuffling the four block values alone.
    const Reals_ middle = Shuffled({3, 4, 5, 6}, 99);
    InitRandom(99);
    Call("array_shuffle_ext", {block, V(2.0), V(4.0)});
    EXPECT_EQ(Reals(block), (Reals_{1, 2, middle[0], middle[1], middle[2], middle[3], 7, 8, 9, 10}));
}

TEST_F(ArrayEdits, Shuffle_Blocks) {
    const V a = V::Array({1, 2, 3});
    // Offset 2 with count -2 selects the elements 3 and 2. Sorting the result removes the random
    // order, so no seed is needed.
    std::vector<double> two = Reals(Call("array_shuffle", {a, V(2.0), V(-2.0)}));
    std::sort(two.begin(), two.end());
    EXPECT_EQ(two, (Reals_{2, 3}));
    EXPECT_EQ(Reals(Call("array_shuffle", {a, V(0.0), V(-1.0)})), (Reals_{1}));
    EXPECT_EQ(Length(Call("array_shuffle", {V::Array({})})), 0);
    // An offset past the end gives undefined and a warning, while an empty source gives an empty
    // array.
    const V outside = Call("array_shuffle", {a, V(5.0)});
    EXPECT_EQ(outside.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(warnings.text.find("array_shuffle :: index is not within the array bounds.\n"), std::string::npos);
}

}  // namespace
