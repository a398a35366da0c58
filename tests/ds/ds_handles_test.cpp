// Handle tables and checks, slot reuse, ds_exists, the nested-destroy
// cascade (cycles, shared marks, deep chains), cell arithmetic and the
// registration order of the ds_* built-ins.
#include <cstring>

#include "runtime/async/async_request.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;

namespace {

// Each kind of structure has its own table, so the first list and the first map of a test both get
// index 0. The tests rely on the tables being empty when they start, since they compare indexes
// and slot counts directly.
class DsHandles : public dstest::DsTest {
protected:
    // Stores the index of a structure into a list or map value with a mark.
    static void MarkListElement(int list, int element, uint32_t mark) {
        thelists.Get(list)->GetValue(element)->kind |= mark;
    }
    static Value NewList() { return Call("ds_list_create"); }
    static Value NewMap() { return Call("ds_map_create"); }
};

TEST_F(DsHandles, Registration_OrderAndCounts) {
    // The order matters as well as the set of names: entry i must sit exactly i places after
    // ds_set_precision in the function table.
    const char* names[] = {"ds_set_precision",
                           "ds_exists",
                           "ds_stack_create",
                           "ds_stack_destroy",
                           "ds_stack_clear",
                           "ds_stack_copy",
                           "ds_stack_size",
                           "ds_stack_empty",
                           "ds_stack_push",
                           "ds_stack_pop",
                           "ds_stack_top",
                           "ds_stack_write",
                           "ds_stack_read",
                           "ds_queue_create",
                           "ds_queue_destroy",
                           "ds_queue_clear",
                           "ds_queue_copy",
                           "ds_queue_size",
                           "ds_queue_empty",
                           "ds_queue_enqueue",
                           "ds_queue_dequeue",
                           "ds_queue_head",
                           "ds_queue_tail",
                           "ds_queue_write",
                           "ds_queue_read",
                           "ds_list_create",
                           "ds_list_destroy",
                           "ds_list_clear",
                           "ds_list_copy",
                           "ds_list_size",
                           "ds_list_empty",
                           "ds_list_add",
                           "ds_list_insert",
                           "ds_list_replace",
                           "ds_list_delete",
                           "ds_list_find_index",
                           "ds_list_find_value",
                           "ds_list_is_map",
                           "ds_list_is_list",
                           "ds_list_mark_as_list",
                           "ds_list_mark_as_map",
                           "ds_list_sort",
                           "ds_list_shuffle",
                           "ds_list_write",
                           "ds_list_read",
                           "ds_list_set",
                           "ds_list_set_post",
                           "ds_list_set_pre",
                           "ds_map_create",
                           "ds_map_destroy",
                           "ds_map_clear",
                           "ds_map_copy",
                           "ds_map_size",
                           "ds_map_empty",
                           "ds_map_add",
                           "ds_map_set",
                           "ds_map_set_pre",
                           "ds_map_set_post",
                           "ds_map_add_list",
                           "ds_map_add_map",
                           "ds_map_replace",
                           "ds_map_replace_list",
                           "ds_map_replace_map",
                           "ds_map_delete",
                           "ds_map_exists",
                           "ds_map_keys_to_array",
                           "ds_map_values_to_array",
                           "ds_map_find_value",
                           "ds_map_is_map",
                           "ds_map_is_list",
                           "ds_map_find_previous",
                           "ds_map_find_next",
                           "ds_map_find_first",
                           "ds_map_find_last",
                           "ds_map_write",
                           "ds_map_read",
                           "ds_map_secure_save",
                           "ds_map_secure_load",
                           "ds_map_secure_load_buffer",
                           "ds_map_secure_save_buffer",
                           "ds_priority_create",
                           "ds_priority_destroy",
                           "ds_priority_clear",
                           "ds_priority_copy",
                           "ds_priority_size",
                           "ds_priority_empty",
                           "ds_priority_add",
                           "ds_priority_change_priority",
                           "ds_priority_find_priority",
                           "ds_priority_delete_value",
                           "ds_priority_delete_min",
                           "ds_priority_find_min",
                           "ds_priority_delete_max",
                           "ds_priority_find_max",
                           "ds_priority_write",
                           "ds_priority_read"};
    // Entry i belongs to names[i]. -1 marks a function without a fixed argument count, such as
    // ds_list_add, which is called in this file with two, three and six arguments.
    const int counts[] = {1, 2, 0, 1, 1, 2, 1, 1,  -1, 1, 1, 1, 2, 0, 1, 1, 2, 1,  1,  -1, 1, 1, 1, 1,
                          2, 0, 1, 1, 2, 1, 1, -1, 3,  3, 2, 2, 2, 2, 2, 2, 2, 2,  1,  1,  2, 3, 3, 3,
                          0, 1, 1, 2, 1, 1, 3, 3,  3,  3, 3, 3, 3, 3, 3, 2, 2, -1, -1, 2,  2, 2, 2, 2,
                          1, 1, 1, 2, 2, 1, 1, 2,  0,  1, 1, 2, 1, 1, 3, 3, 2, 2,  1,  1,  1, 1, 1, 2};
    constexpr int kCount = sizeof(names) / sizeof(names[0]);
    // A name added without its count, or the reverse, stops the build here instead of shifting the
    // pairs. The 96 has to change along with both arrays.
    static_assert(kCount == 96 && sizeof(counts) / sizeof(counts[0]) == kCount);
    int first = -1;
    // Only the first name is looked up. Without the ASSERT a failed lookup would leave first at -1
    // and the loop would index before the table.
    ASSERT_TRUE(Code_Function_Find(names[0], &first));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_STREQ(the_functions[first + i].f_name, names[i]);
        EXPECT_EQ(the_functions[first + i].f_argnumb, counts[i]) << names[i];
    }
}

