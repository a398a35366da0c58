// The dialogs' arithmetic at its edges: the new dialog's size and corner,
// the close box and grab area, the buttons' corners, the drag limits, the
// shift field's days, the notice's steps, the caption, the narrow window.
#include "app/windows/dialog_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrin::windows;

TEST(DialogGeometry, ANewDialogIsCentredAtItsCreationSize) {
    const DialogBox box = NewDialog(24, 16, 1280, 800);
    EXPECT_EQ(box.w, 480);
    EXPECT_EQ(box.h, 167);
    EXPECT_EQ(box.x, 400);
    EXPECT_EQ(box.y, 316.5);  // not rounded
}

TEST(DialogGeometry, CloseBoxAndGrabAreaShareOnlyTheirBorder) {
    const DialogBox box{400, 300, 480, 167};
    struct Case {
        double px, py;
        bool close, grab;
    } cases[] = {
        {880, 300, true, false},   // top right corner
        {864, 316, true, true},    // the shared edge belongs to both
        {865, 316, true, false},   // one pixel inside the close box
        {400, 316, false, true},   // left edge, bottom line of the title bar
        {400, 317, false, false},  // the body
        {881, 310, false, false},  // beyond the right edge
        {399, 310, false, false}, {700, 299, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(InCloseBox(box, 16, c.px, c.py), c.close);
        EXPECT_EQ(InGrabArea(box, 16, c.px, c.py), c.grab);
    }
}

TEST(DialogGeometry, ButtonsStandFivePixelsInside) {
    const DialogBox box{400, 316.5, 480, 167};
    const Point ok = ButtonCorner(box, 5, 100, 16);
    EXPECT_EQ(ok.x, 400 + 480 - 5 - 100);
    EXPECT_EQ(ok.y, 316.5 + 167 - 5 - 16);
    const Point first = ButtonCorner(box, 10 + 100, 100, 16);
    EXPECT_EQ(ok.x - first.x, 105);  // one button width plus 5 to the left
    EXPECT_EQ(first.y, ok.y);
}

TEST(DialogGeometry, DragFollowsThePointerWithinTheLimits) {
    const DialogBox box{400, 316, 480, 167};
    struct Case {
        double mx, my, x, y;
    } cases[] = {
        {520, 330, 500, 320},         // offset (20, 10) kept
        {-5000, 330, 60 - 480, 320},  // far left: 60 pixels stay
        {5000, 330, 1280 - 60, 320},  // far right
        {520, -5000, 500, 24},        // far up: a row below the top
        {520, 5000, 500, 800 - 16},   // far down: the title bar stays above the bottom
    };
    for (const Case& c : cases) {
        const Point p = DraggedCorner(box, 20, 10, c.mx, c.my, 1280, 800, 24, 16);
        EXPECT_EQ(p.x, c.x) << c.mx;
        EXPECT_EQ(p.y, c.y) << c.my;
    }
}

TEST(DialogGeometry, ShiftDays) {
    struct Case {
        const char* text;
        double days;
    } cases[] = {{"", 0}, {"-", 0}, {"-7", -7}, {"12", 12}, {"0", 0}, {"999", 999}, {"-999", -999}};
    for (const Case& c : cases) EXPECT_EQ(ShiftDays(c.text), c.days) << c.text;
}

TEST(DialogGeometry, NoticesCaptionAndNarrowWindow) {
    EXPECT_EQ(NoticeSteps(60), 300);
    EXPECT_EQ(NoticeSteps(30), 150);
    EXPECT_EQ(Caption("Ann Lee", false), "Ann Lee (teacher account) - Tavrin");
    EXPECT_EQ(Caption("Tom", true), "Tom (student account) - Tavrin");
    EXPECT_TRUE(PhoneSize(239, 24));
    EXPECT_FALSE(PhoneSize(240, 24));
}

}  // namespace
