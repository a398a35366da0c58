// The menus' calculations against worked tables: the context menu's
// right-hand texts, panel boxes and hover request, code insertion at the
// caret, the sliders' snap, the grid's master-row rule, the icon slots and
// the title cells.
#include "app/menus/menu_geometry.h"

#include <gtest/gtest.h>

#include "runtime/script/value/conversion.h"

namespace {

using namespace tavrin::menus;

struct Epsilon {
    Epsilon() : saved(g_KVLMathEpsilon) { g_KVLMathEpsilon = 0.0001; }
    ~Epsilon() { g_KVLMathEpsilon = saved; }
    double saved;
};

// The five menus of a field on the course editor's "Generate" tab.
std::vector<Menu> EditorMenus() {
    return {{"", "Cut", "Copy", "Paste", "Select All", "Add Incrementing Text"},
            {"Add Incrementing Text", "Basic", "Looping", "Bible", "Page Ranges"},
            {"Basic", "1, 2, 3...", "A, B, C...", "a, b, c...", "I, II, III...", "i, ii, iii..."},
            {"Looping", "1A, 1B, 2A...", "1a, 1b, 2a...", "1, 1, 2...", "1, 2, 1..."},
            {"Bible", "Bible Range", "Bible Chapters", "Bible Verses"}};
}
// Seven pixels a character.
double Seven(const std::string& s) { return 7.0 * double(s.size()); }

TEST(MenuGeometry, RightHandTexts) {
    const auto right = RightTexts(EditorMenus());
    EXPECT_EQ(right[0], (std::vector<std::string>{"", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A", ">"}));
    EXPECT_EQ(right[1], (std::vector<std::string>{">", ">", ">", ">", ""}));  // its own title names a menu too
    EXPECT_EQ(right[4], (std::vector<std::string>{">", "", "", ""}));
    // Only menus from 1 on are sub-menus: an entry named like the root is a leaf.
    EXPECT_EQ(RightTexts({{"", "x", ""}})[0], (std::vector<std::string>{"", "", ""}));
}

TEST(MenuGeometry, PanelWidthsAndSubMenuPlaces) {
    Epsilon eps;
    const double eh = 20;
    const auto menus = EditorMenus();
    const auto boxes = PanelBoxes(menus, RightTexts(menus), 101, 51, eh, Seven);
    // Root: "Add Incrementing Text" (21) + "     >" (6) beats "Select All" + "     Ctrl+A" (21).
    EXPECT_EQ(boxes[0], (Box{101, 51, 27 * 7 + eh, 5 * eh}));
    // Menu 1 beside the root's fifth row, "Looping" + "     >" (13) its widest entry.
    EXPECT_EQ(boxes[1], (Box{101 + 209, 51 + 4 * eh, 13 * 7 + eh, 4 * eh}));
    const double right1 = 310 + 111;
    EXPECT_EQ(boxes[2], (Box{right1, 131, 13 * 7 + eh, 5 * eh}));  // level with "Basic"
    EXPECT_EQ(boxes[3][0], right1);
    EXPECT_EQ(boxes[3][1], 131 + eh);  // "Looping" one row lower
    EXPECT_EQ(boxes[4][1], 131 + 2 * eh);
    EXPECT_EQ(boxes[4][2], 14 * 7 + eh);  // "Bible Chapters"
    // A menu no entry leads to stays at the root's corner; an empty one is 0 wide.
    const std::vector<Menu> lone = {{"", "Cut"}, {"Orphan", "x"}, {"Empty"}};
    const auto b = PanelBoxes(lone, RightTexts(lone), 5, 6, eh, Seven);
    EXPECT_EQ(b[1][0], 5);
    EXPECT_EQ(b[1][1], 6);
    EXPECT_EQ(b[2], (Box{5, 6, 0, 0}));
}

TEST(MenuGeometry, PanelHitsAndRows) {
    Epsilon eps;
    const Box box{100, 50, 80, 60};
    EXPECT_TRUE(InPanel(box, 100, 50));
    EXPECT_TRUE(InPanel(box, 180, 109.9));  // right edge in
    EXPECT_FALSE(InPanel(box, 150, 110));   // bottom edge out
    EXPECT_FALSE(InPanel(box, 99, 60));
    EXPECT_EQ(PanelRow(box, 50, 20, 4), 1);
    EXPECT_EQ(PanelRow(box, 70, 20, 4), 2);   // a row's bottom line belongs to the next
    EXPECT_EQ(PanelRow(box, 200, 20, 4), 3);  // clamped to the last entry
    const std::vector<Box> boxes = {{0, 0, 100, 100}, {100, 20, 50, 40}};
    EXPECT_EQ(LevelAt({0, 1}, boxes, 100, 30), 0);  // the lower level is tried first
    EXPECT_EQ(LevelAt({0, 1}, boxes, 120, 30), 1);
    EXPECT_EQ(LevelAt({0}, boxes, 120, 30), -1);  // menu 1 is not open
}

TEST(MenuGeometry, HoverRequest) {
    Epsilon eps;
    const double eh = 20;
    const auto menus = EditorMenus();
    const auto boxes = PanelBoxes(menus, RightTexts(menus), 0, 0, eh, Seven);
    // On "Add Incrementing Text" (root row 5): menu 1 is asked for.
    EXPECT_EQ(HoverRequest(menus, boxes, {0}, {0}, 10, 85, eh), (std::vector<int>{0, 1}));
    // On a leaf of the root with menu 1 open: the request ends at the root.
    EXPECT_EQ(HoverRequest(menus, boxes, {0, 1}, {0, 1}, 10, 5, eh), (std::vector<int>{0}));
    // Menu 1 open, pointer on its "Looping" row: [0, 1, 3]; a request deeper
    // than the committed path is cut back first.
    const double x1 = boxes[1][0] + 5, y1 = boxes[1][1] + eh + 5;
    EXPECT_EQ(HoverRequest(menus, boxes, {0, 1}, {0, 1, 2}, x1, y1, eh), (std::vector<int>{0, 1, 3}));
    // "Page Ranges" is a leaf: [0, 1].
    EXPECT_EQ(HoverRequest(menus, boxes, {0, 1}, {0, 1, 2}, x1, boxes[1][1] + 3 * eh + 1, eh),
              (std::vector<int>{0, 1}));
    // Outside every open panel the request stays.
    EXPECT_EQ(HoverRequest(menus, boxes, {0, 1}, {0, 1, 4}, 900, 900, eh), (std::vector<int>{0, 1, 4}));
    // A request shorter than the level reached is padded, element i from the path.
    EXPECT_EQ(HoverRequest(menus, boxes, {0, 1, 2}, {0}, boxes[2][0] + 1, boxes[2][1] + 1, eh),
              (std::vector<int>{0, 0, 2}));
}

TEST(MenuGeometry, CodeLabelsAndInsertion) {
    EXPECT_EQ(CodeForLabel("Page Ranges"), "<range,1,10>");
    EXPECT_EQ(CodeForLabel("1, 2, 1..."), "<loop,1,n,loop,2>");
    EXPECT_EQ(CodeForLabel("Bible Verses"), "<bible,Genesis,1,Revelation,22,-1,10>");
    EXPECT_EQ(CodeForLabel("Cut"), "");
    const std::string marker = " SmCoDe[001] ";
    struct Case {
        const char* text;
        int64_t c1, c2;
        const char* want;
        int64_t caret;
    };
    const Case cases[] = {
        {"abcdefgh", 5, 5, "abcde SmCoDe[001] fgh", 18},
        {"abcdefgh", 4, 1, "a SmCoDe[001] efgh", 14},  // characters 2 to 4 selected backwards
        {"abcdefgh", 1, 4, "a SmCoDe[001] efgh", 14},
        {"", 0, 0, " SmCoDe[001] ", 13},
        {"h\xC3\xA9llo", 2, 2, "h\xC3\xA9 SmCoDe[001] llo", 15},  // offsets count characters
        {"abc", 9, 9, "abc SmCoDe[001] ", 16},                    // a caret past the end stays at the end
    };
    for (const Case& c : cases) {
        const Inserted got = InsertAtCaret(c.text, c.c1, c.c2, marker);
        EXPECT_EQ(got.text, c.want) << c.text << " " << c.c1 << " " << c.c2;
        EXPECT_EQ(got.caret, c.caret) << c.text;
    }
}

TEST(MenuGeometry, SliderSnapsDownInDoubles) {
    struct Case {
        double px, want;
    };
    // Track 0..100, the defaults: 0.5 to 2.5 in steps of 0.05 of the track.
    const Case cases[] = {{50, 1.5}, {30, 1.0}, {35, 1.1}, {0, 0.5}, {-40, 0.5}, {100, 2.5}, {180, 2.5}, {99.9, 2.4}};
    for (const Case& c : cases) EXPECT_NEAR(SliderValue(c.px, 0, 100, 0.05, 0.5, 2.5), c.want, 1e-9) << c.px;
}

TEST(MenuGeometry, MasterRowRule) {
    Epsilon eps;
    EXPECT_TRUE(MasterClears(4, 8));   // exactly half clears
    EXPECT_FALSE(MasterClears(3, 8));  // fewer fill
    EXPECT_TRUE(MasterClears(8, 8));
    EXPECT_FALSE(MasterClears(0, 0));  // no other rows: 0 / 0 is no number, the column fills
    EXPECT_EQ(MasterMark(0, 8), 0);
    EXPECT_EQ(MasterMark(8, 8), 1);
    EXPECT_EQ(MasterMark(5, 8), 2);
    EXPECT_EQ(MasterMark(0, 0), 0);
}

TEST(MenuGeometry, IconSlotsAndTitleCells) {
    Epsilon eps;
    const double x = 0, w = 1280.0 * 2 / 3, h = 40;
    EXPECT_EQ(SlotLeft(1, x, w, h), 0);
    EXPECT_EQ(SlotLeft(3, x, w, h), 100);
    EXPECT_EQ(SlotLeft(-1, x, w, h), w - 50);
    EXPECT_EQ(SlotLeft(-3, x, w, h), w - 150);
    EXPECT_TRUE(InSlot(50, 40, 50, 0, h));   // left and bottom edges in
    EXPECT_FALSE(InSlot(90, 20, 50, 0, h));  // right edge out
    EXPECT_FALSE(InSlot(60, 41, 50, 0, h));
    EXPECT_EQ(TitleCells({30, 40, 20}, 10), (std::vector<double>{10, 60, 120}));
    EXPECT_TRUE(TitleCells({}, 0).empty());
}

}  // namespace
