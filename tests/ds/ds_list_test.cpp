// The script list: growth, edits, search, the fault-tolerant sort, the
// collector proxy, and the ds_list built-ins' errors and marks.
#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;

namespace {

// Exercises CDS_List twice over: first by calling its methods on local lists, then through the
// ds_list built-ins, which Call runs by name on lists held in the shared table thelists. Values go
// in through Value wrappers, whose member v is the RValue the list takes by address. The direct
// tests also read m_pElements, m_capacity and m_pProxy, so a change to storage or growth shows up
// here even when the contents stay right. The built-in tests rely on the first list created in a
// test having index 0.
class DsList : public dstest::DsTest {};

// Set at index 5 of an empty list fills slots 0 to 4 with real 0 and makes the size 6. A slot that
// did not exist yet reports real 0 as its previous value, which overwrites the "old" held by the
// out-value.
TEST_F(DsList, Set_GrowsWithRealZeroesAndReportsPrevious) {
    CDS_List l;
    Value x("x"), previous("old");
    EXPECT_TRUE(l.Set(5, &x.v, &previous.v));
    EXPECT_EQ(l.Size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.GetValue(i)->kind, VALUE_REAL);
        EXPECT_EQ(l.GetValue(i)->val, 0.0);
    }
    EXPECT_EQ(previous.Kind(), VALUE_REAL);
    EXPECT_EQ(previous.Real(), 0.0);
    // A refused index returns false and must not grow the list; DS_MAX_ELEMENTS itself is already
    // out of range.
    EXPECT_FALSE(l.Set(-1, &x.v, nullptr));
    EXPECT_FALSE(l.Set(DS_MAX_ELEMENTS, &x.v, nullptr));
    EXPECT_EQ(l.Size(), 6);
}

TEST_F(DsList, InsertDelete_RangesAndTailSlot) {
    CDS_List l;
    Value a(1), b(2), c(3);
    l.Add(&a.v);
    l.Add(&b.v);
    l.Insert(2, &c.v);   // = count: appends
    l.Insert(4, &a.v);   // count + 1: nothing
    l.Insert(-1, &a.v);  // nothing
    // The front insert shifts the rest up by one: 1, 2, 3 becomes 3, 1, 2, 3, which is size 4
    // because the two inserts before it were ignored.
    l.Insert(0, &c.v);
    ASSERT_EQ(l.Size(), 4);
    const double expected[] = {3, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.GetValue(i)->val, expected[i]);

    Value text("gone");
    l.Set(3, &text.v, nullptr);
    // Deleting the last element vacates slot 3, and the delete at 7 is ignored. The vacated slot
    // must not keep "gone", because the later Set at index 3 has to report real 0, as it would for
    // a slot that was never used.
    l.Delete(3);
    l.Delete(7);
    EXPECT_EQ(l.Size(), 3);
    EXPECT_EQ(l.m_pElements[3].kind, VALUE_REAL);  // tail slot cleared to real 0
    Value previous;
    l.Set(3, &a.v, &previous.v);
    EXPECT_EQ(previous.Kind(), VALUE_REAL);
    EXPECT_EQ(previous.Real(), 0.0);
}

