// The flexpanel_* built-ins: the node table (growth, reuse, deletion), trees,
// names, data, measure functions, style setters and getters, layout results
// and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "tests/flex/flex_fixture.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"

namespace {

using flextest::Call;
using flextest::ErrorOf;
using flextest::Flex;
using flextest::IndexOf;
using flextest::NodeOf;
using flextest::Num;
using flextest::V;

using FlexPanel = Flex;

// Makes an empty node with default styles. Each call takes the next index of the table, which the
// tests use to predict indices.
V NewNode() { return Call("flexpanel_create_node", {}); }
// A default-made V is the undefined value. The tests pass it for an unconstrained size, for an
// omitted option and to clear a measure function.
V Undefined() { return V(); }

TEST_F(FlexPanel, TableGrowsAndNeverReusesIndices) {
    // Relies on the fixture starting each test without a table, since the expected indices below
    // count from 0.
    EXPECT_EQ(g_flexpanelArray, nullptr);  // nothing before the first node
    std::vector<V> nodes;
    for (int i = 0; i < 3; ++i) nodes.push_back(NewNode());
    // The first node allocates ten slots at once, so three nodes already show the full capacity.
    EXPECT_EQ(g_flexpanelCapacity, 10);
    EXPECT_EQ(IndexOf(nodes[0]), 0);
    EXPECT_EQ(nodes[0].Kind(), uint32_t(VALUE_REF));
    // The upper 32 bits of the reference hold the tag that marks it as a flexpanel node and not
    // some other kind of reference.
    EXPECT_EQ(uint32_t(nodes[0].v.v64 >> 32), uint32_t(kFlexPanelRefTag));
    Call("flexpanel_delete_node", {nodes[1]});
    V next = NewNode();
    // Indices 0 to 2 were taken and 1 was freed, yet the new node gets 3. An old reference to node
    // 1 can therefore never come to mean a newer node.
    EXPECT_EQ(IndexOf(next), 3);
    EXPECT_EQ(g_flexpanelArray[1], nullptr);
    // Only the presence of an error is checked here, while the deletions below pin down the
    // wording.
    EXPECT_NE(ErrorOf([&] { Call("flexpanel_node_get_num_children", {nodes[1]}); }), "");
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_delete_node", {nodes[1]}); }), "Flexpanel node has already been deleted");
    // Indices outside the table, below or above, give the same message as a deleted node, so they
    // must be range-checked before the slot is read.
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_delete_node", {V(-1)}); }), "Flexpanel node has already been deleted");
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_delete_node", {V(99)}); }), "Flexpanel node has already been deleted");
    // A plain number is read as an index.
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {V(0)}).Num(), 0);
    // Indices 4 to 10 are added, and index 10 no longer fits in ten slots, so the table grows by
    // five.
    for (int i = 4; i < 11; ++i) NewNode();
    EXPECT_EQ(g_flexpanelCapacity, 15);  // the eleventh node
    // The count is the number of indices handed out, not of live nodes: node 1 is gone, yet the
    // count is 11.
    EXPECT_EQ(g_flexpanelCount, 11);
    // The array of measure functions has to grow together with the node table, because both cover
    // the same indices.
    EXPECT_EQ(g_flexpanelMeasureFuncsArray->length, 15);
}

// Quitting frees every node and the configuration; a follow-on game starts
// its own table.
TEST_F(FlexPanel, QuitEmptiesTheTable) {
    V a = NewNode(), b = NewNode();
    Call("flexpanel_node_insert_child", {a, b, 0});
    Call("flexpanel_set_rounding_scale", {2});
    // The nodes are freed before the configuration they were created with, so these two calls keep
    // this order.
    FreeAllFlexPanels();
    FINALIZE_Yoga();
    EXPECT_EQ(g_flexpanelConfig, nullptr);
    EXPECT_EQ(g_flexpanelCount, 0);
    EXPECT_EQ(g_flexpanelMeasureFuncsArray, nullptr);
    // A reference kept from before the quit must raise an error even though the table it pointed
    // into no longer exists.
    EXPECT_NE(ErrorOf([&] { Call("flexpanel_node_get_num_children", {a}); }), "");
    V again = NewNode();
    EXPECT_EQ(IndexOf(again), 0);
    // The scale of 2 set earlier went away with the old configuration; the new one starts at 1.
    EXPECT_EQ(Call("flexpanel_get_rounding_scale", {}).Num(), 1);
}