TEST_F(DsHandles, Slots_LowestFreeIsReused) {
    Value a = NewList(), b = NewList(), c = NewList();
    EXPECT_EQ(c.Index(), 2);
    // The slots are freed in the order 1, 0. Handing out the longest free slot would give 1 next,
    // so the 0 below shows that the lowest one is taken.
    Call("ds_list_destroy", {b});
    Call("ds_list_destroy", {a});
    Value d = NewList();
    EXPECT_EQ(d.Index(), 0);  // the lowest free slot
    Call("ds_list_add", {d, "new"});
    EXPECT_EQ(Call("ds_list_find_value", {a, 0}).Text(), "new");  // the old handle names it
    // Slot 1 is still free and is filled before the table grows to index 3.
    EXPECT_EQ(NewList().Index(), 1);
    EXPECT_EQ(NewList().Index(), 3);
    int highest = 0, used = 0;
    // The return value counts the live lists. The two output arguments give the highest index in
    // use and the number of slots taken.
    EXPECT_EQ(CountDsListEntries(highest, used), 4);
    EXPECT_EQ(highest, 3);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(listnumb, 4);  // the list table's used count

    for (int i = 0; i < 20; ++i) Call("ds_stack_create");
    // Twenty stacks need a second block of 16.
    EXPECT_EQ(thestacks.capacity, 32);  // grown 16 at a time
    int count = 0;
    // The call hands out the table's own array, not a copy, along with the count.
    EXPECT_EQ(GetTheStacks(count), thestacks.entries);
    EXPECT_EQ(count, 20);
    for (int i = 20; i < 100; ++i) Call("ds_stack_create");
    // 100 stacks need seven blocks of 16, which is 112. Doubling from 32 would have given 128.
    EXPECT_EQ(thestacks.capacity, 112) << "16 at a time also past 64";
    EXPECT_EQ(stacknumb, 100);
}

TEST_F(DsHandles, Check_TypeAndRangeMessages) {
    Value m = NewMap();
    Value l = NewList();
    // The map has index 0, and list 0 exists too. Only the type carried by the handle tells them
    // apart, so it must be checked and not just the number.
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_size", {m}); }),
              "ds_list_size argument 1 incorrect type (ds_map) expecting a ds_list");
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_size", {Value()}); }),
              "ds_list_size argument 1 incorrect type (undefined) expecting a ds_list");
    // The maximum in the message is the number of slots. With one list the only valid index is 0.
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_size", {5}); }),
              "ds_list_size argument 1 invalid reference to (ds_list) - requested 5 max is 1");
    EXPECT_EQ(Call("ds_list_size", {0}).Real(), 0);  // a plain number is an index
    EXPECT_EQ(ErrorOf([&] {
                  // The message names the argument at fault, here the second one, after the first
                  // has passed the check.
                  Call("ds_list_copy", {l, 3});
              }),
              "ds_list_copy argument 2 invalid reference to (ds_list) - requested 3 max is 1");
    Call("ds_list_destroy", {l});
    Call("ds_list_destroy", {l});  // an empty slot is ignored
    // Slot 0 is empty by now but still counts towards the maximum. An empty slot within the range
    // is ignored, while an index beyond the range is an error.
    EXPECT_EQ(ErrorOf([&] { Call("ds_list_destroy", {4}); }),
              "ds_list_destroy argument 1 invalid reference to (ds_list) - requested 4 max is 1");
}