// Add grows a full list by 16 or by an eighth of its capacity, whichever is larger, so the
// capacity steps through 16, 32 and on to 128, 144 and then 162.
TEST_F(DsList, Growth_SixteenThenAnEighth) {
    CDS_List l;
    Value v(1);
    l.Add(&v.v);
    EXPECT_EQ(l.m_capacity, 16);
    while (l.Size() < 144) l.Add(&v.v);
    EXPECT_EQ(l.m_capacity, 144);  // 128 / 8 = 16 is below 17: still 16
    l.Add(&v.v);
    EXPECT_EQ(l.m_capacity, 162);  // 144 + 144 / 8

    l.Clear();  // capacity kept, storage zero
    EXPECT_EQ(l.m_capacity, 162);
    EXPECT_EQ(l.Size(), 0);
    EXPECT_EQ(l.m_pElements[100].kind, VALUE_REAL);

    // Set grows once its new count reaches the capacity: to that count + 16.
    CDS_List s;
    // The new count 1 is past the empty list's capacity, so the capacity becomes 1 + 16 = 17,
    // where a first Add gives 16.
    s.Set(0, &v.v, nullptr);
    EXPECT_EQ(s.m_capacity, 17);
    s.Set(15, &v.v, nullptr);  // new count 16: still below 17
    EXPECT_EQ(s.m_capacity, 17);
    s.Set(16, &v.v, nullptr);  // new count 17 reaches it
    EXPECT_EQ(s.m_capacity, 33);
    s.Set(3, &v.v, nullptr);  // inside the list: no growth
    EXPECT_EQ(s.m_capacity, 33);
}

TEST_F(DsList, Find_UsesThePrecision) {
    CDS_List l;
    Value point3(0.3), three(3), text("a");
    l.Add(&text.v);
    l.Add(&point3.v);
    l.Add(&three.v);
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so index 1 can be found only by a comparison
    // with a tolerance.
    Value sum(0.1 + 0.2), textThree("3"), missing(4);
    EXPECT_EQ(l.Find(&sum.v), 1);
    EXPECT_EQ(l.Find(&textThree.v), 2);  // a string that parses compares as its number
    EXPECT_EQ(l.Find(&missing.v), -1);

    Value array;
    array.v.pRefArray = ARRAY_RefAlloc();
    array.v.kind = VALUE_ARRAY;
    Value otherArray;
    otherArray.v.pRefArray = ARRAY_RefAlloc();
    otherArray.v.kind = VALUE_ARRAY;
    // Arrays match by identity: otherArray was allocated in the same way as array and is still not
    // found.
    l.Add(&array.v);
    EXPECT_EQ(l.Find(&array.v), 3);
    EXPECT_EQ(l.Find(&otherArray.v), -1);
    // The list was declared first and so would be destroyed last; clearing it here drops its
    // element while the array's Value still exists.
    l.Clear();
}

