// Day numbers in zones at, east and west of UTC, against Python's dates.
#include "app/start/day.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stdlib/date_time.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

// At, east and west of UTC, with and without summer time, at half and
// quarter hours, and the extremes.
const char* const kZones[] = {"UTC",
                              "Europe/London",
                              "Asia/Tokyo",
                              "Asia/Kolkata",
                              "Asia/Kathmandu",
                              "Pacific/Kiritimati",
                              "America/Los_Angeles",
                              "America/St_Johns",
                              "Pacific/Pago_Pago",
                              "Etc/GMT+12",
                              "Australia/Lord_Howe"};

// Moments every half hour and a second either side, over two days around
// each of a few dates (year end, leap day, summer-time changes).
std::vector<int64_t> Moments() {
    const int64_t starts[] = {1704024000, 1709164800, 1710021600, 1711846800, 1730592000, 1798675200};
    std::vector<int64_t> out;
    for (const int64_t start : starts)
        for (int64_t step = 0; step < 96; ++step)
            for (const int64_t d : {-1, 0, 1}) out.push_back(start + step * 1800 + d);
    return out;
}

// For each Unix time: the local date and the day number that is the ceiling
// of its local midnight in whole seconds.
const char* const kDayOracle = R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
zone = ZoneInfo(sys.argv[1])
for line in sys.stdin:
    t = int(line)
    d = datetime.fromtimestamp(t, zone).date()
    midnight = int(datetime(d.year, d.month, d.day, tzinfo=zone).timestamp())
    print(d.year, d.month, d.day, 25569 + -(-midnight // 86400))
)";

TEST(Day, MomentsAgreeWithPython) {
    tavrintest::ZonePin pin;
    const std::vector<int64_t> moments = Moments();
    std::string input;
    for (const int64_t t : moments) input += std::to_string(t) + "\n";
    for (const char* zone : kZones) {
        pin.Pin(zone);
        std::istringstream expected(kvtest::Python(kDayOracle, input, {zone}));
        for (const int64_t t : moments) {
            int year, month, day;
            double number;
            expected >> year >> month >> day >> number;
            const double got = tavrin::DayOfMoment(DateFromUnix(t));
            ASSERT_EQ(got, number) << zone << " t=" << t;
            // A whole value, on the same local date, whatever the zone.
            EXPECT_EQ(got, std::floor(got));
            EXPECT_EQ(DateField(got, EDateField::Year), year) << zone << " t=" << t;
            EXPECT_EQ(DateField(got, EDateField::Month), month) << zone << " t=" << t;
            EXPECT_EQ(DateField(got, EDateField::Day), day) << zone << " t=" << t;
            EXPECT_EQ(tavrin::DayOfDate(year, month, day), got);
            EXPECT_EQ(tavrin::DayCeil(got), got) << "a day number is its own day";
        }
    }
}

TEST(Day, HalfSecondIsDropped) {
    // At UTC+0 the runtime's midnight carries half a second; its plain
    // ceiling would be the next day.
    tavrintest::ZonePin pin;
    pin.Pin("UTC");
    double midnight;
    ASSERT_TRUE(DateCreate(2026, 12, 28, 0, 0, 0, &midnight));
    EXPECT_GT(midnight, 46384.0);
    EXPECT_EQ(std::ceil(midnight), 46385.0);
    EXPECT_EQ(tavrin::DayCeil(midnight), 46384.0);
    EXPECT_EQ(tavrin::DayOfDate(2026, 12, 28), 46384.0);
    // A value that cannot be broken down keeps its plain ceiling.
    EXPECT_TRUE(std::isnan(tavrin::DayOfMoment(std::nan(""))));
    EXPECT_TRUE(std::isnan(tavrin::DayCeil(std::nan(""))));
}

TEST(Day, TodayAgreesWithPython) {
    // The clock is pinned at 2026-06-15 10:30:00 UTC (KV_PINNED_CLOCKS in
    // tests/CMakeLists.txt), half an hour or more from a midnight in every
    // zone here; Python gives that instant's local date.
    const int64_t pinned = 1781519400;
    tavrintest::ZonePin pin;
    for (const char* zone : kZones) {
        pin.Pin(zone);
        const double today = tavrin::Today();
        std::istringstream expected(kvtest::Python(kDayOracle, std::to_string(pinned) + "\n", {zone}));
        int year, month, day;
        double number;
        expected >> year >> month >> day >> number;
        EXPECT_EQ(today, number) << zone;
        EXPECT_EQ(DateField(today, EDateField::Year), year) << zone;
        EXPECT_EQ(DateField(today, EDateField::Month), month) << zone;
        EXPECT_EQ(DateField(today, EDateField::Day), day) << zone;
    }
}

}  // namespace
