// The font table, the font-size decision for damaged settings, and the
// layout metrics for several heights of "M".
#include "app/start/fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Fonts, TableRows) {
    // Assets 2k and 2k + 1 are size step k; the button fonts are two steps on.
    const tavrin::FontRow expected[] = {{0, 1, 4, 5},   {2, 3, 6, 7},     {4, 5, 8, 9},    {6, 7, 10, 11},
                                        {8, 9, 12, 13}, {10, 11, 14, 15}, {12, 13, 16, 17}};
    // Size 13 is step k = 3, so its row is 6, 7 and, four assets further, 10, 11. A size added to
    // the range needs a row here too, as size - 10 indexes the array.
    for (int size = 10; size <= 16; ++size) {
        const tavrin::FontRow& row = tavrin::FontsOfSize(size);
        const tavrin::FontRow& want = expected[size - 10];
        EXPECT_EQ(row.main, want.main) << size;
        EXPECT_EQ(row.mainBold, want.mainBold) << size;
        EXPECT_EQ(row.button, want.button) << size;
        EXPECT_EQ(row.buttonBold, want.buttonBold) << size;
    }
}

// Settings are cut down to a whole size, not rounded (12.7 gives 12), and held within 10 to 16,
// infinities included. NaN has no place in an order, so clamping cannot settle it; like a missing
// setting it gives the default, 13.
TEST(Fonts, SizeSettingClampsAndDefaults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::optional<double>, int> cases[] = {
        {10, 10},  {13, 13},   {16, 16},   {9, 10},    {0, 10},    {-5, 10},  {17, 16},           {1e9, 16},
        {inf, 16}, {-inf, 10}, {12.7, 12}, {9.99, 10}, {16.5, 16}, {nan, 13}, {std::nullopt, 13},
    };
    for (const auto& [setting, size] : cases)
        EXPECT_EQ(tavrin::FontSizeFor(setting), size) << (setting ? std::to_string(*setting) : "not a number");
    // Whatever the setting, the row exists.
    EXPECT_EQ(tavrin::FontsOfSize(99).main, 12);
    // The lookup clamps by itself: 99 gets the row of size 16, -3 the row of size 10.
    EXPECT_EQ(tavrin::FontsOfSize(-3).main, 0);
}

// The fraction of the height is dropped before anything is derived from it: 17.9 gives a button of
// 4 × 17 = 68, not 71.
TEST(Fonts, MetricsForSeveralHeights) {
    struct Case {
        double m;
        // For 17, mid is 1.3 × 17 = 22.1 rounded to 22, panel is 13 × 17 = 221 taken to the
        // nearest ten, 220, and item is twice the bar plus 2, 18. With height 0 an item still gets
        // 2.
        double max, min, mid, button, panel, fold, year, editor, bar, item;
    };
    const Case cases[] = {
        // "M" 17 high: the worked example.
        {17, 17, 8, 22, 68, 220, 731, 561, 527, 8, 18}, {17.9, 17, 8, 22, 68, 220, 731, 561, 527, 8, 18},
        {12, 12, 6, 16, 48, 160, 516, 396, 372, 6, 14}, {13, 13, 6, 17, 52, 170, 559, 429, 403, 6, 14},
        {15, 15, 7, 20, 60, 200, 645, 495, 465, 7, 16}, {20, 20, 10, 26, 80, 260, 860, 660, 620, 10, 22},
        {1, 1, 0, 1, 4, 10, 43, 33, 31, 0, 2},          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        const tavrin::LayoutMetrics m = tavrin::MetricsForMHeight(c.m);
        EXPECT_EQ(m.eventHeightMax, c.max) << c.m;
        EXPECT_EQ(m.eventHeightMin, c.min) << c.m;
        EXPECT_EQ(m.heightMid, c.mid) << c.m;
        EXPECT_EQ(m.defaultButtonWidth, c.button) << c.m;
        EXPECT_EQ(m.courseSelectorWidth, c.panel) << c.m;
        EXPECT_EQ(m.courseSelectorShowRoomWidth, c.fold) << c.m;
        EXPECT_EQ(m.viewPickerShowYearRoomWidth, c.year) << c.m;
        EXPECT_EQ(m.viewPickerShowRoomWidth, c.editor) << c.m;
        // The header shares its height with heightMid, so one column serves both.
        EXPECT_EQ(m.generalHeaderHeight, c.mid) << c.m;
        EXPECT_EQ(m.recordEventHeightBar, c.bar) << c.m;
        EXPECT_EQ(m.recordEventHeightOriginal, c.item) << c.m;
        EXPECT_EQ(m.recordEventHeight, c.item) << c.m;
    }
}

}  // namespace
