// Array element access, lengths, the run rule and in-place writes through
// the built-ins.
#include "runtime/stdlib/array_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "array_test_support.h"
#include "runtime/buffer/buffer.h"
#include "tests/support/loaded_game.h"

using namespace arraytest;

namespace {

using ArrayAccess = ArrayBuiltins;

// A pointer value to a cell, stamped as the element reader stamps them.
V PointerTo(V& cell) {
    // The result borrows the cell, so the cell must outlive it. The stamp is the token's value at
    // this moment with the owned bit cleared, and it goes stale as soon as the token changes.
    V p;
    p.v.ptr = &cell.v;
    p.v.flags = g_flagBitPattern & ~RVALUE_FLAG_OWNED;
    p.v.kind = VALUE_PTR;
    return p;
}

TEST(ArrayRun, RangeRule) {
    struct Row {
        int length;
        // Offset and count are doubles because scripts pass reals, so fractions and NaN have to be
        // handled as well.
        double offset, count;
        int start, n, step;
    };
    const double nan = std::nan("");
    // In length 5, offset -2 becomes start 3 and count 10 is cut to 2. Offset 7 is held at the
    // last index 4, and 2.9 truncates to 2. A NaN offset acts as 0, while a NaN count walks
    // backwards as far as it can: from 3, four elements.
    const Row rows[] = {
        {5, -2, 10, 3, 2, 1}, {5, 7, 5, 4, 1, 1},    {5, 1, -5, 1, 2, -1}, {5, 2.9, 5, 2, 3, 1}, {5, -9, 2, 0, 2, 1},
        {5, nan, 3, 0, 3, 1}, {5, 3, nan, 3, 4, -1}, {0, 2, 3, 0, 0, 1},   {5, 0, 0, 0, 0, 1},   {5, 4, -1, 4, 1, -1},
    };
    for (const Row& r : rows) {
        // No row expects these starting values, so an output that the function failed to write
        // would be noticed.
        int start = -1, n = -1, step = 0;
        computeIterationValues(r.length, r.offset, r.count, start, n, step);
        EXPECT_EQ(start, r.start) << r.length << " " << r.offset << " " << r.count;
        EXPECT_EQ(n, r.n) << r.length << " " << r.offset << " " << r.count;
        EXPECT_EQ(step, r.step) << r.length << " " << r.offset << " " << r.count;
    }
}

TEST_F(ArrayAccess, SetAppendsAtLengthWhileSetPostRefuses) {
    V a = V::Array({1, 2});
    // Index 2 equals the length. array_set_post returns the old value and there is none here, so
    // it refuses and the array stays as it was, while array_set appends at the same index.
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_set_post", {a, V(2.0), V(9.0)});
              }),
              "array_set_post :: variable Index [2] out of range [2]");
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2}));
    Call("array_set", {a, V(2.0), V(9.0)});
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 9}));
    EXPECT_EQ(Call("array_set_post", {a, V(0.0), V(5.0)}).Num(), 1.0) << "old value";
    EXPECT_EQ(Call("array_set_pre", {a, V(1.0), V(6.0)}).Num(), 6.0) << "value written";
    EXPECT_EQ(Reals(a), (std::vector<double>{5, 6, 9}));
}

