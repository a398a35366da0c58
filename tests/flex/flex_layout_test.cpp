// The flexbox layer's layout: the CSS cases against headless chromium (an
// independent layout engine, through css_oracle.py), and hand-computed
// tables for what CSS cannot say: rounding scales, measure modes and calls,
// dirty marks, static insets, overflow and aspect ratios; and relayout after
// edits against a fresh layout of the same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/flex/flexbox/flexbox.h"
#include "tests/flex/flex_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using flextest::Flex;
using flextest::V;

// Appends the node before its children, so index 0 is the node passed in and a subtree fills one
// unbroken run. The browser's boxes, the auto-margin indices and the `node` column of the inset
// table all rely on this numbering. `out` is not cleared first.
void PreOrder(YGNode* node, std::vector<YGNode*>* out) {
    out->push_back(node);
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) PreOrder(YGNodeGetChild(node, i), out);
}

// `st` must already hold an object, since `pObj` is used without a check. Callers also use the
// result without a null test, so every oracle case has to carry name, struct, autos and boxes.
const RValue* Field(const RValue* st, const char* name) { return st->pObj->FindValue(name); }

using FlexLayout = Flex;

TEST_F(FlexLayout, CssCasesAgreeWithChromium) {
    // The script's text is read and handed to the interpreter, so the test depends on the source
    // directory known at build time and not on the working directory.
    std::ifstream file(std::string(KV_SOURCE_DIR) + "/tests/flex/css_oracle.py");
    std::stringstream program;
    program << file.rdbuf();
    const kvtest::PythonResult run = kvtest::RunPython(program.str());
    // Status 77 is the customary exit code for a skipped test. Any other nonzero status fails
    // below and prints the script's output.
    if (run.status == 77) GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(run.status, 0) << run.out;
    V cases = flextest::Parse(run.out.c_str());
    ASSERT_EQ(cases.Kind(), uint32_t(VALUE_ARRAY));
    // No rounding (through the built-in: the configuration may not exist yet).
    flextest::Call("flexpanel_set_rounding_scale", {0});
    // Chromium keeps layout lengths in steps of 1/64 pixel, so a box may differ from ours by about
    // 0.0156. The extra 0.001 covers float error, which makes the limit about 0.0166.
    const float tolerance = 1.0f / 64 + 1e-3f;
    // A floor on the number of cases, so that an oracle that printed an empty or shortened array
    // cannot pass by comparing next to nothing.
    ASSERT_GE(cases.v.pRefArray->length, 60);
    for (int c = 0; c < cases.v.pRefArray->length; ++c) {
        const RValue* entry = &cases.v.pRefArray->m_Array[c];
        const std::string name = RValueText(Field(entry, "name"));
        YGNode* root = FLEXPANEL_Create_Node(nullptr);
        V text(*Field(entry, "struct"));
        // ErrorOf gives the text of the error raised, or an empty string. Stopping here names the
        // case whose struct was refused before its half-built tree is laid out.
        ASSERT_EQ(flextest::ErrorOf([&] { FLEXPANEL_Handle_Struct(root, &text.v); }), "") << name;
        std::vector<YGNode*> nodes;
        PreOrder(root, &nodes);
        // Each entry is a pair of pre-order node index and edge number. Auto margins are applied
        // through the layer's own setter after the tree exists, because the indices mean nothing
        // until PreOrder has run.
        const RValue* autos = Field(entry, "autos");
        for (int i = 0; i < autos->pRefArray->length; ++i) {
            const RValue* pair = &autos->pRefArray->m_Array[i];
            const int index = int(REAL_RValue_Ex(&pair->pRefArray->m_Array[0]));
            YGNodeStyleSetMarginAuto(nodes[size_t(index)], YGEdge(int(REAL_RValue_Ex(&pair->pRefArray->m_Array[1]))));
        }
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        const RValue* boxes = Field(entry, "boxes");
        // Both sides must have the same number of nodes before they are paired by position;
        // otherwise the loop would compare unrelated boxes or read past the array.
        ASSERT_EQ(size_t(boxes->pRefArray->length), nodes.size()) << name;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const RValue* box = &boxes->pRefArray->m_Array[i];
            // The order is left, top, width, height, the same as in `got`, and the letters of
            // "ltwh" name the component in a failure message.
            const float want[4] = {
                float(REAL_RValue_Ex(&box->pRefArray->m_Array[0])), float(REAL_RValue_Ex(&box->pRefArray->m_Array[1])),
                float(REAL_RValue_Ex(&box->pRefArray->m_Array[2])), float(REAL_RValue_Ex(&box->pRefArray->m_Array[3]))};
            // The root's own offset is taken as 0,0 and not read from the layout. The other nodes
            // use offsets relative to their parent.
            const float got[4] = {i ? YGNodeLayoutGetLeft(nodes[i]) : 0.0f, i ? YGNodeLayoutGetTop(nodes[i]) : 0.0f,
                                  YGNodeLayoutGetWidth(nodes[i]), YGNodeLayoutGetHeight(nodes[i])};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], tolerance)
                    << name << " node " << i << " "
                    << "ltwh"[k] << " (chromium " << want[0] << "," << want[1] << " " << want[2] << "x" << want[3]
                    << "; ours " << got[0] << "," << got[1] << " " << got[2] << "x" << got[3] << ")";
        }
    }
}