TEST_F(DsHandles, Exists_ByKindCodeWithoutErrors) {
    Value m = NewMap();
    Value l = NewList();
    EXPECT_EQ(Call("ds_exists", {m, 1}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("ds_exists", {m, 1}).Real(), 1);
    // Both handles have index 0 and map 0 is live, so it is the handle's type that makes this
    // false.
    EXPECT_EQ(Call("ds_exists", {l, 1}).Real(), 0);  // a list handle is no map
    EXPECT_EQ(Call("ds_exists", {0, 1}).Real(), 1);  // plain index
    // A text that is no number and an undefined value both answer false, where ds_list_size raises
    // an error for undefined.
    EXPECT_EQ(Call("ds_exists", {"zz", 2}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {Value(), 2}).Real(), 0);
    // An unknown kind code is answered with false as well.
    EXPECT_EQ(Call("ds_exists", {l, 7}).Real(), 0);
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Call("ds_exists", {m, 1}).Real(), 0);
    Value q = Call("ds_queue_create");
    Value p = Call("ds_priority_create");
    Value s = Call("ds_stack_create");
    // Each of these is the first of its kind with index 0. The codes used here are 4 for queues, 6
    // for priority queues and 3 for stacks.
    EXPECT_EQ(Call("ds_exists", {q, 4}).Real(), 1);
    EXPECT_EQ(Call("ds_exists", {p, 6}).Real(), 1);
    EXPECT_EQ(Call("ds_exists", {s, 3}).Real(), 1);
    // A stack handle asked for with another kind's code does not exist.
    EXPECT_EQ(Call("ds_exists", {s, 5}).Real(), 0);
}