TEST_F(FlexPanel, DeleteKeepsOrTakesTheSubtree) {
    V root = NewNode(), a = NewNode(), b = NewNode(), leaf = NewNode();
    Call("flexpanel_node_insert_child", {root, a, 0});
    Call("flexpanel_node_insert_child", {root, b, 1});
    Call("flexpanel_node_insert_child", {a, leaf, 0});
    // Without a second argument only this node goes. It is taken out of its parent, and its child
    // loses its parent but stays alive.
    Call("flexpanel_delete_node", {a});
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {root}).Num(), 1);
    EXPECT_EQ(Call("flexpanel_node_get_parent", {leaf}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(NodeOf(leaf), nullptr);
    // The insert succeeds only because the deletion cleared the leaf's parent; a child that still
    // had one would be refused.
    Call("flexpanel_node_insert_child", {b, leaf, 0});
    // True as the second argument frees the whole subtree, here the root, `b` and the leaf that
    // was moved under it.
    Call("flexpanel_delete_node", {root, V::Bool(true)});
    for (const V* n : {&root, &b, &leaf}) EXPECT_EQ(g_flexpanelArray[IndexOf(*n)], nullptr);
}

TEST_F(FlexPanel, InsertChecksParentIndexAndCycles) {
    V parent = NewNode(), a = NewNode(), b = NewNode(), c = NewNode();
    Call("flexpanel_node_insert_child", {parent, a, 0});
    Call("flexpanel_node_insert_child", {parent, b, 1});  // at the count: appends
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child", {parent, 1})), IndexOf(b));
    struct Row {
        V p, c;
        int index;
        const char* error;
    };
    // The rows run in order and build on each other. The fourth succeeds and puts `parent` under
    // `c`, so the three after it would each close a loop: `c` is then an ancestor of `a` and `b`,
    // and the middle one inserts `c` into itself. `c` has no parent, so these are not caught by
    // the check for an already added child.
    const Row rows[] = {
        {parent, c, 3, "cannot insert child at index 3, only 2 children in this node"},
        {parent, c, -1, "cannot insert child at index -1, only 2 children in this node"},
        {parent, a, 0, "cannot insert child that is already added to another flexpanel node"},
        {c, parent, 0, ""},
        {a, c, 0, "cannot insert a flexpanel node into itself or one of its own descendants"},
        {c, c, 0, "cannot insert a flexpanel node into itself or one of its own descendants"},
        {b, c, 0, "cannot insert a flexpanel node into itself or one of its own descendants"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOf([&] { Call("flexpanel_node_insert_child", {r.p, r.c, r.index}); }), r.error) << r.error;
    // `a` and `b` are siblings, so `b` has a parent but not the one named. The word "root" in the
    // message is fixed text and does not refer to the top of the tree.
    EXPECT_EQ(ErrorOf([&] {
                  Call("flexpanel_node_remove_child", {a, b});
              }),
              "flexpanel_node_remove_child() called with child which is not a direct child of root");
    Call("flexpanel_node_remove_child", {parent, b});
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {parent}).Num(), 1);
    // Removing detaches the children without deleting them, which is why the parent of `a` can
    // still be asked for afterwards.
    Call("flexpanel_node_remove_all_children", {parent});
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {parent}).Num(), 0);
    EXPECT_EQ(Call("flexpanel_node_get_parent", {a}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(FlexPanel, ChildrenByIndexNameAndHash) {
    V root = NewNode(), a = NewNode(), b = NewNode(), deep = NewNode();
    Call("flexpanel_node_insert_child", {root, a, 0});
    Call("flexpanel_node_insert_child", {root, b, 1});
    Call("flexpanel_node_insert_child", {a, deep, 0});
    Call("flexpanel_node_set_name", {root, "menu"});
    Call("flexpanel_node_set_name", {a, "side"});
    Call("flexpanel_node_set_name", {deep, "x2"});
    Call("flexpanel_node_set_name", {b, "x2"});
    // A search by name starts with the node itself, so the root can be its own result.
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child", {root, "menu"})), IndexOf(root));
    // Both `deep` and `b` are called "x2". The search goes down through `a` before it reaches `b`,
    // so the grandchild wins over the direct child.
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child", {root, "x2"})), IndexOf(deep));  // depth first
    // An index past the end, a negative index and an unknown name all give undefined and not an
    // error, unlike inserting at a bad index.
    EXPECT_EQ(Call("flexpanel_node_get_child", {root, 5}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("flexpanel_node_get_child", {root, -1}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("flexpanel_node_get_child", {root, "none"}).Kind(), uint32_t(VALUE_UNDEFINED));
    // Two nodes of one name share its slot; hash 0 finds the first unnamed node.
    EXPECT_EQ(FLEXPANEL_Context(NodeOf(deep))->NameSlot(), FLEXPANEL_Context(NodeOf(b))->NameSlot());
    // The name slot serves as the hash a script would pass, so looking it up must lead back to the
    // same node.
    const int slot = FLEXPANEL_Context(NodeOf(a))->NameSlot();
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child_hash", {root, slot})), IndexOf(a));
    // All four nodes have names at this point, so there is no unnamed node for 0 to match.
    EXPECT_EQ(Call("flexpanel_node_get_child_hash", {root, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
    V unnamed = NewNode();
    Call("flexpanel_node_insert_child", {b, unnamed, 0});
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child_hash", {root, 0})), IndexOf(unnamed));
    // The hash lookup also takes the name itself as text.
    EXPECT_EQ(IndexOf(Call("flexpanel_node_get_child_hash", {root, "side"})), IndexOf(a));
    EXPECT_EQ(Call("flexpanel_node_get_name", {unnamed}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("flexpanel_node_get_name", {a}).Text(), "side");
}

// The measure function the tests install: records its arguments, answers
// with the size in g_answer (a struct with only the members set, or a number).
std::vector<std::vector<double>> g_measureArgs;
int g_answer = 0;  // 0 width and height, 1 height only, 2 a number
// Arguments are read as raw reals without conversion, so the layout must pass both the sizes and
// the modes as plain numbers.
void F_TestMeasure(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(args[i].val);
    g_measureArgs.push_back(seen);
    // A bare number is not a struct with sizes, so the layout has to treat both width and height
    // as left out.
    if (g_answer == 2) {
        VXSetReal(&result, 3);
        return;
    }
    // Whatever the result slot holds is released before the slot is turned into an object, since
    // the constructor fills it in place.
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    if (g_answer == 0) result.pObj->Add("width", 25.0, 0);
    // The height is given as text on purpose: the layout must convert "12" to a number, as the
    // expected height of 12 shows.
    result.pObj->Add("height", "12", 0);
}

TEST_F(FlexPanel, MeasureFunctions) {
    // Registers the function as a built-in and yields its index. Scripts refer to functions by
    // number, so the tests pass it on as one.
    const double fn = kvtest::BuiltinIndex("test_measure", F_TestMeasure);
    V root = NewNode(), leaf = NewNode();
    // Alignment 1 is flex-start. With the default stretch the leaf would be given an exact width,
    // not the "at most 100" the checks below expect.
    Call("flexpanel_node_style_set_align_items", {root, 1});
    Call("flexpanel_node_insert_child", {root, leaf, 0});
    // The root already has a child, and a measured node must be a leaf, so this is refused. Text
    // that is not a function gets the same message below.
    EXPECT_EQ(ErrorOf([&] {
                  Call("flexpanel_node_set_measure_function", {root, V(fn)});
              }),
              "Unable to set measure function on flexpanel node");
    EXPECT_EQ(ErrorOf([&] {
                  Call("flexpanel_node_set_measure_function", {leaf, "text"});
              }),
              "Unable to set measure function on flexpanel node");
    Call("flexpanel_node_set_measure_function", {leaf, V(fn)});
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {leaf}).Num(), fn);
    struct Row {
        int answer;
        double width, height;
    };
    // Width offered at most 100, height unconstrained (NaN); what the function
    // leaves out keeps the offered size.
    for (const Row& r : {Row{0, 25, 12}, Row{1, 100, 12}, Row{2, 100, 0}}) {
        g_answer = r.answer;
        g_measureArgs.clear();
        // The fourth argument, 1, is left to right. No style changes between the rows, so the
        // function only runs again because a layout discards cached measures by default.
        Call("flexpanel_calculate_layout", {root, 100, Undefined(), 1});
        ASSERT_FALSE(g_measureArgs.empty()) << r.answer;
        ASSERT_EQ(g_measureArgs[0].size(), 4u);
        EXPECT_EQ(g_measureArgs[0][0], 100);
        EXPECT_EQ(g_measureArgs[0][1], YGMeasureModeAtMost);
        EXPECT_TRUE(std::isnan(g_measureArgs[0][2]));
        EXPECT_EQ(g_measureArgs[0][3], YGMeasureModeUndefined);
        V box = Call("flexpanel_node_layout_get_position", {leaf});
        // With a height-only answer the width stays at the offered 100. With a number, the width
        // is again 100 and the height, offered as NaN, ends up as 0.
        EXPECT_EQ(Num(box, "width"), r.width) << r.answer;
        EXPECT_EQ(Num(box, "height"), r.height) << r.answer;
    }
    // A fifth argument false keeps the cached measure; by default it runs again.
    g_measureArgs.clear();
    // The previous answer is still cached and the available size is the same, so the layout
    // finishes without calling the function.
    Call("flexpanel_calculate_layout", {root, 100, Undefined(), 1, V::Bool(false)});
    EXPECT_TRUE(g_measureArgs.empty());
    Call("flexpanel_calculate_layout", {root, 100, Undefined(), 1});
    EXPECT_FALSE(g_measureArgs.empty());

    // Inserting under a measured node removes its callback, keeps the function.
    Call("flexpanel_node_set_name", {leaf, "label"});
    kvtest::CaptureConsole console;
    // The global console is swapped just around the insert and put back before the checks, so
    // later output does not go to a local object that is about to disappear.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    V child = NewNode();
    Call("flexpanel_node_style_set_height", {child, 7, 1});
    Call("flexpanel_node_insert_child", {leaf, child, 0});
    dbg_csol = saved;
    EXPECT_EQ(console.text, "flexpanel_node_insert_child :: removing measure function from node label\n");
    // The getter reads the stored function, not the callback of the layout node, so it still
    // answers although the layout no longer calls it.
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {leaf}).Num(), fn);
    g_measureArgs.clear();
    Call("flexpanel_calculate_layout", {root, 100, Undefined(), 1});
    EXPECT_TRUE(g_measureArgs.empty());
    // With the callback gone the leaf is sized from its content like an ordinary container, and
    // its only child is 7 high.
    EXPECT_EQ(Num(Call("flexpanel_node_layout_get_position", {leaf}), "height"), 7);

    // Undefined clears it.
    V other = NewNode();
    Call("flexpanel_node_set_measure_function", {other, V(fn)});
    Call("flexpanel_node_set_measure_function", {other, Undefined()});
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {other}).Kind(), uint32_t(VALUE_UNDEFINED));
    // Clearing has to remove both halves, the function the getter reports and the callback on the
    // layout node.
    EXPECT_FALSE(YGNodeHasMeasureFunc(NodeOf(other)));
}

// A measure function that edits the tree during the layout is refused;
// one that makes a node of its own with children is not.
V* g_editRoot = nullptr;
// Leaves its result alone because the edit is expected to raise an error before any size is
// needed. The tree comes from a global, as a measure function receives only sizes and modes.
void F_EditingMeasure(RValue&, CInstance*, CInstance*, int, RValue*) {
    Call("flexpanel_node_remove_all_children", {*g_editRoot});
}
// Points at a variable of the running test, so it is set just before the layout and reset right
// after it.
V* g_madeDuringLayout = nullptr;
void F_MakingMeasure(RValue&, CInstance*, CInstance*, int, RValue*) {
    *g_madeDuringLayout = Call("flexpanel_create_node", {V(R"({"name": "made", "nodes": [{}, {"width": 5}]})")});
}

TEST_F(FlexPanel, TreeEditsDuringLayoutAreRefused) {
    const double fn = kvtest::BuiltinIndex("test_editing_measure", F_EditingMeasure);
    V root = NewNode(), leaf = NewNode();
    g_editRoot = &root;
    Call("flexpanel_node_insert_child", {root, leaf, 0});
    Call("flexpanel_node_set_measure_function", {leaf, V(fn)});
    // The error is raised inside the measure function and has to travel out through the layout
    // call to the script.
    EXPECT_EQ(ErrorOf([&] {
                  Call("flexpanel_calculate_layout", {root, 100, 100, 0});
              }),
              "flexpanel nodes cannot be changed while their tree is being laid out");
    // The depth must return to 0 even when an error ends the layout; otherwise every later edit
    // would still be refused as if a layout were running.
    EXPECT_EQ(g_flexpanelLayoutDepth, 0);
    // The refusal comes before anything is removed, so the tree being laid out keeps its child.
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {root}).Num(), 1);
    g_editRoot = nullptr;

    V made;
    g_madeDuringLayout = &made;
    // Replaces the editing function. That this call works at all also shows that the failed layout
    // did not leave the tree locked.
    Call("flexpanel_node_set_measure_function",
         {leaf, V(kvtest::BuiltinIndex("test_making_measure", F_MakingMeasure))});
    // Building the new node inserts two children while a layout is running. That is accepted
    // because they belong to a tree of their own, not the one being laid out.
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_calculate_layout", {root, 100, 100, 0}); }), "");
    g_madeDuringLayout = nullptr;
    ASSERT_EQ(made.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {made}).Num(), 2);
    EXPECT_EQ(Call("flexpanel_node_get_name", {made}).Text(), "made");
}

