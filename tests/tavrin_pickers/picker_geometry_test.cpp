// The pickers' plain calculations: the colour track's mapping, clamps and
// knob places, and the month-day grid's cells, edges and toggling order.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/pickers/picker_geometry.h"

namespace {

using namespace tavrin::pickers;

// A 300-wide widget at x = 100 with a 24-pixel knob: the track runs from
// 112 to 388 in room pixels.
TEST(ColorTrack, MapsThePointerOntoHueAndValueClampedAtBothEnds) {
    struct Case {
        double px, hue, value;
    } cases[] = {
        {112, 0, 75},     {388, 255, 255}, {250, 127.5, 165},      {0, 0, 75},
        {2000, 255, 255}, {111, 0, 75},    {112 + 27.6, 25.5, 93},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HueFromPointer(c.px, 100, 300, 24, 40), c.hue, 1e-9) << c.px;
        EXPECT_NEAR(ValueFromPointer(c.px, 100, 300, 24, 75, 200), c.value, 1e-9) << c.px;
    }
}

TEST(ColorTrack, NoTrackWidthOrValueSpanKeepsTheOldNumbers) {
    EXPECT_EQ(HueFromPointer(150, 100, 24, 24, 40), 40);
    EXPECT_EQ(HueFromPointer(150, 100, 10, 24, 40), 40);
    EXPECT_EQ(ValueFromPointer(150, 100, 24, 24, 75, 200), 200);
    EXPECT_EQ(ValueFromPointer(150, 100, 300, 24, 255, 200), 200);
    EXPECT_EQ(ValueFromPointer(150, 100, 300, 24, 300, 200), 200);
    EXPECT_TRUE(std::isfinite(ValueKnobX(200, 255, 300, 24)));
}

TEST(ColorTrack, KnobsSitAtTheirTrackPositions) {
    EXPECT_EQ(HueKnobX(0, 300, 24), 12);
    EXPECT_EQ(HueKnobX(255, 300, 24), 288);
    EXPECT_EQ(HueKnobX(255, 300, 24), HueKnobX(HueFromPointer(388, 0, 300, 24, 0), 300, 24));
    EXPECT_EQ(HueKnobX(100, 300, 24), std::floor(100 / 255.0 * 276 + 12));
    EXPECT_EQ(ValueKnobX(75, 75, 300, 24), 12);
    EXPECT_EQ(ValueKnobX(255, 75, 300, 24), 288);
    EXPECT_LT(ValueKnobX(30, 75, 300, 24), 12);  // an owner's value below the track's start
}

// A 350 x 200 grid at (10, 20): cells of 50 x 40.
TEST(MonthDayGrid, CellsRunInRowsOfSevenAndLinesBelongToTheLowerIndex) {
    struct Case {
        double px, py;
        int day;
    } cases[] = {
        {10, 20, 0},   {35, 40, 0},   {60, 40, 0},    {60.5, 40, 1},  {359, 50, 6},   {35, 60, 0},
        {35, 60.5, 7}, {35, 200, 28}, {135, 200, 30}, {160, 200, 30}, {161, 200, -1}, {359, 219, -1},
        {9.5, 30, -1}, {35, 221, -1}, {210, 100, 10}, {211, 101, 18},
    };
    for (const Case& c : cases) EXPECT_EQ(MonthDayAt(c.px, c.py, 10, 20, 350, 200), c.day) << c.px << "," << c.py;
    const Cell last = MonthDayCell(30, 10, 20, 350, 200);
    EXPECT_EQ(last.left, 110);
    EXPECT_EQ(last.top, 180);
}

// The owner's days array under a sequence of toggles.
std::vector<double> Toggle(std::vector<double> days, int i) {
    const int at = DayPosition(days, i);
    if (at >= 0)
        days.erase(days.begin() + at);
    else
        days.push_back(i);
    return days;
}

TEST(MonthDayGrid, TogglingKeepsTheOrderOfChoicesAndRemovesOneOccurrence) {
    std::vector<double> days;
    days = Toggle(days, 14);
    EXPECT_EQ(days, (std::vector<double>{14}));
    days = Toggle({}, 2);
    days = Toggle(days, 0);
    EXPECT_EQ(days, (std::vector<double>{2, 0}));
    days = Toggle(days, 2);
    EXPECT_EQ(days, (std::vector<double>{0}));
    days = Toggle({5, 3, 5}, 5);
    EXPECT_EQ(days, (std::vector<double>{3, 5}));
    EXPECT_EQ(DayPosition(days, 5), 1);  // still chosen while an occurrence remains
    EXPECT_EQ(DayPosition({std::nan(""), 4}, 4), 1);
}

}  // namespace