TEST_F(DsHandles, Exists_OtherValuesReadAsInt32) {
    NewList();
    NewList();  // lists 0 and 1
    Value int64Of1;
    // The full value is 4294967297, far beyond the table, so reading all 64 bits would find no
    // list.
    int64Of1.v.v64 = (int64_t(1) << 32) | 1;  // low 32 bits name list 1
    int64Of1.v.flags = 0;
    int64Of1.v.kind = VALUE_INT64;
    Value int64Of2 = int64Of1;
    // Here the low 32 bits are 2, one past the last list, so the answer must be false.
    int64Of2.v.v64 = (int64_t(7) << 32) | 2;
    // Texts and reals lose their fraction before the lookup: 1.5 names list 1. Index 2 is past the
    // end and -1 lies before the start.
    const struct {
        const char* what;
        Value value;
        double exists;
    } cases[] = {
        {"text 1.5", "1.5", 1},   {"text 2", "2", 0},   {"real 1.5", 1.5, 1},
        {"int64 high bits", int64Of1, 1}, {"int64 of 2", int64Of2, 0}, {"text -1", "-1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("ds_exists", {c.value, DS_TYPE_LIST}).Real(), c.exists) << c.what;
    }
    EXPECT_EQ(Call("ds_list_size", {"1.5"}).Real(), 0);  // the same reading names list 1
}

// ---- nested destroy ---------------------------------------------------------

TEST_F(DsHandles, Nested_MarkedMapGoesWithItsList) {
    Value outer = NewList();
    Value marked = NewMap();
    Value unmarked = NewMap();
    Call("ds_list_add", {outer, marked, unmarked});
    // Only element 0 gets the mark. Element 1 stays a plain value that happens to name a map, so
    // its map outlives the list.
    Call("ds_list_mark_as_map", {outer, 0});
    Call("ds_list_destroy", {outer});
    EXPECT_FALSE(themaps.Live(marked.Index()));
    EXPECT_TRUE(themaps.Live(unmarked.Index()));
    // Any error will do here; the text is not part of this test.
    EXPECT_NE(ErrorOf([&] { Call("ds_map_size", {marked}); }), "");
}

TEST_F(DsHandles, Nested_CyclesDestroyEachOnce) {
    // X holds A (map mark), A holds L (list mark), L holds A (map mark).
    Value x = NewList(), a = NewMap(), l = NewList();
    Call("ds_list_add", {x, a});
    Call("ds_list_mark_as_map", {x, 0});
    Call("ds_map_add_list", {a, "l", l});
    Call("ds_list_add", {l, a});
    Call("ds_list_mark_as_map", {l, 0});
    // Clearing X destroys A, which destroys L, whose mark leads back to A. The walk must notice
    // that A is already being destroyed, or it would run in circles or free A twice.
    Call("ds_list_clear", {x});
    EXPECT_FALSE(themaps.Live(a.Index()));
    EXPECT_FALSE(thelists.Live(l.Index()));
    EXPECT_TRUE(thelists.Live(x.Index()));  // cleared, not destroyed

    // Two maps marking each other (a way back through the same kind), and a
    // map marking itself.
    Value m1 = NewMap(), m2 = NewMap(), self = NewMap();
    Call("ds_map_add_map", {m1, "other", m2});
    Call("ds_map_add_map", {m2, "other", m1});
    Call("ds_map_add_map", {m2, "self", self});
    Call("ds_map_add_map", {self, "me", self});
    // From m1 the marks lead to m2, and from there back to m1 and on to self, which names itself.
    // All three must go, each of them once.
    Call("ds_map_destroy", {m1});
    EXPECT_FALSE(themaps.Live(m1.Index()));
    EXPECT_FALSE(themaps.Live(m2.Index()));
    EXPECT_FALSE(themaps.Live(self.Index()));
    // No message about a slot that is already empty may appear, as it would point to a second
    // visit.
    EXPECT_EQ(console.find("already null"), std::string::npos);
}

TEST_F(DsHandles, Nested_ClearingAListThatIsMarkedBackKeepsIt) {
    Value x = NewList(), a = NewList();
    Call("ds_list_add", {x, a});
    Call("ds_list_mark_as_list", {x, 0});
    Call("ds_list_add", {a, x});
    Call("ds_list_mark_as_list", {a, 0});
    // x is only being cleared. The walk destroys a, finds the mark on x inside it and must leave x
    // alive, or the caller would be left with a dead list.
    Call("ds_list_clear", {x});
    EXPECT_TRUE(thelists.Live(x.Index()));
    EXPECT_FALSE(thelists.Live(a.Index()));
    // The surviving list is empty and can still be used through its handle.
    EXPECT_EQ(Call("ds_list_size", {x}).Real(), 0);
}

TEST_F(DsHandles, Nested_SharedAndDanglingMarksAreSkipped) {
    Value outer = NewList(), shared = NewMap();
    // The map is named twice, so the second mark finds it already gone. The other three name no
    // live map: -1 is below the range, and 99 and 1 lie beyond the single map.
    Call("ds_list_add", {outer, shared, shared, -1, 99, 1.0});
    for (int i = 0; i < 5; ++i) Call("ds_list_mark_as_map", {outer, i});
    Call("ds_list_destroy", {outer});
    EXPECT_FALSE(themaps.Live(shared.Index()));
    // used counts slots taken and not live lists, so it stays 1 after the destroy.
    EXPECT_EQ(thelists.used, 1);
}

TEST_F(DsHandles, Nested_DeepChainNeedsNoDeepStack) {
    // List i holds the index of list i + 1 with the list mark.
    constexpr int kDepth = 200000;
    // The lists go straight into the table, and the returned index must equal i because the links
    // below are built from it.
    for (int i = 0; i < kDepth; ++i) ASSERT_EQ(thelists.Add(new CDS_List()), i);
    // The last list is left empty and ends the chain.
    for (int i = 0; i + 1 < kDepth; ++i) {
        Value next(i + 1);
        // The mark is set on the temporary before Add, so the stored cell carries it. Afterwards
        // the temporary is put back to a plain real before it goes out of scope.
        next.v.kind |= DS_MARK_LIST;
        thelists.Get(i)->Add(&next.v);
        next.v.kind = VALUE_REAL;
    }
    // One call per nested list would need 200000 stack frames here, so the cascade has to keep its
    // pending work somewhere other than the call stack.
    Call("ds_list_destroy", {0});
    int highest = 0, used = 0;
    EXPECT_EQ(CountDsListEntries(highest, used), 0);
    // Destroying lists empties their slots but does not give them back: none is live, yet all
    // 200000 still count as used.
    EXPECT_EQ(used, kDepth);
}

TEST_F(DsHandles, FreeAll_EmptiesEveryTable) {
    Value m = NewMap();
    Value l = NewList();
    // The map owns the list through the mark, so the list can be reached both through the map and
    // through its own table. Freeing everything has to cope with both ways.
    Call("ds_map_add_list", {m, "l", l});
    Call("ds_stack_create");
    Call("ds_queue_create");
    Call("ds_priority_create");
    // Quitting inside an asynchronous event: the index scripts read as
    // async_load names no map afterwards.
    g_HTTP_AsyncLoad = 0;
    FreeAllDataStructures();
    int highest = 0, used = 0;
    EXPECT_EQ(CountDsMapEntries(highest, used), 0);
    EXPECT_EQ(CountDsListEntries(highest, used), 0);
    EXPECT_EQ(CountDsStackEntries(highest, used), 0);
    EXPECT_EQ(CountDsQueueEntries(highest, used), 0);
    EXPECT_EQ(CountDsPrioEntries(highest, used), 0);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
}

TEST_F(DsHandles, ListLookups_ForTheRuntime) {
    Value l = NewList();
    Call("ds_list_add", {l, 1, 2});
    // The internal form takes a plain index and returns the number of elements.
    EXPECT_EQ(F_DsListSize_Internal(0), 2);
    // Only list 0 exists, and a missing index raises a script error here.
    EXPECT_EQ(ErrorOf([] { F_DsListGetCDS(3); }), "Data structure with index does not exist.");
}

TEST_F(DsHandles, Precision_SetsTheAbsoluteValue) {
    Call("ds_set_precision", {-0.5});
    EXPECT_EQ(theprec, 0.5);
    Value l = NewList();
    Call("ds_list_add", {l, 1});
    // The list holds 1 and the search is for 1.4. They differ by 0.4, which is within the
    // precision of 0.5, so position 0 is found.
    EXPECT_EQ(Call("ds_list_find_index", {l, 1.4}).Real(), 0);
}

// ---- cell arithmetic ----------------------------------------------------------

TEST_F(DsHandles, DoOperation_Table) {
    struct Case {
        int op;
        Value target, operand;
        const char* text;  // expected string, or null for a real
        double real;
    };
    // The rows show the operations by code: 1 sets, 2 adds, 3 multiplies, and 7 leaves the target
    // alone. Adding joins two strings, and with mixed kinds the operand replaces the target.
    // Multiplying a string keeps it.
    const Case cases[] = {
        {2, Value("abc"), Value(5), nullptr, 5},
        {2, Value(2), Value("x"), "x", 0},
        {2, Value("ab"), Value("cd"), "abcd", 0},
        {2, Value(2), Value(3), nullptr, 5},
        {2, Value::Int64(2), Value::Bool(true), nullptr, 3},
        {3, Value("s"), Value(3), "s", 0},
        {3, Value(2), Value(4), nullptr, 8},
        {1, Value(2), Value("set"), "set", 0},
        {7, Value(2), Value(4), nullptr, 2},
    };
    for (const Case& c : cases) {
        // DoOperation writes its result into the target, so it works on a copy and the table stays
        // as it is.
        Value target = c.target;
        DoOperation(c.op, &target.v, &c.operand.v);
        if (c.text != nullptr) {
            EXPECT_EQ(target.Text(), c.text);
        } else {
            // The result is a real even when the target was an int64: 2 plus true gives the real
            // 3.
            EXPECT_EQ(target.Kind(), VALUE_REAL);
            EXPECT_EQ(target.Real(), c.real);
        }
    }
    std::string longText(1000, 'a');
    Value joined(longText.c_str()), tail(std::string(100, 'b').c_str());
    DoOperation(2, &joined.v, &tail.v);
    // 1000 + 100 characters are cut to 1023, the same limit that ds_grid_add keeps.
    EXPECT_EQ(joined.Text().size(), 1023u);
    Value undefinedCell;
    Value five(5);
    // An undefined target cannot take part in an addition with a number and raises an error, where
    // a string target would simply have been replaced.
    EXPECT_EQ(ErrorOf([&] { DoOperation(2, &undefinedCell.v, &five.v); }), "REAL argument incorrect type undefined");
}

}  // namespace
