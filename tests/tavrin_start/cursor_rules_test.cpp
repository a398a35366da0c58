// The cursor rules: which rule wins when several match, that later rules are
// never asked, and the per-instance hit tests at their edges.
#include "app/start/cursor_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/script/value/conversion.h"

namespace {

using tavrin::CursorHit;
using tavrin::CursorRule;

// Sets the global g_KVLMathEpsilon to 0.0001 for one scope and puts the former value back on
// destruction. Tests share the global, so the hit tests that probe exact edges hold a named local
// of this type until they end; an unnamed temporary would restore the old value at once.
struct Epsilon {
    Epsilon() : saved(g_KVLMathEpsilon) { g_KVLMathEpsilon = 0.0001; }
    ~Epsilon() { g_KVLMathEpsilon = saved; }
    double saved;
};

// A scene: what each rule would find; the rules asked, in order.
struct Scene {
    // A rule missing from this map answers None, so a test names just the rules that match.
    std::map<CursorRule, CursorHit> hits;
    // Never cleared, so a second Pick on the same scene would append to the first one's record;
    // the tests build a fresh scene for each pick.
    std::vector<CursorRule> asked;
    int Pick() {
        return tavrin::PickCursor([this](CursorRule rule) {
            // Recorded before the lookup, so rules that answer None are listed too.
            asked.push_back(rule);
            const auto it = hits.find(rule);
            return it == hits.end() ? CursorHit::None : it->second;
        });
    }
};

TEST(CursorRules, EachRuleAlone) {
    // The first three rows expect 0, which is also the result when nothing matches. For them only
    // the check of the last rule asked shows that the rule was hit.
    const std::pair<CursorRule, int> single[] = {
        {CursorRule::SmartText, 0},         {CursorRule::OpenDropdown, 0},       {CursorRule::ContextMenu, 0},
        {CursorRule::SidePanelDrag, -22},   {CursorRule::CourseEditorDrag, -22}, {CursorRule::TextLine, -4},
        {CursorRule::TextMultiline, -4},    {CursorRule::WindowCorner, -8},      {CursorRule::Link, -21},
        {CursorRule::MonthCourseItem, -22}, {CursorRule::DayCourseBlock, -22},
    };
    for (const auto& [rule, code] : single) {
        Scene s;
        s.hits[rule] = CursorHit::Match;
        EXPECT_EQ(s.Pick(), code) << int(rule);
        EXPECT_EQ(s.asked.back(), rule) << "nothing after the match is asked";
    }
    // The two event rules tell a whole move (-22) from an edge move (-9), so plain Match is not
    // used for them.
    for (const CursorRule rule : {CursorRule::MonthEvent, CursorRule::DayEvent}) {
        Scene moved, edge;
        moved.hits[rule] = CursorHit::Moved;
        edge.hits[rule] = CursorHit::EdgeMoved;
        EXPECT_EQ(moved.Pick(), -22);
        EXPECT_EQ(edge.Pick(), -9);
    }
    Scene none;
    EXPECT_EQ(none.Pick(), 0);
    // With no hit, the search runs through the whole rule list before it falls back to 0.
    EXPECT_EQ(none.asked.size(), tavrin::kCursorRules.size());
}

TEST(CursorRules, EarlierRuleWins) {
    struct Case {
        // The expected winner stands first; the loop compares it with the last rule asked.
        std::vector<CursorRule> matching;
        int code;
        const char* why;
    };
    const Case cases[] = {
        {{CursorRule::SmartText, CursorRule::TextLine}, 0, "a text field inside a smart-text list"},
        {{CursorRule::SidePanelDrag, CursorRule::Link}, -22, "dragging a side-panel row over a link"},
        {{CursorRule::Link, CursorRule::MonthEvent}, -21, "a link while a month event moves"},
        {{CursorRule::ContextMenu, CursorRule::WindowCorner, CursorRule::Link}, 0, "context menu over all"},
        {{CursorRule::TextLine, CursorRule::TextMultiline, CursorRule::WindowCorner}, -4, "text before corner"},
        {{CursorRule::WindowCorner, CursorRule::Link}, -8, "corner before link"},
        {{CursorRule::MonthCourseItem, CursorRule::DayEvent}, -22, "month item before day event"},
        {{CursorRule::CourseEditorDrag, CursorRule::TextLine}, -22, "editor drag before text"},
    };
    for (const Case& c : cases) {
        Scene s;
        for (const CursorRule r : c.matching) s.hits[r] = CursorHit::Match;
        // The count guard matters: operator[] alone would add the event rule to scenes that don't
        // list it.
        if (s.hits.count(CursorRule::MonthEvent)) s.hits[CursorRule::MonthEvent] = CursorHit::Moved;
        // EdgeMoved rather than Moved: a day event that wrongly won over the month item would give
        // -9, while Moved would give the same -22 as the winner.
        if (s.hits.count(CursorRule::DayEvent)) s.hits[CursorRule::DayEvent] = CursorHit::EdgeMoved;
        EXPECT_EQ(s.Pick(), c.code) << c.why;
        EXPECT_EQ(s.asked.back(), c.matching.front()) << c.why;
    }
}

TEST(CursorRules, EventDrag) {
    EXPECT_EQ(tavrin::EventDragHit(false, false, false), CursorHit::None);
    // The first flag outranks the other two, either of which alone gives EdgeMoved.
    EXPECT_EQ(tavrin::EventDragHit(true, true, true), CursorHit::Moved);
    EXPECT_EQ(tavrin::EventDragHit(false, true, false), CursorHit::EdgeMoved);
    EXPECT_EQ(tavrin::EventDragHit(false, false, true), CursorHit::EdgeMoved);
}

TEST(CursorRules, SmartTextListBox) {
    Epsilon eps;
    // Field at (10, 20), 30 high; its list 200 wide and 100 high below it.
    auto hit = [](bool over, bool open, double mx, double my) {
        return tavrin::SmartTextHit(over, open, mx, my, 10, 20, 30, 200, 100);
    };
    // The first flag is enough by itself, even with the list closed and the mouse far away.
    EXPECT_TRUE(hit(true, false, -100, -100));
    // The list spans x 10 to 210 and y 50 (20 + 30) to 150, and both corners tried here count as
    // inside.
    EXPECT_TRUE(hit(false, true, 10, 50));
    EXPECT_TRUE(hit(false, true, 210, 150));
    EXPECT_FALSE(hit(false, true, 9, 60));
    EXPECT_FALSE(hit(false, true, 211, 60));
    EXPECT_FALSE(hit(false, true, 50, 49));
    EXPECT_FALSE(hit(false, true, 50, 151));
    EXPECT_FALSE(hit(false, false, 50, 60)) << "a closed list covers nothing";
}

TEST(CursorRules, ContextMenuEdges) {
    Epsilon eps;
    // As x, y, width, height: the first level covers x 100 to 250 and y 200 to 280, the second x
    // 250 to 370 and y 220 to 260.
    const tavrin::MenuBox levels[] = {{100, 200, 150, 80}, {250, 220, 120, 40}};
    // One pixel left of and above the menu's position: matched, whatever lies there.
    EXPECT_TRUE(tavrin::ContextMenuHit(99, 199, 100, 200, {}));
    // Both coordinates must be one less than the menu's position; x alone does not match.
    EXPECT_FALSE(tavrin::ContextMenuHit(99, 200, 100, 200, {}));
    EXPECT_TRUE(tavrin::ContextMenuHit(100, 200, 100, 200, levels));
    // On the first level's right edge, and below the second level, so only the first can match.
    EXPECT_TRUE(tavrin::ContextMenuHit(250, 279, 100, 200, levels));
    EXPECT_FALSE(tavrin::ContextMenuHit(200, 280, 100, 200, levels)) << "the bottom edge is excluded";
    EXPECT_TRUE(tavrin::ContextMenuHit(370, 259, 100, 200, levels)) << "the second level's right edge is in";
    EXPECT_FALSE(tavrin::ContextMenuHit(370, 260, 100, 200, levels));
    EXPECT_FALSE(tavrin::ContextMenuHit(371, 230, 100, 200, levels));
    EXPECT_FALSE(tavrin::ContextMenuHit(370, 230, 100, 200, std::span(levels, 1))) << "only open levels count";
}

TEST(CursorRules, WindowCorner) {
    Epsilon eps;
    // Window at (0, 0), 400 × 300; event_height_min 8: triangle legs 14.
    auto hit = [](double mx, double my) { return tavrin::WindowCornerHit(mx, my, 0, 0, 400, 300, 8); };
    EXPECT_TRUE(hit(400, 300));
    EXPECT_TRUE(hit(395, 298));
    // Exactly 8 away, so the circle includes its rim.
    EXPECT_TRUE(hit(392, 300)) << "within 8 of the corner";
    // About 10.05 from the corner, but 10 + 1 = 11 is within the legs of 14.
    EXPECT_TRUE(hit(390, 299)) << "inside the triangle, beyond the circle";
    // Here 14 + 10 = 24 exceeds 14, and the distance is about 17.2, so both shapes miss.
    EXPECT_FALSE(hit(386, 290));
    EXPECT_FALSE(hit(200, 150));
    EXPECT_FALSE(hit(380, 300));
}

}  // namespace
