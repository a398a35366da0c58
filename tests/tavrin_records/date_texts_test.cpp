// Clock, duration and date texts against a Python rendering of their rules
// (numbers written as the runtime's `string` writes them), and every day of
// 2024 against Python's calendar under pinned zones.
#include "app/records/date_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/stdlib/date_time.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

// The rules in Python: `string` of a real is the whole number without
// decimals, any other with two.
const char* const kPythonTexts = R"(
import sys, math
def string(x):
    return str(int(x)) if x == int(x) else '%.2f' % x
def clock(m):
    hour = '12'
    if not m < 60:
        hour = string(math.fmod(math.floor(m / 60), 12))
        if hour == '0': hour = '12'
    r = m - 60 * math.floor(m / 60)
    minute = '' if r == 0 else (':0' if len(string(r)) == 1 else ':') + string(r)
    return hour + minute + ('AM' if m < 720 else 'PM')
def duration(m):
    t = math.trunc(m)
    h = abs(t) // 60 * (1 if t >= 0 else -1)
    ht = '1 hour' if h == 1 else (string(h) + ' hours' if h > 0 else '')
    r = math.fmod(m, 60)
    mt = '1 minute' if r == 1 else (string(r) + ' minutes' if r > 0 else '')
    return ht + (' and ' if ht and mt else '') + mt
kind = sys.argv[1]
for line in sys.stdin:
    m = float(line)
    print(clock(m) if kind == 'clock' else duration(m))
)";

// Writes one number per line for Python's standard input. Seventeen significant digits are enough
// to bring back the same double, so both sides work on identical values.
std::string Lines(const std::vector<double>& values) {
    std::string text;
    char number[40];
    for (double v : values) {
        std::snprintf(number, sizeof number, "%.17g\n", v);
        text += number;
    }
    return text;
}

// Applies the function to each value and joins the results with line breaks. The last break is
// removed because the Python output it is compared with ends without one.
template <class F>
std::string Rendered(const std::vector<double>& values, F&& f) {
    std::string text;
    for (double v : values) text += f(v) + "\n";
    if (!text.empty()) text.pop_back();
    return text;
}

TEST(DateTexts, ClockTextOfEveryMinuteOfTheDay) {
    std::vector<double> minutes;
    for (int m = 0; m <= 1440; ++m) minutes.push_back(m);
    // Fractions, negative values and times past one day. By the Python rules -30 gives "12:30AM",
    // as it is below 60 and its remainder is -30 + 60 = 30, while 1500 gives "1PM", from 25 mod 12
    // = 1.
    for (double m : {0.5, 30.25, 545.5, 719.75, 720.5, 1439.5, -30.0, -60.0, 1500.0}) minutes.push_back(m);
    EXPECT_EQ(Rendered(minutes, tavrin::TimeToText), kvtest::Python(kPythonTexts, Lines(minutes), {"clock"}));
}

TEST(DateTexts, ClockTextCases) {
    // Fixed texts that do not depend on the Python rules. For 545.5 the remainder 5.5 is written
    // "5.50", which is longer than one character and so gets no leading zero. 1440 gives hour 0,
    // shown as 12, and is not below 720, hence "12PM".
    const std::pair<double, const char*> cases[] = {
        {0, "12AM"},      {30, "12:30AM"}, {59, "12:59AM"},  {60, "1AM"},       {545, "9:05AM"}, {600, "10AM"},
        {719, "11:59AM"}, {720, "12PM"},   {750, "12:30PM"}, {1439, "11:59PM"}, {1440, "12PM"},  {545.5, "9:5.50AM"},
    };
    for (const auto& [m, text] : cases) EXPECT_EQ(tavrin::TimeToText(m), text) << m;
}

TEST(DateTexts, DurationTexts) {
    std::vector<double> minutes;
    // The negative values belong here: neither their hours nor their remainder is above 0, so the
    // text is empty.
    for (int m = -130; m <= 1500; ++m) minutes.push_back(m);
    // Remainders with a fraction get two decimals, so 60.25 becomes "1 hour and 0.25 minutes".
    for (double m : {0.5, 1.0, 59.75, 60.25, 90.5, 119.99, -0.5, -90.5, 1e6, 1e6 + 0.5}) minutes.push_back(m);
    EXPECT_EQ(Rendered(minutes, tavrin::DurationToText), kvtest::Python(kPythonTexts, Lines(minutes), {"duration"}));

    const std::pair<double, const char*> cases[] = {
        {0, ""},
        {1, "1 minute"},
        {45, "45 minutes"},
        {60, "1 hour"},
        {61, "1 hour and 1 minute"},
        {120, "2 hours"},
        {135, "2 hours and 15 minutes"},
        {90.5, "1 hour and 30.50 minutes"},
        {-1, ""},
        {-135, ""},
    };
    for (const auto& [m, text] : cases) EXPECT_EQ(tavrin::DurationToText(m), text) << m;
}

TEST(DateTexts, EveryDayOf2024) {
    tavrintest::ZonePin zone;
    // New York changes its clocks twice in 2024, so its offset differs over the year; Tokyo and
    // UTC keep theirs.
    for (const char* tz : {"America/New_York", "Asia/Tokyo", "UTC"}) {
        zone.Pin(tz);
        // Shortly after the start and shortly before the end of each local
        // day, as Unix times, with the expected text.
        const std::string days = kvtest::Python(R"(
import sys
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo
zone = ZoneInfo(sys.argv[1])
day = datetime(2024, 1, 1)
while day.year == 2024:
    for h, m in ((0, 30), (23, 30)):
        t = int(day.replace(hour=h, minute=m, tzinfo=zone).timestamp())
        print(t, day.strftime('%B') + ' ' + str(day.day))
    day += timedelta(days=1)
)",
                                                "", {tz});
        std::string expected, got;
        size_t start = 0;
        while (start < days.size()) {
            // The last line has no line break after it, so its end is the end of the text.
            size_t end = days.find('\n', start);
            if (end == std::string::npos) end = days.size();
            const std::string line = days.substr(start, end - start);
            // Only the first space separates the Unix time from the expected text, which has a
            // space of its own, as in "January 1".
            const size_t space = line.find(' ');
            expected += line.substr(space + 1) + "\n";
            got += tavrin::DateToText(DateFromUnix(std::stoll(line.substr(0, space)))) + "\n";
            start = end + 1;
        }
        // Two times for each of the 366 days. Without this count, empty output from Python would
        // make both strings empty and the comparison below would pass.
        EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2 * 366);
        EXPECT_EQ(got, expected) << "TZ=" << tz;
    }
}

TEST(DateTexts, DateTextFollowsTheZoneSwitch) {
    tavrintest::ZonePin zone;
    zone.Pin("Asia/Tokyo");
    const double lateDecember = DateFromUnix(1735660800);  // 2024-12-31 16:00 UTC, 1 January 01:00 in Tokyo
    EXPECT_EQ(tavrin::DateToText(lateDecember), "January 1");
    // The same date value now gives the UTC day, so the zone is applied when the text is made and
    // is not part of the value.
    g_bLocalTime = 0;
    EXPECT_EQ(tavrin::DateToText(lateDecember), "December 31");
    // The switch is global, so it is set back for whatever runs later in this process.
    g_bLocalTime = 1;
    // A date that is not a number gives an empty text.
    EXPECT_EQ(tavrin::DateToText(std::nan("")), "");
}

}  // namespace