TEST_F(DsList, Sort_StringsAndDirection) {
    CDS_List l;
    for (const char* s : {"b", "a", "B", "ab"}) {
        Value v(s);
        l.Add(&v.v);
    }
    l.Sort(true);
    // This is byte order: 'B' is 66 and 'a' is 97, so the capital comes first, and "a" precedes
    // "ab" as its prefix.
    const char* up[] = {"B", "a", "ab", "b"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(RValueText(l.GetValue(i)), up[i]);
    l.Sort(false);
    const char* down[] = {"b", "ab", "a", "B"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(RValueText(l.GetValue(i)), down[i]);
}

// The result is judged by tallies, since an inconsistent comparison defines no order to expect.
// Each of the six cases supplies 50 of the 300 values: NaN and the plain reals make 100 reals,
// "zz" and "7" make 100 strings, and undefined and int64 have 50 each.
TEST_F(DsList, Sort_MixedKindsNeverLeaveTheList) {
    // NaN, undefined and texts that do not parse make the comparison
    // inconsistent; the sort must still only permute the elements.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int round = 0; round < 2; ++round) {
        CDS_List l;
        std::vector<Value> values;
        for (int i = 0; i < 300; ++i) {
            switch (i % 6) {
            case 0:
                values.emplace_back(nan);
                break;
            case 1:
                values.emplace_back("zz");
                break;
            case 2:
                values.emplace_back(double(300 - i));
                break;
            case 3:
                values.emplace_back();
                break;
            case 4:
                values.emplace_back("7");
                break;
            default:
                values.push_back(Value::Int64(i));
                break;
            }
        }
        for (Value& v : values) l.Add(&v.v);
        l.Sort(round == 0);
        ASSERT_EQ(l.Size(), 300);
        std::vector<int> kinds(16, 0);
        // The mask keeps the index below 16, the size of the tally, whatever bits a kind carries.
        for (int i = 0; i < 300; ++i) ++kinds[l.GetValue(i)->kind & 15];
        EXPECT_EQ(kinds[VALUE_REAL], 100);
        EXPECT_EQ(kinds[VALUE_STRING], 100);
        EXPECT_EQ(kinds[VALUE_UNDEFINED], 50);
        EXPECT_EQ(kinds[VALUE_INT64], 50);
    }
}

TEST_F(DsList, Sort_EqualElementsKeepTheirOrder) {
    // Equal within the precision: the merge sort keeps their order both ways.
    const double in[] = {1.0, 1.000000001, 0.5, 1.0000000005};
    for (int direction = 0; direction < 2; ++direction) {
        CDS_List l;
        for (double d : in) {
            Value v(d);
            l.Add(&v.v);
        }
        l.Sort(direction == 0);
        const double up[] = {0.5, 1.0, 1.000000001, 1.0000000005};
        // Descending is not the ascending result reversed: 0.5 moves to the end while the three
        // near-equal values stay in input order. The exact comparison below tells them apart
        // although the sort does not.
        const double down[] = {1.0, 1.000000001, 1.0000000005, 0.5};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(l.GetValue(i)->val, direction == 0 ? up[i] : down[i]);
    }
}

TEST_F(DsList, Shuffle_IsAPermutation) {
    CDS_List l;
    for (int i = 0; i < 50; ++i) {
        Value v(i);
        l.Add(&v.v);
    }
    l.Shuffle();
    std::vector<double> seen;
    for (int i = 0; i < 50; ++i) seen.push_back(l.GetValue(i)->val);
    // Sorting what was read back must give 0 to 49, so a lost or doubled element fails. That the
    // order changed is not checked, as a shuffle may return the same order.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[size_t(i)], i);
    CDS_List empty;
    empty.Shuffle();
    EXPECT_EQ(empty.Size(), 0);
}

TEST_F(DsList, Proxy_OnlyForCollectableValues) {
    CDS_List l;
    Value n(1), s("text");
    l.Add(&n.v);
    l.Add(&s.v);
    EXPECT_EQ(l.m_pProxy, nullptr);

    Value object;
    VXSetInstance(&object.v);
    object.v.flags = 0;
    l.Add(&object.v);
    ASSERT_NE(l.m_pProxy, nullptr);
    EXPECT_EQ(l.m_pProxy->m_kind, OBJECT_KIND_GCPROXY);
    EXPECT_EQ(l.m_pProxy->m_type, DS_TYPE_LIST);
    EXPECT_EQ(GCGetHookStats().lastContainer, static_cast<VXObjectBase*>(l.m_pProxy));
    // Clear runs before the object is freed, so the list does not hold a freed object. The Value
    // is then set to undefined because it still carries the same pointer.
    l.Clear();
    EXPECT_EQ(l.m_pProxy, nullptr);
    VXObjectBase::Free(object.v.pObj, false);
    SetUndefined(&object.v);
}

TEST_F(DsList, Assign_CopiesMarksAndReleasesOld) {
    CDS_List a, b;
    Value v(4), old("old");
    a.Add(&v.v);
    // The mark is an extra bit in the element's kind, so it has to survive Assign along with the
    // value.
    a.GetValue(0)->kind |= DS_MARK_MAP;
    b.Add(&old.v);
    b.Assign(&a);
    ASSERT_EQ(b.Size(), 1);
    EXPECT_EQ(b.GetValue(0)->kind, VALUE_REAL | DS_MARK_MAP);
    a.GetValue(0)->kind = VALUE_REAL;  // no map 4 exists anyway
    b.GetValue(0)->kind = VALUE_REAL;
    // A count of 1 means that the string is held by the local Value alone, so Assign released the
    // reference b had.
    EXPECT_EQ(old.v.pRefString->refCount(), 1);
}

// ---- built-ins ----------------------------------------------------------------

TEST_F(DsList, Builtins_ReplaceAndSetErrors) {
    Value l = Call("ds_list_create");
    Call("ds_list_add", {l, 1, 2, 3});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 3);
    // Replace needs an existing element, so index 3 of a three-element list is an error, whereas
    // the set forms below can grow the list.
    EXPECT_EQ(ErrorOf([&] {
                  Call("ds_list_replace", {l, 3, 9});
              }),
              "ds_list_replace :: Trying to access an out-of-bounds index [| 3]");
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_set_post", {l, -2, 9}); }), "DS_LIST index is negative (-2)\n");
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_set", {l, 1e9, 9}); }), "ds_list_set :: index 1000000000 is too large");
    Call("ds_list_set", {l, -1, 9});  // only a warning
    EXPECT_NE(console.find("LIST 0 index is negative (-1)"), std::string::npos);
    // The post form returns the value before the write, here 2, and the pre form returns the value
    // written. Writing index 5 makes the size 6, with real 0 at indices 3 and 4.
    EXPECT_EQ(Call("ds_list_set_post", {l, 1, "b"}).Real(), 2);
    EXPECT_EQ(Call("ds_list_set_pre", {l, 5, "n"}).Text(), "n");
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 6);
    EXPECT_EQ(Call("ds_list_find_value", {l, 4}).Real(), 0);
    EXPECT_EQ(Call("ds_list_find_value", {l, 6}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_index", {l, "b"}).Real(), 1);
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_add"); }),
              "ds_list_add argument 1 incorrect type (undefined) expecting a ds_list");
}