// ---- hand-computed tables (the layer alone) ----

struct Tree {
    // Shared by the nodes made through Node, so a scale set on it before the layout applies to the
    // whole tree.
    YGConfig* config = YGConfigNew();
    std::vector<YGNode*> nodes;
    // Nodes are freed one by one in creation order, a parent before its children, and the
    // configuration goes last because the nodes were created with it.
    ~Tree() {
        for (YGNode* n : nodes) YGNodeFree(n);
        YGConfigFree(config);
    }
    // NaN means the dimension is left unset, not set to an undefined value. The new node is
    // recorded in `nodes`, which owns it from then on.
    YGNode* Node(float w = NAN, float h = NAN) {
        YGNode* n = YGNodeNewWithConfig(config);
        if (!std::isnan(w)) YGNodeStyleSetWidth(n, w);
        if (!std::isnan(h)) YGNodeStyleSetHeight(n, h);
        nodes.push_back(n);
        return n;
    }
    // Inserts at the current child count, which appends. `nodes` keeps creation order, which
    // differs from pre-order once a child is added to an earlier sibling.
    YGNode* Child(YGNode* parent, float w = NAN, float h = NAN) {
        YGNode* n = Node(w, h);
        YGNodeInsertChild(parent, n, YGNodeGetChildCount(parent));
        return n;
    }
};

// The edges are rounded, not the width, which is the rounded right edge minus the rounded left. At
// scale 1, 10.3 and 30.7 become 10 and 31, so the width is 21. At scale 2 they become 10.5 and
// 30.5, giving 20, and at scale 4 they become 10.25 and 30.75, giving 20.5. Scale 0 turns rounding
// off.
TEST(FlexboxLayer, RoundingScales) {
    struct Row {
        float scale, left, width;
    };
    // A child at 10.3 with width 20.4 (its right edge at 30.7).
    for (const Row& r : {Row{1, 10, 21}, Row{2, 10.5f, 20}, Row{4, 10.25f, 20.5f}, Row{0, 10.3f, 20.4f}}) {
        Tree t;
        YGConfigSetPointScaleFactor(t.config, r.scale);
        YGNode* root = t.Node(100, 50);
        YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
        // The padding is what puts the child at a fractional offset; with a left of 0 the rounded
        // edges would not show how position and size interact.
        YGNodeStyleSetPadding(root, YGEdgeLeft, 10.3f);
        t.Child(root, 20.4f, 10);
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(t.nodes[1]), r.left) << r.scale;
        EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(t.nodes[1]), r.width) << r.scale;
        EXPECT_FLOAT_EQ(YGConfigGetPointScaleFactor(t.config), r.scale);
    }
}

