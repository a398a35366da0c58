// The Schedule tab's geometry: shown ranges, first-fit stacking with
// inclusive edges, the hatched spans of a school day and the hour axis.
#include "app/dashboard/schedule_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace tavrin::dashboard;

constexpr double kDay = 45296;
const ScheduleUnits kUnits{20, 10, 30, 700};
const SchoolHours kDefaults{-1, 480, 900};

ScheduleItem Event(int student, double sd, double st, double ed, double et, int kind = 1) {
    ScheduleItem it;
    it.student = student;
    it.kind = kind;
    it.startDate = sd;
    it.startTime = st;
    it.endDate = ed;
    it.endTime = et;
    return it;
}
ScheduleItem Course(int student, bool times, double s = 0, double e = 0) {
    ScheduleItem it;
    it.student = student;
    it.kind = 0;
    it.hasTimes = times;
    it.start = s;
    it.end = e;
    return it;
}

TEST(ScheduleLayout, ShownRanges) {
    struct Case {
        const char* what;
        ScheduleItem item;
        double rs, re;
    } cases[] = {
        {"evening event widens the end", Event(0, kDay, 1080, kDay, 1140), 480, 1140},
        {"from yesterday until 9:00", Event(0, kDay - 1, 600, kDay, 540), 480, 900},
        {"from yesterday until 7:30", Event(0, kDay - 1, 600, kDay, 450), 390, 900},
        {"all day keeps the range", Event(0, kDay, 0, kDay, 1439), 480, 900},
        {"into tomorrow from 22:00", Event(0, kDay, 1320, kDay + 1, 60), 480, 1380},
        {"course item with times", Course(0, true, 420, 950), 420, 950},
        {"course item without times", Course(0, false), 480, 900},
    };
    for (const Case& c : cases) {
        double y = 0;
        const std::vector<Block> b = PlaceBlocks({c.item}, {{0, 480, 900}}, kDay, kUnits, kDefaults, &y);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].rs, c.rs) << c.what;
        EXPECT_EQ(b[0].re, c.re) << c.what;
    }
    // Out-of-day times are kept within the day.
    for (const auto& [start, end, rs, re] : std::vector<std::array<double, 4>>{{480, 1e12, 480, 1440},
                                                                               {-5e9, 900, 0, 900},
                                                                               {480, 480.0001, 480, 540},
                                                                               {900, 480, 900, 960}}) {
        double y0 = 0;
        const std::vector<Block> b = PlaceBlocks({Course(0, false)}, {{0, start, end}}, kDay, kUnits, kDefaults, &y0);
        EXPECT_EQ(b[0].rs, rs) << start << ".." << end;
        EXPECT_EQ(b[0].re, re) << start << ".." << end;
    }
    // A range of no length is shown as an hour.
    double y = 0;
    const std::vector<Block> b = PlaceBlocks({Course(0, false)}, {{0, 600, 600}}, kDay, kUnits, kDefaults, &y);
    EXPECT_EQ(b[0].rs, 600);
    EXPECT_EQ(b[0].re, 660);
    EXPECT_EQ(b[0].left, 0);
    EXPECT_EQ(b[0].right, 700);
}

TEST(ScheduleLayout, Blocks) {
    double y = 0;
    // School 8:00-15:00 over 700 pixels: 420 minutes.
    const std::vector<ScheduleItem> items = {
        Event(0, kDay, 540, kDay, 600),    // 9-10
        Event(0, kDay, 600, kDay, 660),    // 10-11 touches the first: same line
        Event(0, kDay, 570, kDay, 630),    // overlaps both: line 2
        Event(0, kDay, 580, kDay, 620),    // overlaps all three: line 3
        Event(0, kDay, 500, kDay, 560),    // overlaps only the first: line 2 is free at its time
        Event(0, kDay - 1, 0, kDay, 540),  // from yesterday until 9:00: from the left edge
        Course(0, true, 700, 690),         // ends before it begins: no width
        Course(1, false),                  // the next student's band
    };
    const std::vector<Block> b = PlaceBlocks(items, {{0, 480, 900}, {1, 480, 900}}, kDay, kUnits, kDefaults, &y);
    ASSERT_EQ(b.size(), items.size());
    const double top = 20 + 5;  // the name line above the band
    EXPECT_EQ(b[0].top, top);
    EXPECT_EQ(b[0].left, 100);
    EXPECT_EQ(b[0].right, 200);
    EXPECT_EQ(b[1].top, top);
    EXPECT_EQ(b[1].left, 200);
    EXPECT_EQ(b[2].top, top + 25);
    EXPECT_EQ(b[3].top, top + 50);
    EXPECT_EQ(b[4].top, top + 25);
    EXPECT_EQ(b[5].left, 0);
    EXPECT_EQ(b[5].start, 0);
    EXPECT_EQ(b[6].left, b[6].right);
    // Student 1 starts below every block of student 0: bottom + gap + name.
    const double bottom0 = top + 50 + 20;
    EXPECT_EQ(b[7].top, bottom0 + 30 + 20 + 10 + 20 + 5);
    EXPECT_EQ(b[7].left, 0);
    EXPECT_EQ(b[7].right, 700);
    for (size_t r = 0; r < b.size(); ++r) EXPECT_EQ(b[r].row, int(r));
}

