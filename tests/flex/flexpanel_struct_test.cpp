// The struct form of flex-panel trees: value forms and enum names on
// reading, the keys written back, round trips, and the errors of bad
// structs and JSON text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/flex/flex_fixture.h"
#include "tests/support/capture_console.h"

namespace {

using flextest::Call;
using flextest::ErrorOf;
using flextest::Flex;
using flextest::Json;
using flextest::NodeOf;
using flextest::V;

using FlexStruct = Flex;

// The string goes to the same built-in that also takes a struct, and is read there as JSON. The
// node belongs to the node table, not to the returned value, so `NodeOf(FromJson(...))` stays
// usable after the temporary handle is gone.
V FromJson(const char* text) { return Call("flexpanel_create_node", {text}); }
// The struct's keys come out in alphabetical order whatever order they were read in, so expected
// strings must list them that way.
std::string StructJson(const V& node) { return Json(Call("flexpanel_node_get_struct", {node})); }

TEST_F(FlexStruct, ValueFormsOnReading) {
    struct Row {
        const char* text;
        float value;  // NaN: none
        YGUnit unit;
    };
    // Text is read as a leading number plus an optional percent sign. " -3e1%" skips the space,
    // takes the exponent and gives -30 percent; "12.5px" drops its suffix and stays in points.
    // With no number the value is 0, and the unit still follows the sign: "wide" is 0 points, "%"
    // is 0 percent.
    const Row widths[] = {
        {R"({"width": "50%"})", 50, YGUnitPercent},     {R"({"width": "50"})", 50, YGUnitPoint},
        {R"({"width": 50})", 50, YGUnitPoint},          {R"({"width": "auto"})", NAN, YGUnitAuto},
        {R"({"width": "12.5px"})", 12.5f, YGUnitPoint}, {R"({"width": " -3e1%"})", -30, YGUnitPercent},
        {R"({"width": "wide"})", 0, YGUnitPoint},       {R"({"width": "%"})", 0, YGUnitPercent},
        {R"({"width": true})", 1, YGUnitPoint},
    };
    for (const Row& r : widths) {
        const YGValue v = YGNodeStyleGetWidth(NodeOf(FromJson(r.text)));
        // NaN never equals itself, so the auto row would fail a plain comparison and has to be
        // tested with isnan.
        if (std::isnan(r.value))
            EXPECT_TRUE(std::isnan(v.value)) << r.text;
        else
            EXPECT_EQ(v.value, r.value) << r.text;
        EXPECT_EQ(v.unit, r.unit) << r.text;
    }
    // Edges have no auto form; marginInline sets left and right.
    YGNode* n = NodeOf(FromJson(R"({"marginLeft": "auto", "marginInline": "10%", "paddingTop": "4"})"));
    // The left edge is named twice: "auto" by itself would leave 0 points, so the 10 shows that
    // marginInline wins over marginLeft here.
    EXPECT_EQ(YGNodeStyleGetMargin(n, YGEdgeLeft).value, 10);
    EXPECT_EQ(YGNodeStyleGetMargin(n, YGEdgeRight).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetPadding(n, YGEdgeTop).value, 4);
    n = NodeOf(FromJson(R"({"marginLeft": "auto"})"));
    // Without marginInline to cover it, "auto" on an edge counts as text without a number and
    // gives 0 points, as "wide" does for the width.
    EXPECT_EQ(YGNodeStyleGetMargin(n, YGEdgeLeft).value, 0);
    EXPECT_EQ(YGNodeStyleGetMargin(n, YGEdgeLeft).unit, YGUnitPoint);
    n = NodeOf(FromJson(R"({"flexBasis": "auto", "minWidth": "auto", "border": 2, "borderTop": 3, "gapRow": 4,
                         "rowGap": 4, "gap": 1, "gapColumn": 6, "flex": -1, "aspectRatio": "1.5"})"));
    EXPECT_EQ(YGNodeStyleGetFlexBasis(n).unit, YGUnitAuto);
    EXPECT_EQ(YGNodeStyleGetMinWidth(n).unit, YGUnitPoint);  // no auto form: 0 points
    EXPECT_EQ(YGNodeStyleGetBorder(n, YGEdgeAll), 2);
    EXPECT_EQ(YGNodeStyleGetBorder(n, YGEdgeTop), 3);
    // gapRow and rowGap are two keys for one gutter. Both carry 4, so this check doesn't depend on
    // which is applied last.
    EXPECT_EQ(YGNodeStyleGetGap(n, YGGutterRow), 4);
    EXPECT_EQ(YGNodeStyleGetGap(n, YGGutterColumn), 6);
    // The general gap has its own slot: its 1 neither replaces the row and column values nor is
    // replaced by them.
    EXPECT_EQ(YGNodeStyleGetGap(n, YGGutterAll), 1);
    EXPECT_EQ(YGNodeStyleGetFlex(n), -1);
    // 1.5 has an exact float form, so the number read from text can be compared without a
    // tolerance.
    EXPECT_EQ(YGNodeStyleGetAspectRatio(n), 1.5f);
}

TEST_F(FlexStruct, EnumNames) {
    struct Row {
        const char* text;
        // The Yoga getters return different enum types. Lambdas without captures that cast to int
        // convert to this one pointer type, so a single table can hold them.
        int (*get)(YGNodeConstRef);
        int value;
    };
    // Names are matched by case: "Center" is not "center" (2), so alignItems keeps its default 4,
    // stretch, which is also what "initial" gives. Likewise a `position` that is a number names no
    // type and leaves 1, relative.
    const Row rows[] = {
        {R"({"alignItems": "initial"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignItems(n)); }, 4},
        {R"({"alignItems": "space-evenly"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignItems(n)); }, 8},
        {R"({"alignItems": "Center"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignItems(n)); }, 4},
        {R"({"alignSelf": "flex-end"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignSelf(n)); }, 3},
        {R"({"flexWrap": "initial"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexWrap(n)); }, 0},
        {R"({"flexWrap": "no-wrap"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexWrap(n)); }, 0},
        {R"({"flexWrap": "wrap-reverse"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexWrap(n)); }, 2},
        {R"({"flexDirection": "row-reverse"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexDirection(n)); },
         3},
        {R"({"justifyContent": "center"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetJustifyContent(n)); }, 1},
        {R"({"direction": "rtl"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetDirection(n)); }, 2},
        {R"({"display": "none"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetDisplay(n)); }, 1},
        {R"({"position": "absolute"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetPositionType(n)); }, 2},
        {R"({"positionType": "static"})", [](YGNodeConstRef n) { return int(YGNodeStyleGetPositionType(n)); }, 0},
        {R"({"position": 5})", [](YGNodeConstRef n) { return int(YGNodeStyleGetPositionType(n)); }, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(r.get(NodeOf(FromJson(r.text))), r.value) << r.text;
}

TEST_F(FlexStruct, KeysWrittenBack) {
    struct Row {
        const char* text;
        const char* written;
    };
    // Values equal to the node's default are left out, so "initial" alignment and "auto" width
    // vanish. Points are written as numbers and percentages as text, with two decimals when not
    // whole: 12.5 becomes "12.50%", 50 becomes "50%". An entry of `nodes` that is no struct, such
    // as 7, still makes an empty child, so later siblings keep their index.
    const Row rows[] = {
        {R"({})", "{}"},
        {R"({"alignItems": "initial", "flexWrap": "wrap"})", R"({"flexWrap":"wrap"})"},
        {R"({"width": "auto", "height": "25%", "flexBasis": 10})", R"({"flexBasis":10,"height":"25%"})"},
        {R"({"marginLeft": "12.5%", "marginTop": "50%", "padding": 3})",
         R"({"marginLeft":"12.50%","marginTop":"50%","padding":3})"},
        {R"({"name": "box", "flexGrow": 2, "flexShrink": 1, "flex": 1, "positionType": "absolute", "top": 4,
             "borderLeft": 1, "gapRow": 2, "direction": "ltr", "alignContent": "stretch", "display": "none"})",
         R"({"alignContent":"stretch","borderLeft":1,"direction":"ltr","display":"none","flex":1,"flexGrow":2,)"
         R"("flexShrink":1,"gapRow":2,"name":"box","positionType":"absolute","top":4})"},
        {R"({"nodes": [{"width": 5}, 7, {}]})", R"({"nodes":[{"width":5},{},{}]})"},
    };
    for (const Row& r : rows) EXPECT_EQ(StructJson(FromJson(r.text)), r.written) << r.text;

    // An all-edges offset set by a built-in is written as `position`, which
    // reads back as a position type name and is ignored.
    V node = Call("flexpanel_create_node", {});
    // The arguments after the node are the edge (8, all edges), the value and the unit (1,
    // points).
    Call("flexpanel_node_style_set_position", {node, 8, 6, 1});
    V s = Call("flexpanel_node_get_struct", {node});
    EXPECT_EQ(Json(s), R"({"position":6})");
    V again = Call("flexpanel_create_node", {s});
    EXPECT_EQ(YGNodeStyleGetPositionType(NodeOf(again)), YGPositionTypeRelative);
    // The offset is therefore lost on the way back: an all-edges position does not survive a round
    // trip through the struct.
    EXPECT_EQ(YGNodeStyleGetPosition(NodeOf(again), YGEdgeAll).unit, YGUnitUndefined);
    // Baseline has no name: written as the empty string.
    Call("flexpanel_node_style_set_align_items", {node, 5});
    // Value 5 differs from the default, so the key is written even though it has no name. The
    // offset set earlier is still on this node.
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {node})), R"({"alignItems":"","position":6})");
}

TEST_F(FlexStruct, RoundTripsKeepTheTree) {
    const char* text = R"({"name": "root", "flexDirection": "row", "width": 300, "height": "50%",
        "paddingHorizontal": 4, "borderWidth": 1, "justifyContent": "space-around", "gap": 3,
        "nodes": [{"name": "a", "flexGrow": 1, "minWidth": "10%", "maxHeight": 80, "marginVertical": 2},
                  {"name": "b", "positionType": "absolute", "right": "5%", "bottom": 6, "aspectRatio": 2,
                   "nodes": [{"flexWrap": "wrap-reverse", "alignSelf": "center", "start": 3, "end": 4}]}]})";
    V first = FromJson(text);
    const std::string written = StructJson(first);
    // The second tree is built from the struct itself, not from JSON text, so both input forms
    // must lead to the same written result.
    V second = Call("flexpanel_create_node", {Call("flexpanel_node_get_struct", {first})});
    EXPECT_EQ(StructJson(second), written);
    EXPECT_EQ(Call("flexpanel_node_get_num_children", {second}).Num(), 2);
    // A child can be asked for by name as well as by index.
    EXPECT_EQ(Call("flexpanel_node_get_name", {Call("flexpanel_node_get_child", {second, "b"})}).Text(), "b");
    // The same layout from both.
    Call("flexpanel_calculate_layout", {first, 400, 200, 1});
    // Both trees get the same 400 by 200 space and left-to-right direction (1); otherwise their
    // boxes could not be compared.
    Call("flexpanel_calculate_layout", {second, 400, 200, 1});
    for (const char* name : {"a", "b"}) {
        V boxA = Call("flexpanel_node_layout_get_position", {Call("flexpanel_node_get_child", {first, name})});
        V boxB = Call("flexpanel_node_layout_get_position", {Call("flexpanel_node_get_child", {second, name})});
        EXPECT_EQ(Json(boxA), Json(boxB)) << name;
    }
    // Applying `nodes` again replaces the children; the old ones stay in the table.
    YGNode* oldChild = YGNodeGetChild(NodeOf(first), 0);
    V replace(R"({"nodes": [{}]})");
    // The value passed is the JSON string, not a parsed struct. The root's two children, a and b,
    // give way to one empty node.
    FLEXPANEL_Handle_Struct(NodeOf(first), &replace.v);
    EXPECT_EQ(YGNodeGetChildCount(NodeOf(first)), 1u);
    // The replaced child is detached, not freed, so the old pointer may still be read here and its
    // table index still leads back to it.
    EXPECT_EQ(YGNodeGetParent(oldChild), nullptr);
    EXPECT_EQ(FLEXPANEL_Node_At(FLEXPANEL_Get_Index(oldChild)), oldChild);
}

TEST_F(FlexStruct, Errors) {
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    // The console is a local object, so the saved pointer has to be put back before the test ends.
    dbg_csol = &console;
    // New nodes are added at the end of the table, so the count before the call is also the index
    // of the node about to be made.
    const int before = g_flexpanelCount;
    EXPECT_EQ(ErrorOf([] { FromJson(R"({"width": 40, "hadOverflow": true, "height": 30})"); }),
              "unknown flexpanel style key hadOverflow");
    dbg_csol = saved;
    EXPECT_EQ(console.text, "unknown flexpanel style key hadOverflow\n");
    // This is an ASSERT because the next lines read the node at that index, which must exist.
    ASSERT_EQ(g_flexpanelCount, before + 1);  // the node stays, every other key applied
    YGNode* kept = FLEXPANEL_Node_At(before);
    EXPECT_EQ(YGNodeStyleGetWidth(kept).value, 40);
    EXPECT_EQ(YGNodeStyleGetHeight(kept).value, 30);

    struct Row {
        const char* text;
        const char* error;
    };
    // A null error marks text that isn't valid JSON. For those rows the loop checks just the start
    // of the message, leaving the parser's own wording open.
    const Row rows[] = {
        {R"({"nodes": [{"bogus": 1}, {}]})", "unknown flexpanel style key bogus"},
        {R"({"data": 4})", "flexpanel data must be a struct"},
        {R"({"layerElements": {}})", "'layerElements' property in flexpanel data must be an array"},
        {R"({"nodes": {"width": 3}, "width": 9})", "'nodes' property in flexpanel data must be an array"},
        {R"({"width": )", nullptr},
        {"[1, 2", nullptr},
    };
    // The two rows of broken JSON add a node each as well, so the node with width 9 ends up third
    // from the end. Rows added after it would shift the index used below the loop.
    for (const Row& r : rows) {
        const std::string error = ErrorOf([&] { FromJson(r.text); });
        if (r.error)
            EXPECT_EQ(error, r.error) << r.text;
        else
            EXPECT_EQ(error.rfind("json parsing error - ", 0), 0u) << r.text << ": " << error;
    }
    // Keys before the failing `nodes` stay applied.
    EXPECT_EQ(YGNodeStyleGetWidth(FLEXPANEL_Node_At(g_flexpanelCount - 3)).value, 9);
    // A valid layerElements array and clipContent are checked and accepted.
    EXPECT_EQ(ErrorOf([] { FromJson(R"({"layerElements": [], "clipContent": true})"); }), "");
    // Data is the struct itself and is written back.
    V data = flextest::Parse(R"({"k": 1})");
    V withData = Call("flexpanel_create_node", {});
    // The data struct is attached through the node's context, without the `data` key, so the next
    // check covers writing alone.
    FLEXPANEL_Context(NodeOf(withData))->SetData(data.v.pObj);
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {withData})), R"({"data":{"k":1}})");
}

TEST_F(FlexStruct, StructForNodeId) {
    V a = Call("flexpanel_create_node", {R"({"width": 4})"});
    V b = Call("flexpanel_create_node", {});
    Call("flexpanel_delete_node", {b});
    // These are an index below the table, the slot of a deleted node, the first index past the end
    // and one far beyond it. Each must leave the result unset instead of producing a struct.
    for (int index : {-1, flextest::IndexOf(b), g_flexpanelCount, 1000}) {
        RValue out;
        SetUndefined(&out);
        FLEXPANEL_GetStructForNodeId(index, &out);
        EXPECT_EQ(out.kind, uint32_t(VALUE_UNSET)) << index;
    }
    V out;
    FLEXPANEL_GetStructForNodeId(flextest::IndexOf(a), &out.v);
    EXPECT_EQ(Json(out), R"({"width":4})");
}

}  // namespace
