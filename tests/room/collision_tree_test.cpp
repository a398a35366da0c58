// The collision R-tree: splits, removal with reinsertion, searches by
// rectangle and segment, boxes that are not finite, the debug drawing, the
// node pool, and the per-domain trees with their instance lists.
#include "runtime/room/collision_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "runtime/room/collision_tree_domains.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using Tree = RTree<int>;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Unit boxes 10 apart along a row: entry i at x = 10 i.
RTreeRect RowBox(int i) { return {10.0f * float(i), 0, 10.0f * float(i) + 1, 1}; }

std::vector<int> Found(const Tree& t, const RTreeRect& r) {
    std::vector<int> ids;
    int32_t count = 0;
    t.Search(r, count, [&](int id) {
        ids.push_back(id);
        return true;
    });
    EXPECT_EQ(count, int32_t(ids.size()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int> FoundOnLine(const Tree& t, const RTreeLine& l) {
    std::vector<int> ids;
    int32_t count = 0;
    t.SearchLine(l, count, [&](int id, const RTreeRect&) {
        ids.push_back(id);
        return true;
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

constexpr RTreeRect kEverything = {-1e30f, -1e30f, 1e30f, 1e30f};

TEST(CollisionTree, SeventhInsertionSplitsTheRootLeaf) {
    Tree t;
    for (int i = 0; i < 6; ++i) t.Insert(RowBox(i), i);
    EXPECT_EQ(t.RootLevel(), 0);
    EXPECT_EQ(t.Root()->m_count, 6);
    t.Insert(RowBox(6), 6);
    ASSERT_EQ(t.RootLevel(), 1);
    ASSERT_EQ(t.Root()->m_count, 2);
    const int a = t.Root()->slot[0].child->m_count, b = t.Root()->slot[1].child->m_count;
    EXPECT_GE(a, 2);
    EXPECT_GE(b, 2);
    EXPECT_EQ(a + b, 7);
    EXPECT_EQ(t.Validate(), nullptr);
    EXPECT_EQ(Found(t, kEverything), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The quadratic split on fixed layouts; the stored order follows the buffer
// order (six old branches, then the new one).
TEST(CollisionTree, QuadraticSplit) {
    struct Case {
        const char* name;
        bool equalBoxes;
        std::vector<int> left, right;
    };
    const Case cases[] = {
        // The two ends seed the groups and every box joins the nearer end.
        {"a row", false, {0, 1, 2, 3}, {4, 5, 6}},
        // Every pair wastes the same: the first pair seeds; ties go to group
        // 0 until it holds all it may (7 - 2), the rest to group 1.
        {"equal boxes", true, {0, 2, 3, 4, 5}, {1, 6}},
    };
    for (const Case& c : cases) {
        Tree t;
        for (int i = 0; i < 7; ++i) t.Insert(c.equalBoxes ? RTreeRect{5, 5, 9, 9} : RowBox(i), i);
        std::vector<int> groups[2];
        for (int g = 0; g < 2; ++g) {
            const auto* leaf = t.Root()->slot[g].child;
            for (int i = 0; i < leaf->m_count; ++i) groups[g].push_back(leaf->slot[i].data);
        }
        EXPECT_EQ(groups[0], c.left) << c.name;
        EXPECT_EQ(groups[1], c.right) << c.name;
    }
}

// Leaves {0-3} (x 0-31) and {4-6} (x 40 to the last box's right edge); a
// point at x 35.5 enlarges both leaves by 4.5, so the smaller area decides,
// and a full tie keeps the earlier branch.
TEST(CollisionTree, InsertionPicksLeastEnlargementThenLeastArea) {
    struct Case {
        const char* name;
        float lastRight;  // right edge of entry 6
        int leaf;         // branch of the root that takes the point
    };
    const Case cases[] = {
        {"equal enlargement, second leaf smaller", 61, 1},
        {"equal enlargement and area", 71, 0},
    };
    for (const Case& c : cases) {
        Tree t;
        for (int i = 0; i < 6; ++i) t.Insert(RowBox(i), i);
        t.Insert({60, 0, c.lastRight, 1}, 6);
        const auto* root = t.Root();
        ASSERT_EQ(root->m_count, 2) << c.name;
        ASSERT_EQ(root->slot[0].child->m_count, 4) << c.name;
        t.Insert({35.5f, 0.5f, 35.5f, 0.5f}, 7);
        const auto* leaf = root->slot[c.leaf].child;
        bool found = false;
        for (int i = 0; i < leaf->m_count; ++i) found |= leaf->slot[i].data == 7;
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(t.Validate(), nullptr) << c.name;
    }
}

TEST(CollisionTree, RemovalDissolvesAnUnderfullLeafAndCollapsesTheRoot) {
    Tree t;
    for (int i = 0; i < 7; ++i) t.Insert(RowBox(i), i);  // leaves {0-3} and {4-6}
    EXPECT_FALSE(t.RemoveRect(RowBox(5), 5));
    EXPECT_FALSE(t.RemoveRect(RowBox(6), 6));  // {4} dissolves, 4 is reinserted
    EXPECT_EQ(t.Validate(), nullptr);
    // The root kept one internal branch and was replaced by that leaf.
    EXPECT_EQ(t.RootLevel(), 0);
    EXPECT_EQ(t.Root()->m_count, 5);
    EXPECT_EQ(Found(t, kEverything), (std::vector<int>{0, 1, 2, 3, 4}));
    // A removed entry's slot is taken by the node's last branch.
    Tree u;
    for (int i = 0; i < 4; ++i) u.Insert(RowBox(i), i);
    EXPECT_FALSE(u.RemoveRect(RowBox(1), 1));
    std::vector<int> order;
    for (int i = 0; i < u.Root()->m_count; ++i) order.push_back(u.Root()->slot[i].data);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 2}));
}

TEST(CollisionTree, RemovalFindsTheEntryByItsData) {
    struct Case {
        const char* name;
        RTreeRect given;
        bool found;
    };
    const Case cases[] = {
        {"exact rectangle", RowBox(30), true},
        {"rectangle overlapping the stored one", {300.5f, 0.5f, 400, 40}, true},
        {"touching its corner", {301, 1, 302, 2}, true},
        {"rectangle apart from it", {500, 500, 501, 501}, false},
    };
    for (const Case& c : cases) {
        Tree t;
        for (int i = 0; i < 50; ++i) t.Insert(RowBox(i), i);
        EXPECT_EQ(t.RemoveRect(c.given, 30), !c.found) << c.name;
        EXPECT_EQ(t.Size(), c.found ? 49 : 50) << c.name;
        EXPECT_EQ(t.Validate(), nullptr) << c.name;
        // The whole-tree fallback finds it wherever the rectangle points.
        if (!c.found) {
            EXPECT_TRUE(t.RemoveWithFallback(c.given, 30)) << c.name;
        }
        EXPECT_TRUE(t.RemoveRect(RowBox(30), 30)) << c.name << ": removed twice";
        EXPECT_FALSE(t.RemoveWithFallback(RowBox(30), 30)) << c.name;
        EXPECT_EQ(t.Size(), 49) << c.name;
    }
}

TEST(CollisionTree, RectangleSearchCountsTouchingEdges) {
    struct Case {
        const char* name;
        RTreeRect query;
        bool found;
    };
    const RTreeRect box = {10, 10, 20, 20};
    const Case cases[] = {
        {"inside", {12, 12, 13, 13}, true},
        {"covering", {0, 0, 30, 30}, true},
        {"touching the right edge", {20, 12, 25, 13}, true},
        {"touching the left edge", {5, 12, 10, 13}, true},
        {"touching the bottom edge", {12, 20, 13, 25}, true},
        {"touching a corner", {20, 20, 21, 21}, true},
        {"a point on the top edge", {15, 10, 15, 10}, true},
        {"just past the right edge", {20.001f, 12, 25, 13}, false},
        {"just above", {12, 0, 13, 9.999f}, false},
        {"NaN query", {kNaN, 0, 100, 100}, false},
        {"infinite query", {-kInf, -kInf, kInf, kInf}, true},
    };
    Tree t;
    t.Insert(box, 1);
    for (const Case& c : cases) EXPECT_EQ(Found(t, c.query).size(), c.found ? 1u : 0u) << c.name;
}

TEST(CollisionTree, SegmentSearchWidensTheMaximumSidesByOneUnit) {
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        bool found;
    };
    // The box covers x 10-20, y 10-20; the segment test reaches x 21, y 21.
    const Case cases[] = {
        {"through, left to right", 0, 15, 30, 15, true},
        {"through, right to left", 30, 15, 0, 15, true},
        {"diagonal, either way", 0, 0, 30, 30, true},
        {"diagonal reversed", 30, 30, 0, 0, true},
        {"steep, downward and leftward", 16, 40, 14, -10, true},
        {"vertical through", 15, 0, 15, 30, true},
        {"starting one unit beyond the right edge", 21, 15, 40, 15, false},
        {"starting just inside the widened edge", 20.5f, 15, 40, 15, true},
        {"one unit below the bottom edge", 0, 21, 30, 21, false},
        {"just inside the widened bottom", 0, 20.5f, 30, 20.5f, true},
        {"ending before the left edge", 0, 15, 9.5f, 15, false},
        {"above", 0, 5, 30, 5, false},
        {"passing the corner outside", 0, 12, 12, 0, false},
        {"clipped on both sides, crossing the top", 0, 0, 30, 40, true},
        {"a point inside", 15, 15, 15, 15, true},
        {"NaN end", 0, 15, kNaN, 15, false},
        {"infinite end", -kInf, 15, kInf, 15, true},
    };
    Tree t;
    t.Insert({10, 10, 20, 20}, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(FoundOnLine(t, RTreeLine::FromPoints(c.x1, c.y1, c.x2, c.y2)).size(), c.found ? 1u : 0u) << c.name;
        if (!std::isnan(c.x2) && !std::isinf(c.x1)) {
            EXPECT_EQ(Overlap(RTreeLine::FromPoints(c.x1, c.y1, c.x2, c.y2), RTreeRect{10, 10, 20, 20}), c.found)
                << c.name;
        }
    }
}

TEST(CollisionTree, CallbackReturningFalseStopsTheWholeSearch) {
    Tree t;
    for (int i = 0; i < 100; ++i) t.Insert(RowBox(i), i);
    int calls = 0;
    int32_t count = 0;
    EXPECT_FALSE(t.Search(kEverything, count, [&](int) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(count, 1);
    calls = 0;
    count = 0;
    EXPECT_FALSE(t.SearchLine(RTreeLine::FromPoints(-5, 0.5f, 2000, 0.5f), count,
                              [&](int, const RTreeRect&) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
    // Without stopping: every hit, in tree order, counted.
    count = 0;
    EXPECT_TRUE(t.Search(kEverything, count, [](int) { return true; }));
    EXPECT_EQ(count, 100);
    EXPECT_EQ(t.Count(RTreeRect{0, 0, 95, 1}), 10);
}

// A node's lane-parallel segment test answers as the one-box test for every
// branch in use, whatever the unused lanes hold, at four lanes and (where the
// processor has them) eight. The regimes put segment
// ends and slopes on box sides and widened edges (half units), box sides a
// few ulps either side of the y the one-box test computes for the segment
// there, huge, tiny and subnormal coordinates, and near-vertical segments.
TEST(CollisionTree, NodeLineMaskAgreesWithTheOneBoxTest) {
    std::mt19937 rng(7);
    const auto real = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    const auto ulps = [&](float v, int most) {
        for (int k = int(rng() % unsigned(2 * most + 1)) - most; k != 0; k += k > 0 ? -1 : 1)
            v = std::nextafter(v, k > 0 ? kInf : -kInf);
        return v;
    };
    struct Regime {
        const char* name;
        RTreeLine (*segment)(std::mt19937&);
        float scale;       // box coordinates are real(-scale, scale) around the segment's start
        bool nearSegment;  // a box side sits on the segment's y at one of the box's x sides
    };
    const auto lattice = [](std::mt19937& r) {
        const auto half = [&] { return float(int(r() % 13) - 6) * 0.5f; };
        return RTreeLine::FromPoints(half(), half(), half(), half());
    };
    const auto ordinary = [](std::mt19937& r) {
        std::uniform_real_distribution<float> d(0, 100);
        return RTreeLine::FromPoints(d(r), d(r), d(r), d(r));
    };
    const auto huge = [](std::mt19937& r) {
        std::uniform_real_distribution<float> d(-1e18f, 1e18f);
        return RTreeLine::FromPoints(d(r), d(r), d(r), d(r));
    };
    const auto tiny = [](std::mt19937& r) {
        std::uniform_real_distribution<float> d(-1e-37f, 1e-37f);
        return RTreeLine::FromPoints(d(r), d(r), d(r), d(r));
    };
    const auto steep = [](std::mt19937& r) {
        const float widths[] = {0, 1e-45f, 1e-40f, 1e-30f, 1e-7f, 0.01f};
        std::uniform_real_distribution<float> d(0, 100);
        const float x = d(r), y = d(r);
        return RTreeLine::FromPoints(x, y, x + widths[r() % 6], y + (d(r) - 50) * 1e3f);
    };
    const Regime regimes[] = {
        {"half units", lattice, 0, false},
        {"ordinary", ordinary, 100, false},
        {"sides on the segment", ordinary, 100, true},
        {"huge", huge, 1e18f, true},
        {"tiny and subnormal", tiny, 1e-37f, true},
        {"near vertical", steep, 60, true},
    };
    Tree::Node node{};
    for (const Regime& regime : regimes) {
        for (int round = 0; round < 20000; ++round) {
            const RTreeLine l = regime.segment(rng);
            const float x1 = l.x + l.vx, y1 = l.y + l.vy;
            for (int i = 0; i < Tree::kLanes; ++i) {
                if (regime.scale == 0) {
                    const RTreeLine corners = lattice(rng);
                    node.SetBounds(
                        i, RTreeRect::FromBox(corners.x, corners.y, corners.x + corners.vx, corners.y + corners.vy));
                    continue;
                }
                const float s = regime.scale;
                RTreeRect r =
                    RTreeRect::FromBox(l.x + real(-s, s), l.y + real(-s, s), l.x + real(-s, s), l.y + real(-s, s));
                if (regime.nearSegment && l.vx > 0) {
                    // The y the one-box test takes at the box's left or right side.
                    const float xs = r.minX > l.x ? r.minX : l.x;
                    const float ya = r.minX > l.x ? l.y + (y1 - l.y) * (r.minX - l.x) / (x1 - l.x) : l.y;
                    const float yb = x1 > r.maxX ? y1 + (y1 - ya) * (r.maxX - x1) / (x1 - xs) : y1;
                    const float at = rng() % 2 ? ya : yb;
                    if (std::isfinite(at) && rng() % 2)
                        r.minY = std::min(ulps(at, 3), r.maxY);
                    else if (std::isfinite(at))
                        r.maxY = std::max(ulps(at - 1, 3), r.minY);
                }
                ASSERT_TRUE(RTreeSanitizeRect(r));
                node.SetBounds(i, r);
            }
            node.m_count = int32_t(rng() % (Tree::kLanes + 1));
            if (node.m_count > 6) node.m_count = 6;
            unsigned expected = 0;
            for (int i = 0; i < node.m_count; ++i)
                expected |= unsigned(RTreeSegmentMeets(l.x, l.y, x1, y1, node.Bounds(i))) << i;
            ASSERT_EQ(node.LineMask(l.x, l.y, x1, y1), expected)
                << regime.name << " round " << round << " segment " << l.x << "," << l.y << " to " << x1 << "," << y1;
#if defined(KV_RTREE_AVX2)
            if (kRTreeHasAvx2) {
                ASSERT_EQ(node.LineMaskEight(l.x, l.y, x1, y1), expected)
                    << "eight lanes, " << regime.name << " round " << round;
            }
#endif
        }
    }
}

TEST(CollisionTree, LineGivesTheEntryRectangleToTheCallback) {
    Tree t;
    t.Insert({3, 4, 1, 2}, 7);  // stored normalised
    std::vector<RTreeRect> seen;
    int32_t count = 0;
    t.SearchLine(RTreeLine::FromPoints(0, 3, 5, 3), count, [&](int, const RTreeRect& r) {
        seen.push_back(r);
        return true;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (RTreeRect{1, 2, 3, 4}));
}

// Boxes that are not finite: a NaN keeps the entry off the tree (searches
// never report it, removal still finds it); infinities and huge values are
// clamped so that every area stays finite.
TEST(CollisionTree, BoxesThatAreNotFinite) {
    struct Case {
        const char* name;
        RTreeRect box;
        bool parked;
        bool foundNearOrigin;
    };
    const Case cases[] = {
        {"NaN left", {kNaN, 0, 1, 1}, true, false},
        {"NaN bottom", {0, 0, 1, kNaN}, true, false},
        {"all NaN", {kNaN, kNaN, kNaN, kNaN}, true, false},
        {"infinite right", {0, 0, kInf, 1}, false, true},
        {"infinite everywhere", {-kInf, -kInf, kInf, kInf}, false, true},
        {"reversed infinities", {kInf, kInf, -kInf, -kInf}, false, true},
        {"far but finite", {1e30f, 1e30f, 3e38f, 3e38f}, false, false},
    };
    for (const Case& c : cases) {
        Tree t;
        for (int i = 0; i < 40; ++i) t.Insert(RowBox(i), i);
        t.Insert(c.box, 99);
        EXPECT_EQ(t.Validate(), nullptr) << c.name;
        EXPECT_EQ(t.Size(), 41) << c.name;
        EXPECT_EQ(t.ParkedCount(), c.parked ? 1 : 0) << c.name;
        const RTreeRect cover = t.Cover();
        EXPECT_TRUE(std::isfinite(RectVolume(cover))) << c.name;
        const std::vector<int> near = Found(t, {0.5f, 0.5f, 0.6f, 0.6f});
        EXPECT_EQ(std::count(near.begin(), near.end(), 99), c.foundNearOrigin ? 1 : 0) << c.name;
        const std::vector<int> all = Found(t, {-kInf, -kInf, kInf, kInf});
        EXPECT_EQ(std::count(all.begin(), all.end(), 99), c.parked ? 0 : 1) << c.name;
        // More entries go in around it without harm.
        for (int i = 40; i < 80; ++i) t.Insert(RowBox(i), i);
        EXPECT_EQ(t.Validate(), nullptr) << c.name;
        // Removal by the box given, by a finite box the entry moved from,
        // or by NaN: each finds it.
        for (RTreeRect by : {c.box, RTreeRect{0, 0, 1, 1}, RTreeRect{kNaN, kNaN, kNaN, kNaN}}) {
            Tree u;
            for (int i = 0; i < 40; ++i) u.Insert(RowBox(i), i);
            u.Insert(c.box, 99);
            EXPECT_TRUE(u.RemoveWithFallback(by, 99)) << c.name;
            EXPECT_EQ(u.Size(), 40) << c.name;
            EXPECT_EQ(u.ParkedCount(), 0) << c.name;
            EXPECT_EQ(u.Validate(), nullptr) << c.name;
        }
        EXPECT_FALSE(t.RemoveRect(c.box, 99)) << c.name;
        EXPECT_EQ(t.Size(), 80) << c.name;
    }
}

TEST(CollisionTree, BoxRectangleIsNormalisedAndKeepsANaN) {
    EXPECT_EQ(RTreeRect::FromBox(5, 8, 1, 2), (RTreeRect{1, 2, 5, 8}));
    EXPECT_EQ(RTreeRect::FromBox(-kInf, 2, 1, 8), (RTreeRect{-kInf, 2, 1, 8}));
    for (int which = 0; which < 4; ++which) {
        float v[4] = {1, 2, 5, 8};
        v[which] = kNaN;
        const RTreeRect r = RTreeRect::FromBox(v[0], v[1], v[2], v[3]);
        EXPECT_TRUE(std::isnan(r.minX) && std::isnan(r.minY) && std::isnan(r.maxX) && std::isnan(r.maxY)) << which;
        Tree t;
        t.Insert(r, 1);
        EXPECT_EQ(t.ParkedCount(), 1) << which;
    }
}

TEST(CollisionTree, ValidateNamesTheBrokenRule) {
    struct Case {
        const char* name;
        void (*corrupt)(Tree::Node* root);
        const char* why;
    };
    const Case cases[] = {
        {"child level", [](Tree::Node* r) { r->slot[0].child->m_level = 3; },
         "child level is not one below its parent"},
        {"negative level", [](Tree::Node* r) { r->slot[1].child->m_level = -1; },
         "child level is not one below its parent"},
        {"stale bounds", [](Tree::Node* r) { r->quad[0].maxX[0] += 5; }, "branch bounds differ from the child's cover"},
        {"underfull", [](Tree::Node* r) { r->slot[0].child->m_count = 1; }, "node below the minimum fill"},
        {"reversed box",
         [](Tree::Node* r) { std::swap(r->slot[0].child->quad[0].minX[0], r->slot[0].child->quad[0].maxX[0]); },
         "rectangle not normalised"},
        {"internal root of one", [](Tree::Node* r) { r->m_count = 1; }, "internal root with fewer than 2 branches"},
    };
    for (const Case& c : cases) {
        Tree t;
        for (int i = 0; i < 7; ++i) t.Insert(RowBox(i), i);
        ASSERT_EQ(t.Validate(), nullptr);
        c.corrupt(const_cast<Tree::Node*>(t.Root()));
        const char* why = t.Validate();
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_STREQ(why, c.why) << c.name;
    }
}

#ifndef NDEBUG
// Inserts into a tree whose leaves claim a negative level.
void InsertBelowCorruptLeaves() {
    Tree t;
    for (int i = 0; i < 7; ++i) t.Insert(RowBox(i), i);
    auto* root = const_cast<Tree::Node*>(t.Root());
    root->slot[0].child->m_level = -1;
    root->slot[1].child->m_level = -1;
    t.Insert(RowBox(8), 8);
}

// Three branches cannot make two groups of at least two.
void SplitThreeWithMinimumTwo() {
    const RTreeRect rects[3] = {{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}};
    int8_t partition[3];
    RTreeChoosePartition(rects, 3, 2, partition);
}

TEST(CollisionTreeDeathTest, InvariantsAreAssertedInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RectVolume({2, 0, 1, 1}), "volume is negative");
    EXPECT_DEATH(InsertBelowCorruptLeaves(), "insertion level above the node");
    EXPECT_DEATH(SplitThreeWithMinimumTwo(), "minFill");
}
#else
TEST(CollisionTreeDeathTest, InvariantsAreAssertedInDebugBuilds) { GTEST_SKIP() << "asserts are compiled out"; }
#endif

TEST(CollisionTree, DrawOutlinesLevelsAndClippedEntries) {
    struct Line {
        float x1, y1, x2, y2;
        RTreeColour c;
    };
    Tree t;
    for (int i = 0; i < 7; ++i) t.Insert(RowBox(i), i);  // leaves x 0-31 and x 40-61
    std::vector<Line> lines;
    t.Draw({0, 0, 35, 35}, [&](float x1, float y1, float x2, float y2, RTreeColour c) {
        lines.push_back({x1, y1, x2, y2, c});
    });
    // Two level-1 outlines, grown by one unit, and the four entries of the
    // leaf inside the clip; the other leaf is outlined but not entered.
    ASSERT_EQ(lines.size(), 4u * (2 + 4));
    EXPECT_EQ(lines[0].c.colour, 0x00FF00u);
    EXPECT_EQ(lines[0].c.alpha, 1.0f);
    EXPECT_EQ(lines[0].x1, -1.0f);  // left edge of {0,0,31,1} grown by 1
    EXPECT_EQ(lines[0].y2, 2.0f);
    EXPECT_EQ(lines[4].c.colour, 0xFFFFFFu);  // entry 0 follows its leaf's outline
    EXPECT_EQ(lines[4].x1, 0.0f);
    EXPECT_EQ(lines[20].c.colour, 0x00FF00u);  // the second leaf's outline comes last
    EXPECT_EQ(lines[20].x1, 39.0f);
    // Level colours: 1-11 opaque from the table, later ones invisible.
    EXPECT_EQ(RTreeLevelColour(2).colour, 0xFF0000u);
    EXPECT_EQ(RTreeLevelColour(11).colour, 0x880088u);
    EXPECT_EQ(RTreeLevelColour(12).alpha, 0.0f);
}

TEST(CollisionTree, PoolRecyclesNodesWithoutAllocating) {
    Tree t(16);
    EXPECT_EQ(t.BlockCount(), 1);  // the first block comes with the tree
    int blocks = 0;
    for (int round = 0; round < 4; ++round) {  // the same inserts and removals each round
        for (int i = 0; i < 500; ++i) t.Insert(RowBox(i), i);
        EXPECT_EQ(t.Validate(), nullptr);
        for (int i = 0; i < 500; ++i) ASSERT_FALSE(t.RemoveRect(RowBox(499 - i), 499 - i));
        EXPECT_EQ(t.Size(), 0);
        if (round == 0) blocks = t.BlockCount();
    }
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(t.BlockCount(), blocks);
}

// ---------------------------------------------------------------------------
// Domains
// ---------------------------------------------------------------------------

CInstance* Fake(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 64); }

class CollisionDomains : public ::testing::Test {
protected:
    void TearDown() override {
        s_dirty_list.Clear();
        s_test_list.Clear();
        DeleteCollisionTrees();
    }
};

TEST_F(CollisionDomains, DomainFollowsTheLayerKind) {
    using namespace collision_flags;
    struct Case {
        uint32_t flags;
        int passKind;
        uint32_t expectFlags;
        CollisionDomain domain;
    };
    const Case cases[] = {
        {0x20, 1, 0x20, COLLISION_DOMAIN_ROOM},
        {kUILayer | kGuiUILayer | 0x20, 1, 0x20, COLLISION_DOMAIN_ROOM},
        {0x20, 2, kUILayer | 0x20, COLLISION_DOMAIN_UI_VIEW},
        {kGuiUILayer, 2, kUILayer, COLLISION_DOMAIN_UI_VIEW},
        {0, 4, kUILayer | kGuiUILayer, COLLISION_DOMAIN_UI_GUI},
        {kUILayer, 3, kUILayer, COLLISION_DOMAIN_UI_VIEW},  // unknown kind: unchanged
    };
    for (const Case& c : cases) {
        const uint32_t flags = CollisionFlagsForLayerKind(c.flags, c.passKind);
        EXPECT_EQ(flags, c.expectFlags) << c.passKind;
        EXPECT_EQ(CollisionDomainFromFlags(flags), c.domain) << c.passKind;
    }
    EXPECT_EQ(CollisionDomainFromFlags(kGuiUILayer), COLLISION_DOMAIN_UI_GUI);  // the GUI bit alone
    EXPECT_EQ(g_CollisionTestFlags, 0x108003u);
}

// The trees keep each entry's leaf in the instance: their entries are real.
class CollisionDomainTrees : public insttest::Instances {
protected:
    void TearDown() override {
        DeleteCollisionTrees();
        Instances::TearDown();
    }
};

TEST_F(CollisionDomainTrees, TreesAreMadeWhenFirstNeededAndKeptApart) {
    DeleteCollisionTrees();
    EXPECT_EQ(g_collision_trees[1], nullptr);
    CollisionTree* view = GetCollisionTreeForDomain(COLLISION_DOMAIN_UI_VIEW);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetCollisionTreeForDomain(1), view);
    const int object = AddObject("a");
    view->Insert({0, 0, 10, 10}, Make(object));
    GetCollisionTreeForDomain(COLLISION_DOMAIN_UI_GUI)->Insert({0, 0, 10, 10}, Make(object));
    EXPECT_EQ(GetCollisionTreeForDomain(0)->Count({0, 0, 10, 10}), 0);
    EXPECT_EQ(view->Count({0, 0, 10, 10}), 1);
    CleanCollisions();
    for (CollisionTree* t : g_collision_trees) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Size(), 0);
    }
    DeleteCollisionTrees();
    for (CollisionTree* t : g_collision_trees) EXPECT_EQ(t, nullptr);
}

TEST_F(CollisionDomains, SearchGuardMarksTheTree) {
    CollisionTree* t = GetCollisionTreeForDomain(0);
    {
        RTreeSearchGuard guard(*t);
        EXPECT_TRUE(t->searching);
        { RTreeSearchGuard inner(*t); }
        EXPECT_TRUE(t->searching);  // a nested search leaves the outer one marked
    }
    EXPECT_FALSE(t->searching);
}

TEST(CollisionDomainsDeathTest, DomainWithoutATreeStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int domain : {3, -1, 7}) EXPECT_DEATH(GetCollisionTreeForDomain(domain), "has no collision tree") << domain;
}

TEST_F(CollisionDomains, ListsMoveToTheFrontAndForgetOnClear) {
    SInstanceLink a{}, b{}, c{};
    uintptr_t n = 0;
    for (SInstanceLink* l : {&a, &b, &c}) {
        l->Detach();
        l->m_pOwner = Fake(++n);
    }
    s_dirty_list.PushFront(&a);
    s_dirty_list.PushFront(&b);
    s_dirty_list.PushFront(&c);
    EXPECT_EQ(s_dirty_list.Front(), Fake(3));
    s_dirty_list.PushFront(&a);  // already on it: moves to the front
    EXPECT_EQ(s_dirty_list.Front(), Fake(1));
    CCollisionList::Unlink(&a);
    CCollisionList::Unlink(&a);  // on no list: nothing
    EXPECT_EQ(a.m_pList, nullptr);
    std::vector<CInstance*> order;
    while (SInstanceLink* l = s_dirty_list.FrontLink()) {
        order.push_back(l->m_pOwner);
        CCollisionList::Unlink(l);
    }
    EXPECT_EQ(order, (std::vector<CInstance*>{Fake(3), Fake(2)}));
    s_test_list.PushFront(&a);
    s_dirty_list.PushFront(&b);
    s_test_list.PushFront(&b);  // a link is on one list at a time
    EXPECT_TRUE(s_dirty_list.Empty());
    CleanCollisions();
    EXPECT_TRUE(s_test_list.Empty());
    EXPECT_EQ(a.m_pList, nullptr);
    EXPECT_EQ(b.m_pList, nullptr);
}

}  // namespace