struct MeasureCall {
    float w;
    YGMeasureMode wm;
    float h;
    YGMeasureMode hm;
};
// A global because the measure callback is a plain function with no room for test state. It is
// cleared before each layout whose calls are counted.
std::vector<MeasureCall> g_calls;
// Answers 30 by 10 whatever is offered, so a final size of 90 or 40 in the table below must come
// from the layout and not from the callback.
YGSize Measure30x10(YGNodeConstRef, float w, YGMeasureMode wm, float h, YGMeasureMode hm) {
    g_calls.push_back({w, wm, h, hm});
    return {30, 10};
}

bool SameCall(const MeasureCall& a, const MeasureCall& b) {
    // NaN stands for an unconstrained dimension and never equals itself, so two NaNs have to be
    // matched explicitly.
    auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.w, b.w) && a.wm == b.wm && same(a.h, b.h) && a.hm == b.hm;
}

TEST(FlexboxLayer, MeasureModesCallsAndCache) {
    struct Row {
        const char* name;
        YGFlexDirection direction;
        YGAlign align;
        float grow;
        // The expected calls in order. An extra, missing or swapped measurement fails the row even
        // when the final size is right.
        std::vector<MeasureCall> calls;
        float width, height;
    };
    // The root is 100 by 50 with padding 5, which leaves 90 by 40 inside. In "row grow" the
    // measured 30 is the base size and the free 60 goes to the single growing item, hence the
    // second call at exactly 90. In "column center" the first call yields a height of 10, which
    // the second then passes as exact.
    const Row rows[] = {
        // Stretched in a row of exact height: sized once, unconstrained along the row.
        {"row stretch",
         YGFlexDirectionRow,
         YGAlignStretch,
         0,
         {{NAN, YGMeasureModeUndefined, 40, YGMeasureModeExactly}},
         30,
         40},
        // Not stretched: content along the row, then its height at the final width.
        {"row start",
         YGFlexDirectionRow,
         YGAlignFlexStart,
         0,
         {{NAN, YGMeasureModeUndefined, 40, YGMeasureModeAtMost}, {30, YGMeasureModeExactly, 40, YGMeasureModeAtMost}},
         30,
         10},
        {"row grow",
         YGFlexDirectionRow,
         YGAlignFlexStart,
         1,
         {{NAN, YGMeasureModeUndefined, 40, YGMeasureModeAtMost}, {90, YGMeasureModeExactly, 40, YGMeasureModeAtMost}},
         90,
         10},
        // A column: the width is exact (stretch), the height unconstrained.
        {"column stretch",
         YGFlexDirectionColumn,
         YGAlignStretch,
         0,
         {{90, YGMeasureModeExactly, NAN, YGMeasureModeUndefined}},
         90,
         10},
        {"column center",
         YGFlexDirectionColumn,
         YGAlignCenter,
         0,
         {{90, YGMeasureModeAtMost, NAN, YGMeasureModeUndefined}, {90, YGMeasureModeAtMost, 10, YGMeasureModeExactly}},
         30,
         10},
    };
    for (const Row& r : rows) {
        Tree t;
        YGNode* root = t.Node(100, 50);
        YGNodeStyleSetPadding(root, YGEdgeAll, 5);
        YGNodeStyleSetFlexDirection(root, r.direction);
        YGNodeStyleSetAlignItems(root, r.align);
        YGNode* leaf = t.Child(root);
        YGNodeStyleSetFlexGrow(leaf, r.grow);
        YGNodeSetMeasureFunc(leaf, Measure30x10);
        g_calls.clear();
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        // Must stop the test on a mismatch, because the loop below indexes `g_calls` by the
        // expected count.
        ASSERT_EQ(g_calls.size(), r.calls.size()) << r.name;
        for (size_t i = 0; i < r.calls.size(); ++i)
            EXPECT_TRUE(SameCall(g_calls[i], r.calls[i]))
                << r.name << " call " << i << ": " << g_calls[i].w << "/" << g_calls[i].wm << " " << g_calls[i].h << "/"
                << g_calls[i].hm;
        EXPECT_EQ(YGNodeLayoutGetWidth(leaf), r.width) << r.name;
        EXPECT_EQ(YGNodeLayoutGetHeight(leaf), r.height) << r.name;
        // The cache answers a second layout; dirtying the leaf clears it.
        g_calls.clear();
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        EXPECT_TRUE(g_calls.empty()) << r.name;
        YGNodeMarkDirty(leaf);
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        // No style has changed since the first layout, so the same number of calls shows that the
        // dirty mark alone discarded the cached sizes.
        EXPECT_EQ(g_calls.size(), r.calls.size()) << r.name;
    }
}

