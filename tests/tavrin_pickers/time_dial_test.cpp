// The time picker's calculations: minutes after midnight to the 12-hour
// value and back, the end of the day, the snapping of pointer directions
// against Python's atan2 and round (halves to even), the hand of every
// value and the label table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "app/pickers/time_dial.h"
#include "tests/support/python_oracle.h"

namespace {

using namespace tavrin::pickers;

TEST(TimeDial, EveryMinuteOfTheDayLoadsAndReadsBack) {
    for (int t = 0; t < 1440; ++t) {
        const ClockTime c = TimeOfMinutes(t);
        ASSERT_GE(c.hour, 1);
        ASSERT_LE(c.hour, 12);
        ASSERT_EQ(c.minute, t % 60);
        ASSERT_EQ(c.pm, t >= 720);
        ASSERT_FALSE(c.endOfDay);
        ASSERT_EQ(MinutesOfTime(c.hour, c.minute, c.pm, false), t) << t;
    }
    EXPECT_EQ(TimeOfMinutes(0).hour, 12);
    EXPECT_EQ(TimeOfMinutes(720).hour, 12);
    EXPECT_EQ(TimeOfMinutes(725).hour, 12);
    EXPECT_EQ(TimeOfMinutes(780).hour, 1);
    // The end of the day shows as 12:00 AM and stays 1440 until a pick.
    const ClockTime end = TimeOfMinutes(1440);
    EXPECT_EQ(end.hour, 12);
    EXPECT_EQ(end.minute, 0);
    EXPECT_FALSE(end.pm);
    EXPECT_TRUE(end.endOfDay);
    EXPECT_EQ(MinutesOfTime(end.hour, end.minute, end.pm, true), 1440);
    EXPECT_EQ(MinutesOfTime(end.hour, end.minute, end.pm, false), 0);
}

TEST(TimeDial, HourAndMinuteOfEverySnapAndTheHandOfEveryValue) {
    for (int k = 0; k <= 12; ++k) {
        const double s = 30 * k;
        const double hour = HourOfSnap(s);
        ASSERT_EQ(std::fmod(HandOfHour(hour) + 720, 360), std::fmod(s, 360)) << s;
    }
    for (int k = 0; k <= 60; ++k) {
        const double s = 6 * k;
        ASSERT_EQ(std::fmod(HandOfMinute(MinuteOfSnap(s)) + 720, 360), std::fmod(s, 360)) << s;
    }
    struct Case {
        double s, hour;
    } hours[] = {{90, 12}, {60, 1}, {30, 2}, {0, 3}, {360, 3}, {270, 6}, {180, 9}, {120, 11}};
    for (const Case& c : hours) EXPECT_EQ(HourOfSnap(c.s), c.hour) << c.s;
    struct MCase {
        double s, minute;
    } minutes[] = {{90, 0}, {84, 1}, {0, 15}, {360, 15}, {270, 30}, {180, 45}, {96, 59}};
    for (const MCase& c : minutes) EXPECT_EQ(MinuteOfSnap(c.s), c.minute) << c.s;
    EXPECT_EQ(HandOfHour(12), -270);
    EXPECT_EQ(HandOfHour(3), 0);
    EXPECT_EQ(HandOfMinute(0), 90);
}

// Pointers around a centre at (200, 200): directions and both snaps as
// Python computes them (atan2 in degrees in [0, 360), round halves to even).
TEST(TimeDial, SnapsOfPointerDirectionsAgainstPython) {
    const std::string out = kvtest::Python(
        "import math\n"
        "pts = [(200, 200)] + [(200 + round(100 * math.cos(math.radians(a / 2))), 200 - round(100 * "
        "math.sin(math.radians(a / 2)))) for a in range(0, 720)]\n"
        "pts += [(300, 200 - 100 * math.tan(math.radians(15))), (300, 100), (200 + 100 * "
        "math.cos(math.radians(359.5)), 200 - 100 * math.sin(math.radians(359.5)))]\n"
        "for x, y in pts:\n"
        "    d = math.degrees(math.atan2(200 - y, x - 200)) % 360\n"
        "    print(repr(float(x)), repr(float(y)), round(d / 30) * 30, round(d / 6) * 6)\n");
    std::istringstream lines(out);
    double x, y, s30, s6;
    int n = 0;
    while (lines >> x >> y >> s30 >> s6) {
        ++n;
        const double d = Direction(200, 200, x, y);
        ASSERT_EQ(Snap(d, 30), s30) << x << "," << y;
        ASSERT_EQ(Snap(d, 6), s6) << x << "," << y;
    }
    EXPECT_EQ(n, 724);
    EXPECT_EQ(Direction(200, 200, 200, 200), 0);  // the centre: hour 3, minute 15
    EXPECT_EQ(Snap(45, 30), 60);                  // halves to even
    EXPECT_EQ(Snap(15, 30), 0);
    EXPECT_EQ(MinuteOfSnap(Snap(359.5, 6)), 15);
}

TEST(TimeDial, LabelTable) {
    const char* hours[] = {"12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    const char* minutes[] = {"00", "05", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55"};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(DialLabel(k, false), hours[k]);
        EXPECT_EQ(DialLabel(k, true), minutes[k]);
    }
}

// A dial 160 wide and 190 high under a text row at (300, 100), 80 x 30:
// box from (260, 140), face centre (340, 250).
TEST(TimeDial, PlacesOfTheFaceAndTheClickBoxes) {
    const DialLayout l = DialLayoutFor(300, 100, 80, 30, 10, 160, 190);
    EXPECT_EQ(l.x0, 260);
    EXPECT_EQ(l.y0, 140);
    EXPECT_EQ(l.cx, 340);
    EXPECT_EQ(l.cy, 250);
    EXPECT_TRUE(OnFace(l, 420, 250));  // the rim counts
    EXPECT_FALSE(OnFace(l, 421, 250));
    EXPECT_TRUE(InAmBox(l, 305, 140));
    EXPECT_TRUE(InAmBox(l, 335, 160));
    EXPECT_FALSE(InAmBox(l, 336, 150));  // the drawn box reaches the axis, the click box not
    EXPECT_TRUE(InPmBox(l, 345, 150));
    EXPECT_FALSE(InPmBox(l, 376, 150));
    EXPECT_TRUE(InDialBox(l, 420, 330));
    EXPECT_FALSE(InDialBox(l, 259, 200));
}

}  // namespace