TEST_F(FlexPanel, StyleSettersAndGetters) {
    V n = NewNode();
    // For getters that answer with a struct: returns its value and unit as a pair. `extra` carries
    // the edge for properties that have one.
    auto value = [&](const char* getter, std::vector<V> extra = {}) {
        std::vector<V> args = {n};
        args.insert(args.end(), extra.begin(), extra.end());
        V st = Call(getter, args);
        return std::make_pair(Num(st, "value"), int(Num(st, "unit")));
    };
    // For getters that answer with a plain number; `extra` is the edge or the gutter.
    auto number = [&](const char* getter, std::vector<V> extra = {}) {
        std::vector<V> args = {n};
        args.insert(args.end(), extra.begin(), extra.end());
        return Call(getter, args).Num();
    };
    // Defaults.
    EXPECT_TRUE(std::isnan(value("flexpanel_node_style_get_width").first));
    // An unset width reports the unit auto, while an unset minimum or margin reports undefined. In
    // each case the value itself is NaN.
    EXPECT_EQ(value("flexpanel_node_style_get_width").second, YGUnitAuto);
    EXPECT_EQ(value("flexpanel_node_style_get_min_width").second, YGUnitUndefined);
    EXPECT_EQ(value("flexpanel_node_style_get_margin", {0}).second, YGUnitUndefined);
    // Edge 8 stands for all edges and gutter 2 for both gutters. Reading an unset one gives NaN
    // and not 0.
    EXPECT_TRUE(std::isnan(number("flexpanel_node_style_get_border", {8})));
    EXPECT_TRUE(std::isnan(number("flexpanel_node_style_get_gap", {2})));
    EXPECT_TRUE(std::isnan(number("flexpanel_node_style_get_aspect_ratio")));
    EXPECT_TRUE(std::isnan(number("flexpanel_node_style_get_flex")));
    EXPECT_EQ(number("flexpanel_node_style_get_flex_shrink"), 0);
    EXPECT_EQ(number("flexpanel_node_style_get_flex_direction"), YGFlexDirectionColumn);
    EXPECT_EQ(number("flexpanel_node_style_get_align_content"), YGAlignFlexStart);
    EXPECT_EQ(number("flexpanel_node_style_get_align_items"), YGAlignStretch);
    EXPECT_EQ(number("flexpanel_node_style_get_position_type"), YGPositionTypeRelative);

    // One call to a setter followed by one call to a getter. The node is added in front of both
    // argument lists by the loop.
    struct ValueRow {
        const char* setter;
        std::vector<V> args;
        const char* getter;
        std::vector<V> getterArgs;
        double value;  // NaN: undefined
        int unit;
    };
    // The rows share one node and depend on their order, since some check that a bad unit keeps
    // the earlier value. Unit 7 leaves the flex basis at 30 percent, and unit 3, auto, leaves the
    // minimum width at 10 points. Unit 0 clears a minimum but turns a width into auto. A margin
    // given without a unit is in points.
    const ValueRow rows[] = {
        {"flexpanel_node_style_set_width", {50, 2}, "flexpanel_node_style_get_width", {}, 50, 2},
        {"flexpanel_node_style_set_width", {50, 0}, "flexpanel_node_style_get_width", {}, NAN, 3},
        {"flexpanel_node_style_set_height", {20, 1}, "flexpanel_node_style_get_height", {}, 20, 1},
        {"flexpanel_node_style_set_flex_basis", {30, 2}, "flexpanel_node_style_get_flex_basis", {}, 30, 2},
        {"flexpanel_node_style_set_flex_basis", {9, 7}, "flexpanel_node_style_get_flex_basis", {}, 30, 2},
        {"flexpanel_node_style_set_flex_basis", {0, 3}, "flexpanel_node_style_get_flex_basis", {}, NAN, 3},
        {"flexpanel_node_style_set_min_width", {10, 1}, "flexpanel_node_style_get_min_width", {}, 10, 1},
        {"flexpanel_node_style_set_min_width", {10, 3}, "flexpanel_node_style_get_min_width", {}, 10, 1},
        {"flexpanel_node_style_set_min_width", {10, 0}, "flexpanel_node_style_get_min_width", {}, NAN, 0},
        {"flexpanel_node_style_set_max_height", {40, 2}, "flexpanel_node_style_get_max_height", {}, 40, 2},
        {"flexpanel_node_style_set_max_height", {40, V()}, "flexpanel_node_style_get_max_height", {}, NAN, 0},
        {"flexpanel_node_style_set_margin", {8, 4}, "flexpanel_node_style_get_margin", {8}, 4, 1},
        {"flexpanel_node_style_set_margin", {1, 12.5, 2}, "flexpanel_node_style_get_margin", {1}, 12.5, 2},
        {"flexpanel_node_style_set_margin", {0, 0, 3}, "flexpanel_node_style_get_margin", {0}, NAN, 3},
        {"flexpanel_node_style_set_padding", {3, 6, 2}, "flexpanel_node_style_get_padding", {3}, 6, 2},
        {"flexpanel_node_style_set_position", {2, 5, 1}, "flexpanel_node_style_get_position", {2}, 5, 1},
        {"flexpanel_node_style_set_position", {2, 5, 9}, "flexpanel_node_style_get_position", {2}, 5, 1},
        {"flexpanel_node_style_set_position", {2, 5, 0}, "flexpanel_node_style_get_position", {2}, NAN, 0},
    };
    for (const ValueRow& r : rows) {
        std::vector<V> args = {n};
        args.insert(args.end(), r.args.begin(), r.args.end());
        Call(r.setter, args);
        const auto got = value(r.getter, r.getterArgs);
        // NaN compares unequal to itself, so an undefined value needs its own check.
        if (std::isnan(r.value))
            EXPECT_TRUE(std::isnan(got.first)) << r.setter << " " << r.unit;
        else
            EXPECT_EQ(got.first, r.value) << r.setter << " " << r.unit;
        EXPECT_EQ(got.second, r.unit) << r.setter;
    }
    struct NumberRow {
        const char* setter;
        std::vector<V> args;
        const char* getter;
        std::vector<V> getterArgs;
        double value;
    };
    // Flex and flex grow are stored separately: setting flex to 2 and then grow to 1.5 reads back
    // as both values.
    const NumberRow numbers[] = {
        {"flexpanel_node_style_set_align_self", {5}, "flexpanel_node_style_get_align_self", {}, 5},
        {"flexpanel_node_style_set_display", {1}, "flexpanel_node_style_get_display", {}, 1},
        {"flexpanel_node_style_set_flex", {2}, "flexpanel_node_style_get_flex", {}, 2},
        {"flexpanel_node_style_set_flex_grow", {1.5}, "flexpanel_node_style_get_flex_grow", {}, 1.5},
        {"flexpanel_node_style_set_flex_wrap", {2}, "flexpanel_node_style_get_flex_wrap", {}, 2},
        {"flexpanel_node_style_set_gap", {1, 4}, "flexpanel_node_style_get_gap", {1}, 4},
        {"flexpanel_node_style_set_border", {3, 2}, "flexpanel_node_style_get_border", {3}, 2},
        {"flexpanel_node_style_set_justify_content", {5}, "flexpanel_node_style_get_justify_content", {}, 5},
        {"flexpanel_node_style_set_direction", {2}, "flexpanel_node_style_get_direction", {}, 2},
        {"flexpanel_node_style_set_aspect_ratio", {1.5}, "flexpanel_node_style_get_aspect_ratio", {}, 1.5},
        {"flexpanel_node_style_set_position_type", {2}, "flexpanel_node_style_get_position_type", {}, 2},
    };
    for (const NumberRow& r : numbers) {
        std::vector<V> args = {n};
        args.insert(args.end(), r.args.begin(), r.args.end());
        Call(r.setter, args);
        EXPECT_EQ(number(r.getter, r.getterArgs), r.value) << r.setter;
    }
}