TEST(ScheduleLayout, SchoolGaps) {
    using Pairs = std::vector<std::pair<double, double>>;
    EXPECT_EQ(SchoolGaps(480, 900, {720, 750}, 900), (Pairs{{0, 480}, {720, 750}, {900, 1440}}));
    // A break over the school start moves it; one reaching the range's end cuts the day.
    EXPECT_EQ(SchoolGaps(480, 900, {450, 510}, 900), (Pairs{{0, 510}, {900, 1440}}));
    EXPECT_EQ(SchoolGaps(480, 900, {840, 960}, 900), (Pairs{{0, 480}, {840, 1440}}));
    EXPECT_EQ(SchoolGaps(480, 900, {}, 1140), (Pairs{{0, 480}, {900, 1440}}));
    EXPECT_EQ(SchoolGaps(480, 900, {600, 615, 720, 750}, 900), (Pairs{{0, 480}, {600, 615}, {720, 750}, {900, 1440}}));
}

TEST(ScheduleLayout, AxisTicks) {
    struct Case {
        double rs, re, width, label;
        std::vector<double> minutes;
    } cases[] = {
        {480, 900, 700, 40, {480, 540, 600, 660, 720, 780, 840, 900}},
        {510, 900, 700, 40, {540, 600, 660, 720, 780, 840, 900}},
        {490, 530, 700, 40, {}},
        {480, 530, 700, 40, {}},
        {480, 540, 700, 40, {480, 540}},
        // Thinned: N = floor(420 / 150) = 2, k = ceil(7 / 1) = 7.
        {480, 900, 150, 60, {480, 900}},
        // N = floor(700 / 200) = 3, k = ceil(7 / 2) = 4: 8:00, 12:00.
        {480, 900, 700, 200, {480, 720}},
        // N = 1: one left-aligned label.
        {480, 900, 100, 90, {480}},
    };
    for (const Case& c : cases) {
        const std::vector<AxisTick> t = AxisTicks(c.rs, c.re, c.width, c.label);
        std::vector<double> minutes;
        for (const AxisTick& k : t) minutes.push_back(k.minute);
        EXPECT_EQ(minutes, c.minutes) << c.rs << ".." << c.re << " w " << c.width;
        if (t.empty()) continue;
        EXPECT_EQ(t.front().align, -1);
        if (t.size() > 1) {
            EXPECT_EQ(t.back().align, 1);
        }
        for (const AxisTick& k : t) {
            EXPECT_GE(k.x, 1);
            EXPECT_LE(k.x, c.width - 1);
            EXPECT_DOUBLE_EQ(k.x, std::min(std::max(c.width / (c.re - c.rs) * (k.minute - c.rs), 1.0), c.width - 1));
        }
    }
}

TEST(ScheduleLayout, HatchLines) {
    // A segment 30 wide over a band 20 high: lines every 10 from the top.
    const std::vector<Line> l = HatchLines(100, 30, 0, 20, 1000);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].x1, 100);
    EXPECT_EQ(l[0].y1, 0);
    EXPECT_EQ(l[0].x2, 100);
    EXPECT_EQ(l[0].y2, 0);
    EXPECT_EQ(l[3].x1, 130);  // j = 30 meets the bottom edge
    EXPECT_EQ(l[3].y1, 0);
    EXPECT_EQ(l[4].x1, 130);
    EXPECT_EQ(l[4].y1, 10);
    EXPECT_EQ(l[4].x2, 120);
    EXPECT_EQ(l[4].y2, 20);
    // Only the lines that cross the band inside its columns, on the same
    // steps (what lies below the band is painted over): a segment from
    // x = -1000 wide 1100 over a band 0 .. 20 of 50 columns.
    const double X = -1000, SW = 1100, B = 20;
    const std::vector<Line> seen = HatchLines(X, SW, 0, B, 50);
    std::vector<Line> want;
    for (double j = 0; j < B + SW; j += 10) {
        const double low = std::max(X, X + j - B), high = std::min(X + SW, X + j);
        if (low > 50 || high < 0) continue;
        if (j - SW < 0)
            want.push_back({X + j, 0, X, j});
        else if (j > B)
            want.push_back({X + SW, j - SW, X + j - B, B});
        else
            want.push_back({X + SW, j - SW, X, j});
    }
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].x1, want[i].x1);
        EXPECT_EQ(seen[i].y1, want[i].y1);
    }
    // Segments of times outside the day: within 0 .. 1440.
    EXPECT_EQ(SchoolGaps(-5, 1e12, {1e9, 2e9}, 1440), (std::vector<std::pair<double, double>>{{0, 0}, {1440, 1440}}));
}

}  // namespace
