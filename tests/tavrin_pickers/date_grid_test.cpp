// The date picker's calculations: the first grid day and the month keys of
// every month 1970-2100 against Python's calendar, in zones west and east
// of UTC and at UTC; the paging limits; the places of the click and hover.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "app/pickers/date_grid.h"
#include "app/text/text_layout.h"
#include "app/start/day.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

using namespace tavrin;
using namespace tavrin::pickers;

// Python's Sunday on or before the 1st of each month, one line a month:
// year month sunday_year sunday_month sunday_day.
std::string SundaysBeforeTheFirst() {
    return kvtest::Python(
        "import datetime\n"
        "for y in range(1970, 2101):\n"
        "    for m in range(1, 13):\n"
        "        first = datetime.date(y, m, 1)\n"
        "        s = first - datetime.timedelta(days=(first.weekday() + 1) % 7)\n"
        "        print(y, m, s.year, s.month, s.day)\n");
}

TEST(DateGrid, FirstGridDayAndMonthKeysOfEveryMonthInThreeZones) {
    const std::string sundays = SundaysBeforeTheFirst();
    ASSERT_FALSE(sundays.empty());
    for (const char* zone : {"America/New_York", "Europe/Berlin", "UTC"}) {
        tavrintest::ZonePin pin;
        pin.Pin(zone);
        std::istringstream lines(sundays);
        int y, m, sy, sm, sd, months = 0;
        while (lines >> y >> m >> sy >> sm >> sd) {
            ++months;
            const double expected = DayOfDate(sy, sm, sd);
            for (int day : {1, 15, 28}) {
                const double start = GridStart(DayOfDate(y, m, day));
                ASSERT_EQ(start, expected) << zone << " " << y << "-" << m << "-" << day;
            }
            const double start = expected;
            ASSERT_EQ(MonthKey(start + 7), y * 100 + m) << zone << " " << y << "-" << m;
            ASSERT_EQ(MonthKey(start), sy * 100 + sm) << zone << " " << y << "-" << m;
            ASSERT_EQ(start, std::floor(start));
        }
        EXPECT_EQ(months, 131 * 12);
    }
}

TEST(DateGrid, PagingStopsAtTheMonthsOfTheLimits) {
    tavrintest::ZonePin pin;
    pin.Pin("Europe/Berlin");
    const double march = GridStart(DayOfDate(2024, 3, 10)), may = GridStart(DayOfDate(2024, 5, 2));
    const double min = DayOfDate(2024, 3, 20), max = DayOfDate(2024, 5, 1);
    EXPECT_FALSE(CanPageBack(march, min));
    EXPECT_TRUE(CanPageBack(may, min));
    EXPECT_TRUE(CanPageForward(march, max));
    EXPECT_FALSE(CanPageForward(may, max));
    EXPECT_TRUE(CanPageBack(march, -1));
    EXPECT_TRUE(CanPageForward(may, -1));
    // Across the year: January back to December of the year before.
    EXPECT_TRUE(CanPageBack(GridStart(DayOfDate(2025, 1, 5)), DayOfDate(2024, 12, 31)));
    EXPECT_FALSE(CanPageBack(GridStart(DayOfDate(2025, 1, 5)), DayOfDate(2025, 1, 31)));
    EXPECT_TRUE(InRange(min, min, max));
    EXPECT_FALSE(InRange(min - 1, min, max));
    EXPECT_FALSE(InRange(max + 1, min, max));
    EXPECT_TRUE(InRange(max + 1, -1, -1));
}

// A calendar 350 wide and 300 high with a 75-pixel header under a field at
// (200, 100) 200 wide and 30 high: left 125, top 140, cells 50 x 37.5,
// paging boxes of 45.
TEST(DateGrid, PartsOfTheCalendarInTheClickOrder) {
    const DateLayout l = DateLayoutFor(200, 100, 200, 30, 10, 350, 300, 75, 30);
    EXPECT_EQ(l.left, 125);
    EXPECT_EQ(l.top, 140);
    EXPECT_EQ(l.a, 45);
    struct Case {
        double px, py;
        bool noDateRow;
        DatePart part;
        int cell;
    } cases[] = {
        {130, 220, false, DatePart::Grid, 0},
        {475, 440, false, DatePart::Grid, 41},  // bottom-right corner: capped
        {475, 216, false, DatePart::Grid, 6},   // right edge: column 6
        {175, 215, false, DatePart::Grid, 1},   // on a line: the click floors, the hover takes the lower cell
        {400, 150, false, DatePart::PreviousBox, -1},
        {430, 150, false, DatePart::PreviousBox, -1},  // the shared edge: the previous box wins
        {431, 185, false, DatePart::NextBox, -1},
        {200, 150, false, DatePart::Calendar, -1},
        {200, 460, true, DatePart::NoDateRow, -1},
        {200, 460, false, DatePart::None, -1},
        {100, 200, true, DatePart::None, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatePartAt(l, c.px, c.py, c.noDateRow), c.part) << c.px << "," << c.py;
        if (c.part == DatePart::Grid) {
            EXPECT_EQ(DateCellAt(l, c.px, c.py), c.cell) << c.px << "," << c.py;
        }
    }
    EXPECT_EQ(DateHoverCell(l, 175, 215), 0);
    EXPECT_EQ(DateHoverCell(l, 175.5, 253), 8);
    EXPECT_EQ(DateHoverCell(l, 200, 150), -1);
}

// The picker takes the text area's readable colour rule.
TEST(DateGrid, TextColourReadsOnTheFill) {
    using tavrin::text::TextColorFor;
    const double primary = 0xFFFFFF, inverse = 0x000000;
    EXPECT_EQ(TextColorFor(0x202020, false, primary, inverse), primary);
    EXPECT_EQ(TextColorFor(0xF0F0F0, false, primary, inverse), inverse);
    EXPECT_EQ(TextColorFor(0xF0F0F0, true, primary, inverse), primary);
    EXPECT_EQ(TextColorFor(0x969696, false, primary, inverse), primary);  // L = 150 exactly
}

}  // namespace