TEST_F(DsList, Builtins_MarksAreClearedOnValuesHandedOut) {
    Value l = Call("ds_list_create");
    Value inner = Call("ds_list_create");
    Call("ds_list_add", {l, inner, 7});
    Value marked = Call("ds_list_mark_as_list", {l, 0});
    EXPECT_EQ(marked.v.kind, VALUE_REF);  // a copy without the mark
    EXPECT_EQ(marked.Index(), 1);
    // The list has two elements, so marking index 5 returns -1, while asking about index 9 further
    // down gives undefined.
    EXPECT_EQ(Call("ds_list_mark_as_map", {l, 5}).Real(), -1);
    EXPECT_EQ(Call("ds_list_is_list", {l, 0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("ds_list_is_list", {l, 0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_is_map", {l, 0}).Real(), 0);
    EXPECT_EQ(Call("ds_list_is_map", {l, 9}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).v.kind, VALUE_REF);
    // Reading the stored element directly shows that the mark is still in the list; it was removed
    // just from the copies handed to the script.
    EXPECT_EQ(thelists.Get(0)->GetValue(0)->kind, VALUE_REF | DS_MARK_LIST);

    // The copy keeps the mark; clearing the copy destroys the inner list.
    Value copy = Call("ds_list_create");
    Call("ds_list_copy", {copy, l});
    EXPECT_EQ(Call("ds_list_is_list", {copy, 0}).Real(), 1);
    Call("ds_list_clear", {copy});
    EXPECT_FALSE(thelists.Live(1));
}

TEST_F(DsList, Builtins_SortArgumentAndShuffle) {
    Value l = Call("ds_list_create");
    Call("ds_list_add", {l, 2, 3, 1});
    // False sorts descending and puts 3 first; a nonzero number sorts ascending and puts 1 first.
    Call("ds_list_sort", {l, Value::Bool(false)});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Real(), 3);
    Call("ds_list_sort", {l, 1});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Real(), 1);
    Call("ds_list_shuffle", {l});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 3);
    Call("ds_list_insert", {l, 0, "first"});
    // An insert or delete at index 9 is ignored without an error, so three elements plus "first"
    // make the size 4.
    Call("ds_list_insert", {l, 9, "never"});
    Call("ds_list_delete", {l, 9});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Text(), "first");
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 4);
    Call("ds_list_delete", {l, 0});
    EXPECT_EQ(Call("ds_list_empty", {l}).Real(), 0);
}

}  // namespace