TEST_F(FlexPanel, StyleArgumentErrors) {
    V n = NewNode();
    struct Row {
        const char* name;
        std::vector<V> args;
        const char* error;
    };
    // Edges run from 0 to 8 and gutters from 0 to 2. Unit 3, auto, is refused for padding but
    // valid for margin, where 4 is the first bad one. The margin row with edge -1 and unit 4 has
    // two errors and reports the edge, so the edge is checked first.
    const Row rows[] = {
        {"flexpanel_node_style_set_margin", {9, 1}, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"flexpanel_node_style_set_margin",
         {0, 1, 4},
         "flexpanel_node_style_set_margin() - invalid unit parameter value"},
        {"flexpanel_node_style_set_margin",
         {-1, 1, 4},
         "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"flexpanel_node_style_set_padding",
         {9, 1},
         "flexpanel_node_style_set_padding() - invalid edge parameter value"},
        {"flexpanel_node_style_set_padding",
         {0, 1, 3},
         "flexpanel_node_style_set_padding() - invalid unit parameter value"},
        {"flexpanel_node_style_set_border", {9, 1}, "flexpanel_node_style_set_border() - invalid edge parameter value"},
        {"flexpanel_node_style_set_position",
         {-1, 1, 1},
         "flexpanel_node_style_set_position() - invalid edge parameter value"},
        {"flexpanel_node_style_set_gap", {3, 1}, "flexpanel_node_style_set_gap() - invalid gutter parameter value"},
        {"flexpanel_node_style_get_border", {9}, "flexpanel_node_style_get_border() - invalid edge parameter value"},
        {"flexpanel_node_style_get_margin", {9}, "flexpanel_node_style_get_margin() - invalid edge parameter value"},
        {"flexpanel_node_style_get_padding", {12}, "flexpanel_node_style_get_padding() - invalid edge parameter value"},
        {"flexpanel_node_style_get_position",
         {9},
         "flexpanel_node_style_get_position() - invalid edge parameter value"},
        {"flexpanel_node_style_get_gap", {-1}, "flexpanel_node_style_get_gap() - invalid gutter parameter value"},
        {"flexpanel_node_style_set_align_items",
         {9},
         "flexpanel_node_style_set_align_items() - invalid align parameter value"},
        {"flexpanel_node_style_set_flex_direction",
         {4},
         "flexpanel_node_style_set_flex_direction() - invalid flex direction parameter value"},
        {"flexpanel_node_style_set_display",
         {2},
         "flexpanel_node_style_set_display() - invalid display parameter value"},
        {"flexpanel_node_style_set_position_type",
         {3},
         "flexpanel_node_style_set_position_type() - invalid position type parameter value"},
        {"flexpanel_node_style_set_justify_content",
         {-1},
         "flexpanel_node_style_set_justify_content() - invalid justify parameter value"},
    };
    for (const Row& r : rows) {
        std::vector<V> args = {n};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_EQ(ErrorOf([&] { Call(r.name, args); }), r.error) << r.name;
    }
    // Text in place of a node must raise some error; the wording is left open.
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_node_style_set_width", {V("no node"), 1, 1}); }).empty(), false);
    EXPECT_EQ(ErrorOf([&] { Call("flexpanel_calculate_layout", {}); }),
              "flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
    // Directions 0 to 2 are accepted, so 3 is the first invalid value.
    EXPECT_EQ(ErrorOf([&] {
                  Call("flexpanel_calculate_layout", {n, 1, 1, 3});
              }),
              "flexpanel_calculate_layout() - invalid direction parameter value");
}

TEST_F(FlexPanel, RoundingScale) {
    // Asked before any node exists or any scale is set, so the getter has to supply the default of
    // 1 by itself.
    EXPECT_EQ(Call("flexpanel_get_rounding_scale", {}).Num(), 1);
    const char* error = "rounding scale factor must be a finite non-negative number";
    struct Row {
        double scale;
        const char* error;
    };
    for (const Row& r :
         {Row{0, ""}, Row{-0.0, ""}, Row{2.5, ""}, Row{-1, error}, Row{INFINITY, error}, Row{NAN, error}}) {
        EXPECT_EQ(ErrorOf([&] { Call("flexpanel_set_rounding_scale", {r.scale}); }), r.error) << r.scale;
    }
    // Of the values tried, 2.5 was the last one accepted. The refused ones after it must leave the
    // stored scale as it was.
    EXPECT_EQ(Call("flexpanel_get_rounding_scale", {}).Num(), 2.5);
}

TEST_F(FlexPanel, LayoutResults) {
    V root = NewNode(), mid = NewNode(), leaf = NewNode();
    Call("flexpanel_node_style_set_padding", {root, 8, 10});
    Call("flexpanel_node_style_set_margin", {mid, 0, 5});
    // Edge 1 is the top and unit 2 is percent. Percent padding is taken from the parent's content
    // width even for the top edge: 200 less 10 on each side is 180, and 20 percent of that is 36.
    Call("flexpanel_node_style_set_padding", {mid, 1, 20, 2});
    Call("flexpanel_node_style_set_width", {leaf, 30, 1});
    Call("flexpanel_node_style_set_height", {leaf, 15, 1});
    Call("flexpanel_node_insert_child", {root, mid, 0});
    Call("flexpanel_node_insert_child", {mid, leaf, 0});
    // Fewer than four arguments: direction inherit (left to right).
    Call("flexpanel_calculate_layout", {root, 200, Undefined()});
    V box = Call("flexpanel_node_layout_get_position", {mid});
    // The whole struct is compared as text, so an added or missing member fails too. The width is
    // 180 less the left margin of 5, the height is 36 of padding plus the leaf's 15, and right and
    // bottom are far edges: 15 + 175 = 190 and 10 + 51 = 61.
    EXPECT_EQ(flextest::Json(box),
              "{\"bottom\":61,\"direction\":1,\"hadOverflow\":false,\"height\":51,\"left\":15,\"marginBottom\":0,"
              "\"marginLeft\":5,\"marginRight\":0,\"marginTop\":0,\"paddingBottom\":0,\"paddingLeft\":0,"
              "\"paddingRight\":0,\"paddingTop\":36,\"right\":190,\"top\":10,\"width\":175}");
    V rel = Call("flexpanel_node_layout_get_position", {leaf});
    // False asks for a position relative to the top of the tree. The offsets of the ancestors are
    // added up, so the leaf's top is 10 + 36 = 46, and its right and bottom edges move along to 45
    // and 61.
    V abs = Call("flexpanel_node_layout_get_position", {leaf, V::Bool(false)});
    EXPECT_EQ(Num(rel, "left"), 0);
    EXPECT_EQ(Num(rel, "top"), 36);
    EXPECT_EQ(Num(abs, "left"), 15);
    EXPECT_EQ(Num(abs, "top"), 46);
    EXPECT_EQ(Num(abs, "right"), 45);
    EXPECT_EQ(Num(abs, "bottom"), 61);
    EXPECT_EQ(Num(Call("flexpanel_node_layout_get_position", {leaf, V::Bool(true)}), "left"), 0);
    // Undefined counts as if the argument had been left out, which means relative to the parent.
    EXPECT_EQ(Num(Call("flexpanel_node_layout_get_position", {leaf, Undefined()}), "top"), 36);
    // Right to left.
    Call("flexpanel_calculate_layout", {root, 200, Undefined(), 2});
    // The leaf now sits against the right side of its parent: 175 - 30 = 145. The same nodes are
    // laid out again, so the new direction must override the results cached for the old one.
    EXPECT_EQ(Num(Call("flexpanel_node_layout_get_position", {leaf}), "left"), 145);
    EXPECT_EQ(Num(Call("flexpanel_node_layout_get_position", {leaf}), "direction"), 2);
    // Never laid out: NaN sizes.
    EXPECT_TRUE(std::isnan(Num(Call("flexpanel_node_layout_get_position", {NewNode()}), "width")));
}

}  // namespace
