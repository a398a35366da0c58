// The widgets' calculations at their edges: rectangle hits, the checkbox
// row's boxes, the scrollbar's thumb, steps, drag and parts, the counter's
// zone and steps, the drop-down's rows, the button's face mix and label
// colour.
#include "app/widgets/widget_geometry.h"

#include <gtest/gtest.h>

#include "runtime/script/value/conversion.h"

namespace {

using namespace tavrin::widgets;

struct Epsilon {
    Epsilon() : saved(g_KVLMathEpsilon) { g_KVLMathEpsilon = 0.0001; }
    ~Epsilon() { g_KVLMathEpsilon = saved; }
    double saved;
};

TEST(WidgetGeometry, RectangleEdgesAreIncluded) {
    Epsilon eps;
    EXPECT_TRUE(InRect(110, 70, 10, 20, 100, 50));   // right and bottom edge
    EXPECT_TRUE(InRect(10, 20, 10, 20, 100, 50));    // top-left corner
    EXPECT_FALSE(InRect(111, 70, 10, 20, 100, 50));  // one pixel beyond
    EXPECT_FALSE(InRect(50, 71, 10, 20, 100, 50));
    EXPECT_FALSE(InRect(9, 30, 10, 20, 100, 50));
    EXPECT_TRUE(InRect(110.00005, 70, 10, 20, 100, 50));  // within the comparison tolerance
}

TEST(WidgetGeometry, CheckboxRowBoxes) {
    Epsilon eps;
    // h 20, gap 5: box 2 spans x + 50 to x + 70.
    EXPECT_EQ(RowBoxAt(100 + 47, 10, 100, 0, 20, 5, 7), -1);
    EXPECT_EQ(RowBoxAt(100 + 70, 10, 100, 0, 20, 5, 7), 2);
    EXPECT_EQ(RowBoxAt(100 + 50, 20, 100, 0, 20, 5, 7), 2);
    EXPECT_EQ(RowBoxAt(100 + 60, 21, 100, 0, 20, 5, 7), -1);  // below the boxes (on a label)
    EXPECT_EQ(RowBoxAt(100 + 60, 10, 100, 0, 20, 5, 2), -1);  // box 2 does not exist
    // Touching boxes: the shared edge belongs to the lower index.
    EXPECT_EQ(RowBoxAt(100 + 20, 10, 100, 0, 20, 0, 3), 0);
    EXPECT_EQ(RowBoxAt(100 + 21, 10, 100, 0, 20, 0, 3), 1);
    EXPECT_EQ(RowBoxAt(100, 10, 100, 0, 20, 5, 0), -1);
}

TEST(WidgetGeometry, ThumbFromTheContent) {
    Epsilon eps;
    // 300 pixels of content in a bar of 100: 100 / 300 x 60 = 20, raised to 25.
    Thumb t = ThumbFor(300, 100, 0, 40, 0);
    EXPECT_TRUE(t.show);
    EXPECT_DOUBLE_EQ(t.barH, 25);
    EXPECT_DOUBLE_EQ(t.barY, 0);
    t = ThumbFor(300, 100, -100, 40, 0);  // half of the 200-pixel range
    EXPECT_DOUBLE_EQ(t.barY, 17.5);
    t = ThumbFor(300, 100, -200, 40, 0);
    EXPECT_DOUBLE_EQ(t.barY, 35);
    t = ThumbFor(150, 100, 0, 40, 0);  // 100 / 150 x 60 = 40
    EXPECT_DOUBLE_EQ(t.barH, 40);
    // Content that fits hides the thumb and keeps its size and place.
    t = ThumbFor(100, 100, 0, 33, 7);
    EXPECT_FALSE(t.show);
    EXPECT_DOUBLE_EQ(t.barH, 33);
    EXPECT_DOUBLE_EQ(t.barY, 7);
}

TEST(WidgetGeometry, ScrollStepsClampAndFloor) {
    Epsilon eps;
    EXPECT_DOUBLE_EQ(ScrollOffset(20, 100, 300), 0);        // up at the top
    EXPECT_DOUBLE_EQ(ScrollOffset(-250, 100, 300), -200);   // down past the end
    EXPECT_DOUBLE_EQ(ScrollOffset(-10.5, 100, 300), -11);   // floor
    EXPECT_DOUBLE_EQ(ScrollOffset(-30, 100, 80), 0);        // content that fits: lo above hi gives hi
    EXPECT_DOUBLE_EQ(Clamp(5, 10, 0), 0);
}

TEST(WidgetGeometry, ThumbDrag) {
    Epsilon eps;
    // Bar 100, thumb 25, content 300: 35 pixels of track for 200 of content.
    EXPECT_DOUBLE_EQ(DragOffset(0, 110, 100, 100, 25, 300), std::floor(-(10.0 / 35) * 200));
    EXPECT_DOUBLE_EQ(DragOffset(0, 500, 100, 100, 25, 300), -200);
    EXPECT_DOUBLE_EQ(DragOffset(10, 50, 100, 100, 25, 300), 0);
    // A thumb that fills the track pins the offset to 0.
    EXPECT_DOUBLE_EQ(DragOffset(0, 150, 100, 100, 60, 300), 0);
}

TEST(WidgetGeometry, BarParts) {
    Epsilon eps;
    // Bar at y 0, 20 wide, 100 high, thumb at 10 (y 30 to 55).
    EXPECT_EQ(BarPartAt(0, 0, 20, 100, 10, 25), BarPart::UpArrow);
    EXPECT_EQ(BarPartAt(20, 0, 20, 100, 10, 25), BarPart::UpArrow);  // shared edge: the arrow first
    EXPECT_EQ(BarPartAt(25, 0, 20, 100, 10, 25), BarPart::PageUp);
    EXPECT_EQ(BarPartAt(30, 0, 20, 100, 10, 25), BarPart::PageUp);
    EXPECT_EQ(BarPartAt(40, 0, 20, 100, 10, 25), BarPart::Thumb);
    EXPECT_EQ(BarPartAt(55, 0, 20, 100, 10, 25), BarPart::PageDown);
    EXPECT_EQ(BarPartAt(80, 0, 20, 100, 10, 25), BarPart::DownArrow);
    EXPECT_EQ(BarPartAt(101, 0, 20, 100, 10, 25), BarPart::None);
}

TEST(WidgetGeometry, PanelScrollbarUpkeep) {
    Epsilon eps;
    auto same = [](PanelBarStep a, PanelBarStep b) {
        return a.remove == b.remove && a.create == b.create && a.setUpAgain == b.setUpAgain;
    };
    EXPECT_TRUE(same(PanelBar(100, 100, false, 0), {true, false, false}));  // exactly as tall: none
    EXPECT_TRUE(same(PanelBar(100, 100, true, 300), {true, false, false}));  // shrunk to fit: removed
    // One pixel taller: made, and set up twice in that frame ...
    EXPECT_TRUE(same(PanelBar(101, 100, false, 0), {false, true, true}));
    // ... unless an earlier bar of the panel was last told the same height.
    EXPECT_TRUE(same(PanelBar(101, 100, false, 101), {false, true, false}));
    EXPECT_TRUE(same(PanelBar(101, 100, true, 101), {false, false, false}));  // idle redraws
    EXPECT_TRUE(same(PanelBar(250, 100, true, 101), {false, false, true}));   // the content grew
}

TEST(WidgetGeometry, CounterZoneAndSteps) {
    Epsilon eps;
    // Counter at (100, 50), 120 x 30: the column x 190 to 220.
    EXPECT_TRUE(CounterZone(190, 50, 100, 50, 120, 30));
    EXPECT_TRUE(CounterZone(220, 80, 100, 50, 120, 30));
    EXPECT_FALSE(CounterZone(189, 60, 100, 50, 120, 30));  // the number part
    EXPECT_TRUE(CounterUp(65, 50, 30));                    // the middle line steps up
    EXPECT_FALSE(CounterUp(65.5, 50, 30));
    EXPECT_DOUBLE_EQ(CounterStep(600, 5, true, 5, 600), 600);
    EXPECT_DOUBLE_EQ(CounterStep(10, 5, false, 5, 600), 5);
    EXPECT_DOUBLE_EQ(CounterStep(-1, 1, true, 0, 100), 0);   // percent "Not set" up
    EXPECT_DOUBLE_EQ(CounterStep(-1, 1, false, 0, 100), 0);  // and down
    EXPECT_DOUBLE_EQ(CounterStep(3, 1, true, 50, 10), 10);   // bounds crossed: the upper one
    EXPECT_DOUBLE_EQ(CounterStep(0, 1, true, -1, -1), -1);   // the unset bounds
}

TEST(WidgetGeometry, DropdownRows) {
    Epsilon eps;
    // List at (10, 100), 80 wide, rows of 20 from surface y 0.
    EXPECT_EQ(DropdownRowAt(20, 105, 10, 100, 80, 0, 20, 3), 0);
    EXPECT_EQ(DropdownRowAt(20, 120, 10, 100, 80, 0, 20, 3), 0);  // the line between rows: the upper
    EXPECT_EQ(DropdownRowAt(20, 121, 10, 100, 80, 0, 20, 3), 1);
    EXPECT_EQ(DropdownRowAt(20, 161, 10, 100, 80, 0, 20, 3), -1);  // below the last row
    EXPECT_EQ(DropdownRowAt(20, 105, 10, 100, 80, -40, 20, 5), 2);  // scrolled by two rows
    EXPECT_EQ(DropdownRowAt(20, 105, 10, 100, 80, 0, 20, 0), -1);
}

TEST(WidgetGeometry, ButtonFaces) {
    Epsilon eps;
    const double primary = 0xFFFFFF, color = 0x3366CC, back = 0x101010;
    FaceMix m = ButtonFace(false, color, -1, primary, 0.5, 0.1);
    EXPECT_EQ(m.first, primary);
    EXPECT_EQ(m.second, color);
    EXPECT_DOUBLE_EQ(m.amount, 0.5);
    m = ButtonFace(true, color, -1, primary, 1, 0.1);  // fades toward primary by three steps
    EXPECT_EQ(m.first, color);
    EXPECT_EQ(m.second, primary);
    EXPECT_DOUBLE_EQ(m.amount, 0.3);
    m = ButtonFace(true, primary, back, primary, 1, 0.1);  // a primary button takes on its background
    EXPECT_EQ(m.first, back);
    EXPECT_EQ(m.second, primary);
    EXPECT_DOUBLE_EQ(m.amount, 0.8);
}

}  // namespace