TEST_F(ArrayAccess, ErrorTexts) {
    V a = V::Array({1, 2, 3});
    struct Row {
        const char* name;
        std::vector<V> args;
        const char* message;
    };
    // The texts are compared exactly, including uneven spellings such as array_get_2D and
    // array_get_2d. Index -1 is reported as 2147483647 when reading but as -1 when writing. In the
    // last row the range [0] is the length of the empty array that has just replaced the number in
    // element 1.
    const Row rows[] = {
        {"@@array_get@@", {a, V(-1.0)}, "array_get :: Index [2147483647] out of range [3]"},
        {"array_get", {a, V(3.0)}, "array_get :: Index [3] out of range [3]"},
        {"array_get", {V(0.0), V(0.0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_set", {a, V(-1.0), V(0.0)}, "array_set :: variable Index [-1] out of range [3]"},
        {"array_set", {V(1.0), V(0.0), V(0.0)}, "array_set :: argument 0 is not an array"},
        {"array_set", {a, V(0.0)}, "array_set :: takes 3 arguments"},
        {"array_set_pre", {V(1.0), V(0.0), V(0.0)}, "array_set_pre :: argument 0 is not an array"},
        {"array_set_post", {V(1.0), V(0.0), V(0.0)}, "trying to index a variable which is not an array"},
        {"@@array_get_2D@@", {a, V(0.0)}, "array_get_2D :: takes 3 arguments"},
        {"@@array_get_2D@@", {a, V(0.0), V(0.0)}, "array_get_2D :: first referenced entry is not an array"},
        {"@@array_get_2D@@", {a, V(5.0), V(0.0)}, "array_get_2d :: variable Index [5] out of range [3]"},
        {"array_set_2D", {a, V(0.0), V(0.0)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D", {V(2.0), V(0.0), V(0.0), V(0.0)}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", {a, V(-2.0), V(0.0), V(0.0)}, "array_set_2d_pre :: variable Index [-2] out of range [3]"},
        {"array_set_2D_post", {V(2.0), V(0.0), V(0.0), V(0.0)}, "array_set_2d_post :: argument 0 is not an array"},
        // A script asking for an index no memory can hold gets an error, not
        // an ended process.
        {"array_set", {a, V(2e9), V(0.0)}, "array_set :: variable Index [2000000000] out of range [3]"},
        {"array_set_2D", {a, V(1.0), V(2e9), V(0.0)}, "array_set_2d :: variable Index [2000000000] out of range [0]"},
    };
    // The rows share one array, so their order matters: the messages that report range [3] rely on
    // the calls before them leaving its length alone.
    for (const Row& r : rows) {
        std::vector<V> args = r.args;
        EXPECT_EQ(ErrorOf([&] { Call(r.name, args); }), r.message) << r.name;
    }
}

TEST_F(ArrayAccess, Set2D_ReplacesANumberWithANewArray) {
    V a = V::Array({1, 2, 3});
    // Element 1 held the number 2, which is dropped for a new array. Writing its index 2 pads 0
    // and 1, giving {0, 0, 7}.
    Call("array_set_2D", {a, V(1.0), V(2.0), V(7.0)});
    // An assertion that ends the test, because the lines below treat this element as an array.
    ASSERT_EQ(KindOf(&At(a, 1)), uint32_t(VALUE_ARRAY));
    V inner;
    COPY_RValue(&inner.v, &At(a, 1));
    EXPECT_EQ(Reals(inner), (std::vector<double>{0, 0, 7}));
    EXPECT_EQ(Call("@@array_get_2D@@", {a, V(1.0), V(2.0)}).Num(), 7.0);
    // Growing the outer array: element 4 becomes an array, 3 is the real 0.
    Call("array_set_2D", {a, V(4.0), V(0.0), V(8.0)});
    EXPECT_EQ(Length(a), 5);
    EXPECT_EQ(Call("array_length_2d", {a, V(4.0)}).Num(), 1.0);
}

TEST_F(ArrayAccess, Set2DPost_ThroughPointerReadsThenWrites) {
    V cell = V::Array({V::Array({1, 2})});
    // Returns the old 2 and writes 9 through the pointer. The next call, made with the array
    // itself, returns that 9, which shows that both forms reach the same cell.
    EXPECT_EQ(Call("array_set_2D_post", {PointerTo(cell), V(0.0), V(1.0), V(9.0)}).Num(), 2.0);
    EXPECT_EQ(Call("array_set_2D_post", {cell, V(0.0), V(1.0), V(4.0)}).Num(), 9.0);
    // Past the end: the write happens, then the range error.
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_set_2D_post", {cell, V(0.0), V(3.0), V(5.0)});
              }),
              "array_set_2d_post :: variable Index [3] out of range [2]");
    V inner;
    COPY_RValue(&inner.v, &At(cell, 0));
    // The 5 was stored at index 3 and the gap at 2 filled with 0, although the call raised an
    // error. The range [2] in its message is the length before the write.
    EXPECT_EQ(Reals(inner), (std::vector<double>{1, 4, 0, 5}));
}

TEST_F(ArrayAccess, GetByReference_GivesAPointerToTheCell) {
    V a = V::Array({1, 2});
    // The third argument asks for the cell itself and not its value.
    const V p = Call("@@array_get@@", {a, V(1.0), V::Bool(true)});
    ASSERT_EQ(p.Kind(), uint32_t(VALUE_PTR));
    auto* cell = static_cast<RValue*>(p.v.ptr);
    // The address must be the slot inside the array. A pointer to a copy would lose later writes.
    EXPECT_EQ(cell, &ArrayOf(a)->m_Array[1]);
    // Asking for a reference changes the array: the number 2 in this slot is replaced.
    EXPECT_EQ(KindOf(cell), uint32_t(VALUE_ARRAY)) << "a non-array element becomes an empty array";
}

TEST_F(ArrayAccess, WallpaperMode_RefusesUnstampedPointers) {
    g_fDoWallpaper = true;
    V a = V::Array({1});
    V good = PointerTo(a);
    V bad = PointerTo(a);
    // Flipping one bit is enough to make the stamp differ from the current token.
    bad.v.flags ^= 0x10;
    const uint32_t before = g_flagBitPattern;
    EXPECT_EQ(ErrorOf([&] { Call("array_set", {bad, V(0.0), V(3.0)}); }), "array_set :: argument 0 is not an array");
    EXPECT_NE(g_flagBitPattern, before) << "every check changes the token";
    // The refused call has already changed the token, so the stamp given to this pointer at the
    // start no longer matches and has to be renewed just before use.
    good.v.flags = g_flagBitPattern & ~RVALUE_FLAG_OWNED;
    Call("array_set", {good, V(0.0), V(3.0)});
    // The switch is global and would make later tests check their pointers too.
    g_fDoWallpaper = false;
    EXPECT_EQ(Reals(a), (std::vector<double>{3}));
}

TEST_F(ArrayAccess, Lengths) {
    V a = V::Array({1, V::Array({1, 2}), 3});
    EXPECT_EQ(Call("array_length", {a}).Num(), 3.0);
    // Asking for the length of a value that is not an array gives 0, with no error.
    EXPECT_EQ(Call("array_length_1d", {V(4.0)}).Num(), 0.0);
    EXPECT_EQ(Call("array_height_2d", {a}).Num(), 3.0);
    // A second argument turns the answer into 0, even though element 1 does hold an array.
    EXPECT_EQ(Call("array_height_2d", {a, V(1.0)}).Num(), 0.0);
    EXPECT_EQ(Call("array_length_2d", {a, V(1.0)}).Num(), 2.0);
    // An element that is not an array, an index past the end and a negative index all give 0
    // without an error.
    EXPECT_EQ(Call("array_length_2d", {a, V(0.0)}).Num(), 0.0);
    EXPECT_EQ(Call("array_length_2d", {a, V(5.0)}).Num(), 0.0);
    EXPECT_EQ(Call("array_length_2d", {a, V(-1.0)}).Num(), 0.0);
}

TEST_F(ArrayAccess, ElementWritePastTheEnd_ExposesVacatedSlots) {
    V exact = V::Array({1, 2});
    ResizeArray(ArrayOf(exact), 2);
    // Slots 2 to 4 have not been vacated by an edit, so the gap before the new element reads as
    // the real 0.
    Call("array_set", {exact, V(5.0), V(9.0)});
    EXPECT_EQ(Reals(exact), (std::vector<double>{1, 2, 0, 0, 0, 9}));

    V popped = V::Array({1, 2, 3});
    // The two pops vacate slots 2 and 1 and leave undefined in both. Writing index 2 overwrites
    // one of them and brings slot 1 back inside the length, still undefined and not 0.
    Call("array_pop", {popped});
    Call("array_pop", {popped});
    Call("array_set", {popped, V(2.0), V(9.0)});  // within the capacity
    EXPECT_EQ(KindOf(&At(popped, 1)), uint32_t(VALUE_UNDEFINED));
}

TEST_F(ArrayAccess, BuiltinsChangeTheSharedArrayInPlace) {
    // Arrays created from now on carry this owner token, as the check on m_Owner shows.
    Call("@@array_set_owner@@", {V(77.0)});
    V a = Call("array_create", {V(2.0)});
    EXPECT_EQ(ArrayOf(a)->m_Owner, 77);
    V b = a;  // a second holder: copy-on-write would copy on a plain write
    // The current owner now differs from the array's 77. Together with the second holder this is
    // the case where a plain write would make a copy.
    g_CurrentArrayOwner = 78;
    Call("array_set", {b, V(0.0), V(5.0)});
    Call("array_push", {b, V(6.0)});
    Call("array_set_2D", {b, V(1.0), V(0.0), V(4.0)});
    // Both holders must still point to one array after three kinds of write. A copy would leave a
    // with its old contents and length 2.
    EXPECT_EQ(ArrayOf(a), ArrayOf(b));
    EXPECT_EQ(Length(a), 3);
    EXPECT_EQ(At(a, 0).val, 5.0);
    EXPECT_EQ(g_CurrentArrayOwner, 78) << "the owner token is restored";
}

TEST_F(ArrayAccess, ImmutableArraysAreRefused) {
    V a = V::Array({1});
    // The flag sits on the array, so it applies through whichever value reaches it. The two
    // writers below refuse it with different messages.
    ArrayOf(a)->m_flags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(ErrorOf([&] { Call("array_set", {a, V(0.0), V(2.0)}); }), "Unable to write to immutable array");
    EXPECT_EQ(ErrorOf([&] {
                  Call("array_push", {a, V(2.0)});
              }),
              "array_push :: argument 0 cannot be an immutable array");
    EXPECT_EQ(Call("array_first", {a}).Num(), 1.0) << "reading is allowed";
}

TEST_F(ArrayAccess, DirectCallForms) {
    V a = V::Array({1, 2});
    V result;
    VXKVL_array_get(result.v, &a.v, 1, false);
    EXPECT_EQ(result.Num(), 2.0);
    V notArray(3.0);
    // Read this way, a value that is not an array gives undefined, whereas the array_get built-in
    // raises an error. The write form at the end of this test does raise one.
    VXKVL_array_get(result.v, &notArray.v, 0, false);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
    V value(8.0);
    // Index 2 equals the length, so the value is appended.
    VXKVL_array_set(&a.v, 2, &value.v);
    // Element 0 is the number 1. It is replaced by a new array {0, 8}, and the outer length stays
    // 3.
    VXKVL_array_set_2D(&a.v, 0, 1, &value.v);
    EXPECT_EQ(Length(a), 3);
    EXPECT_EQ(Call("@@array_get_2D@@", {a, V(0.0), V(1.0)}).Num(), 8.0);
    EXPECT_EQ(ErrorOf([&] { VXKVL_array_set(&notArray.v, 0, &value.v); }), "array_set :: argument 0 is not an array");
}

}  // namespace