TEST(FlexboxLayer, DirtyMarksReachTheRootOnly) {
    Tree t;
    YGNode* root = t.Node(100, 100);
    YGNode* a = t.Child(root);
    YGNode* b = t.Child(root);
    // The leaf hangs under `a`, which leaves `b` as the sibling branch that a mark travelling
    // upwards must not touch.
    YGNode* leaf = t.Child(a, 10, 10);
    YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
    for (YGNode* n : t.nodes) EXPECT_FALSE(YGNodeIsDirty(n));
    // The edits run in order on one leaf and add up. Each one differs from the style in force at
    // that point, since a setter given the current value marks nothing.
    const std::vector<std::function<void()>> edits = {
        [&] { YGNodeStyleSetWidth(leaf, 20); },
        [&] { YGNodeStyleSetMarginPercent(leaf, YGEdgeTop, 5); },
        [&] { YGNodeStyleSetMaxWidth(leaf, 50); },
        [&] { YGNodeStyleSetPosition(leaf, YGEdgeAll, 3); },
        [&] { YGNodeStyleSetDisplay(leaf, YGDisplayNone); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        edits[i]();
        EXPECT_TRUE(YGNodeIsDirty(leaf)) << i;
        EXPECT_TRUE(YGNodeIsDirty(a)) << i;
        EXPECT_TRUE(YGNodeIsDirty(root)) << i;
        EXPECT_FALSE(YGNodeIsDirty(b)) << i;
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        // The layout has to clear the marks here, or the checks on the next edit would pass on
        // leftovers from this one.
        EXPECT_FALSE(YGNodeIsDirty(root)) << i;
        // The same value again, and clearing what is clear, dirty nothing.
        edits[i]();
        EXPECT_FALSE(YGNodeIsDirty(leaf)) << i;
    }
    YGNodeStyleSetMinHeightUndefined(leaf);
    YGNodeStyleSetMaxHeightUndefined(leaf);
    // The fourth edit set the position of YGEdgeAll, not of YGEdgeLeft, so the left slot is still
    // undefined and clearing it changes nothing.
    YGNodeStyleSetPositionUndefined(leaf, YGEdgeLeft);
    EXPECT_FALSE(YGNodeIsDirty(leaf));
    // The third edit left the maximum width at 50, so this clearing is a real change and the mark
    // climbs to the root again.
    YGNodeStyleSetMaxWidthUndefined(leaf);
    EXPECT_TRUE(YGNodeIsDirty(root));
    EXPECT_TRUE(std::isnan(YGNodeStyleGetMaxWidth(leaf).value));
    EXPECT_EQ(YGNodeStyleGetMaxWidth(leaf).unit, YGUnitUndefined);
}

TEST(FlexboxLayer, InsetsOverflowAndAspectRatio) {
    struct Row {
        const char* name;
        std::function<void(Tree&, YGNode* root)> build;
        int node;  // pre-order index of the node checked (root 0)
        float left, top, width, height;
        // Read from the root whichever node's box is checked, so a row can state that an overflow
        // deeper down is reported at the top.
        bool rootOverflow;
    };
    const Row rows[] = {
        {"static ignores insets",
         [](Tree& t, YGNode* root) {
             YGNode* c = t.Child(root, 20, 20);
             YGNodeStyleSetPositionType(c, YGPositionTypeStatic);
             YGNodeStyleSetPosition(c, YGEdgeLeft, 10);
             YGNodeStyleSetPosition(c, YGEdgeTop, 10);
         },
         1, 0, 0, 20, 20, false},
        {"relative shifts",
         [](Tree& t, YGNode* root) {
             YGNode* c = t.Child(root, 20, 20);
             YGNodeStyleSetPosition(c, YGEdgeLeft, 10);
             // With no top inset, a bottom inset of 4 moves the box up, which gives the top of -4.
             YGNodeStyleSetPosition(c, YGEdgeBottom, 4);
         },
         1, 10, -4, 20, 20, false},
        {"overflow without shrink",
         [](Tree& t, YGNode* root) {
             // The two items need 120 of the 100 available and do not shrink by default, so the
             // second one starts at 60 and ends at 120, past the root's edge.
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
             t.Child(root, 60, 10);
             t.Child(root, 60, 10);
         },
         2, 60, 0, 60, 10, true},
        {"shrinking leaves no overflow",
         [](Tree& t, YGNode* root) {
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
             // The excess of 20 is split evenly because base sizes and shrink factors are equal.
             // Each item loses 10, so the second is 50 wide and starts at 50.
             YGNodeStyleSetFlexShrink(t.Child(root, 60, 10), 1);
             YGNodeStyleSetFlexShrink(t.Child(root, 60, 10), 1);
         },
         2, 50, 0, 50, 10, false},
        {"overflow of a grandchild reaches the root",
         [](Tree& t, YGNode* root) {
             YGNode* inner = t.Child(root, 50, 50);
             // The inner box fits the root, and only its 80-high child sticks out of the 50-high
             // parent. The flag therefore has to be passed up from the inner node.
             t.Child(inner, 10, 80);
         },
         1, 0, 0, 50, 50, true},
        {"ratio gives the height",
         [](Tree& t, YGNode* root) {
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             // The ratio is width over height, so a width of 40 gives a height of 20; two rows
             // further on, a height of 30 gives a width of 60 the same way.
             YGNodeStyleSetAspectRatio(t.Child(root, 40), 2);
         },
         1, 0, 0, 40, 20, false},
        {"ratio gives the width in a row",
         [](Tree& t, YGNode* root) {
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNodeStyleSetAspectRatio(t.Child(root, NAN, 30), 2);
         },
         1, 0, 0, 60, 30, false},
        {"ratio of a flexed item",
         [](Tree& t, YGNode* root) {
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNode* c = t.Child(root);
             // Growing settles the width at 100 first, and the ratio of 4 then gives a height of
             // 25.
             YGNodeStyleSetFlexGrow(c, 1);
             YGNodeStyleSetAspectRatio(c, 4);
         },
         1, 0, 0, 100, 25, false},
    };
    for (const Row& r : rows) {
        Tree t;
        YGNode* root = t.Node(100, 100);
        r.build(t, root);
        YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
        std::vector<YGNode*> order;
        PreOrder(root, &order);
        YGNode* n = order[size_t(r.node)];
        EXPECT_EQ(YGNodeLayoutGetLeft(n), r.left) << r.name;
        EXPECT_EQ(YGNodeLayoutGetTop(n), r.top) << r.name;
        EXPECT_EQ(YGNodeLayoutGetWidth(n), r.width) << r.name;
        EXPECT_EQ(YGNodeLayoutGetHeight(n), r.height) << r.name;
        EXPECT_EQ(YGNodeLayoutGetHadOverflow(root), r.rootOverflow) << r.name;
        // The right value is the far edge measured from the parent's left side, not an inset from
        // the parent's right side.
        EXPECT_EQ(YGNodeLayoutGetRight(n), r.left + r.width) << r.name;
    }
}

// A random mixed tree; `seed` decides its shape and styles.
void BuildRandom(Tree& t, YGNode* parent, std::mt19937& rng, int depth) {
    // At depth 0 the recursion ends without drawing a number. Otherwise a node gets 0 to 4
    // children.
    const int kids = depth == 0 ? 0 : int(rng() % 5);
    for (int i = 0; i < kids; ++i) {
        YGNode* c = t.Child(parent);
        // The draws must happen in the same order for the same seed, because the relayout test
        // builds two trees that have to match. A new draw changes the trees of every seed but
        // keeps the pair equal.
        switch (rng() % 4) {
        case 0:
            YGNodeStyleSetWidth(c, float(rng() % 60));
            break;
        case 1:
            YGNodeStyleSetFlexGrow(c, float(rng() % 3));
            break;
        case 2:
            YGNodeStyleSetWidthPercent(c, float(rng() % 80));
            break;
        default:
            break;
        }
        if (rng() % 2) YGNodeStyleSetHeight(c, float(5 + rng() % 30));
        if (rng() % 3 == 0) YGNodeStyleSetFlexDirection(c, YGFlexDirectionRow);
        if (rng() % 4 == 0) YGNodeStyleSetFlexWrap(c, YGWrapWrap);
        if (rng() % 4 == 0) YGNodeStyleSetFlexShrink(c, 1);
        if (rng() % 5 == 0) YGNodeStyleSetMargin(c, YGEdgeAll, float(rng() % 6));
        // The range 1 to 4 runs from flex-start to stretch and leaves out auto and baseline.
        if (rng() % 5 == 0) YGNodeStyleSetAlignItems(c, YGAlign(1 + rng() % 4));
        if (rng() % 5 == 0) YGNodeStyleSetJustifyContent(c, YGJustify(rng() % 6));
        BuildRandom(t, c, rng, depth - 1);
    }
}

// Writes four floats for each node in pre-order, so value `k` in a failure message belongs to node
// k / 4 and component k % 4.
void Boxes(YGNode* n, std::vector<float>* out) {
    out->insert(out->end(),
                {YGNodeLayoutGetLeft(n), YGNodeLayoutGetTop(n), YGNodeLayoutGetWidth(n), YGNodeLayoutGetHeight(n)});
    for (uint32_t i = 0; i < YGNodeGetChildCount(n); ++i) Boxes(YGNodeGetChild(n, i), out);
}

// Relayout after an edit gives what a fresh layout of the edited tree gives.
TEST(FlexboxLayer, RelayoutMatchesFreshLayout) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Tree a, b;
        // Two generators with one seed, because a shared one would give the second tree different
        // numbers.
        std::mt19937 ra(seed), rb(seed);
        YGNode* rootA = a.Node(400, NAN);
        YGNode* rootB = b.Node(400, NAN);
        BuildRandom(a, rootA, ra, 4);
        BuildRandom(b, rootB, rb, 4);
        ASSERT_EQ(a.nodes.size(), b.nodes.size());
        // This tree is laid out before the edits so that its caches are filled. The other is laid
        // out once, after all the edits, and has no earlier results to reuse.
        YGNodeCalculateLayout(rootA, NAN, NAN, YGDirectionLTR);
        std::mt19937 edit(seed * 7);
        for (int step = 0; step < 5; ++step) {
            // Index 0 is possible, so the root's own width can be edited too. Both trees were
            // built in the same order, so one index names the same node in each.
            const size_t i = edit() % a.nodes.size();
            const float w = float(edit() % 90);
            YGNodeStyleSetWidth(a.nodes[i], w);
            YGNodeStyleSetWidth(b.nodes[i], w);
            YGNodeCalculateLayout(rootA, NAN, NAN, YGDirectionLTR);
        }
        YGNodeCalculateLayout(rootB, NAN, NAN, YGDirectionLTR);
        std::vector<float> boxesA, boxesB;
        Boxes(rootA, &boxesA);
        Boxes(rootB, &boxesB);
        ASSERT_EQ(boxesA.size(), boxesB.size());
        // Compared exactly, without a tolerance: reusing cached results must not change even the
        // last bit of a box.
        for (size_t k = 0; k < boxesA.size(); ++k) ASSERT_EQ(boxesA[k], boxesB[k]) << "seed " << seed << " value " << k;
    }
}

}  // namespace
