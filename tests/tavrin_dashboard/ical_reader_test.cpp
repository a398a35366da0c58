// The iCal reader: line unfolding, text escapes, the event's own properties
// against a nested alarm's, the calendar name in force, all-day and timed
// bounds, and UTC, TZID and floating times turned into local time, with
// Python's datetime and zoneinfo as the oracle of day numbers and shifts.
#include "app/dashboard/ical_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

using tavrin::dashboard::IcalEvent;
using tavrin::dashboard::ReadIcal;

std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}

// Python's day number and minute of a wall time of zone `from` (or UTC) seen
// in zone `to`.
std::pair<double, double> Oracle(const std::string& wall, const std::string& from, const std::string& to) {
    const std::string program = R"(
import sys, datetime, zoneinfo
wall, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
t = datetime.datetime.strptime(wall, '%Y%m%dT%H%M').replace(tzinfo=zoneinfo.ZoneInfo(src))
local = t.astimezone(zoneinfo.ZoneInfo(dst))
day = (local.date() - datetime.date(1899, 12, 30)).days
print(day, local.hour * 60 + local.minute)
)";
    std::istringstream out(kvtest::Python(program, "", {wall, from, to}));
    double day = -1, minute = -1;
    out >> day >> minute;
    return {day, minute};
}

double DayOf(int y, int m, int d) {
    std::istringstream out(kvtest::Python(
        "import sys, datetime\nprint((datetime.date(*map(int, sys.argv[1:])) - datetime.date(1899, 12, 30)).days)", "",
        {std::to_string(y), std::to_string(m), std::to_string(d)}));
    double day = -1;
    out >> day;
    return day;
}

TEST(IcalReader, LinesTextsAndComponents) {
    tavrintest::ZonePin zone;
    zone.Pin("UTC");
    const std::string text = Calendar(
        "X-WR-CALNAME:School\r\n"
        "BEGIN:VEVENT\r\n"
        "DTSTART:20240105T083000\r\n"
        "DTEND:20240105T093000\r\n"
        "SUMMARY:Maths\\, room 4\\; bring \\\\ ruler\r\n"
        "DESCRIPTION:first line\\nsecond\r\n"
        "  continued\\Nthird \\x kept\r\n"
        "BEGIN:VALARM\r\n"
        "SUMMARY:alarm text\r\n"
        "DESCRIPTION:alarm\r\n"
        "END:VALARM\r\n"
        "END:VEVENT\r\n"
        "X-WR-CALNAME:Club\r\n"
        "BEGIN:VEVENT\r\n"
        "dtstart;tzid=\"Nowhere;x\":20240106T100000\n"
        "DTEND:20240106T110000\n"
        "SUMMARY:Fo\r\n"
        "\tld\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\n"
        "SUMMARY:no times\r\n"
        "END:VEVENT\r\n");
    const std::vector<IcalEvent> events = ReadIcal(text);
    ASSERT_EQ(events.size(), 3u);
    const double jan5 = DayOf(2024, 1, 5);
    EXPECT_EQ(events[0].calendar, "School");
    EXPECT_EQ(events[0].startDay, jan5);
    EXPECT_EQ(events[0].endDay, jan5);
    EXPECT_EQ(events[0].startMinute, 510);
    EXPECT_EQ(events[0].endMinute, 570);
    EXPECT_EQ(events[0].summary, "Maths, room 4; bring \\ ruler");
    EXPECT_EQ(events[0].description, "first line\nsecond continued\nthird \\x kept");
    // Later name, quoted parameter with a ";" and ":", a lower-case name,
    // an unknown zone taken as floating, a folded summary.
    EXPECT_EQ(events[1].calendar, "Club");
    EXPECT_EQ(events[1].startDay, jan5 + 1);
    EXPECT_EQ(events[1].startMinute, 600);
    EXPECT_EQ(events[1].summary, "Fold");
    // An event without times is still one row, its bounds unset.
    EXPECT_EQ(events[2].summary, "no times");
    EXPECT_EQ(events[2].startDay, 0);
    EXPECT_EQ(events[2].endDay, 0);
}

TEST(IcalReader, AllDayAndExclusiveEnds) {
    tavrintest::ZonePin zone;
    zone.Pin("America/New_York");
    const double jan5 = DayOf(2024, 1, 5);
    struct Case {
        std::string lines;
        double startDay, startMinute, endDay, endMinute;
    } cases[] = {
        {"DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240106\r\n", jan5, 0, jan5, 1439},
        {"DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240108\r\n", jan5, 0, jan5 + 2, 1439},
        {"DTSTART;VALUE=DATE:20240105\r\n", jan5, 0, jan5, 1439},
        {"DTSTART:20240105T220000\r\nDTEND:20240106T000000\r\n", jan5, 1320, jan5, 1439},
        {"DTSTART:20240105T220000\r\nDURATION:PT2H30M\r\n", jan5, 1320, jan5 + 1, 30},
        {"DTSTART;VALUE=DATE:20240105\r\nDURATION:P1W\r\n", jan5, 0, jan5 + 6, 1439},
        {"DTSTART:20240105T080000\r\n", jan5, 480, jan5, 480},
        // Not a date: the bound stays unset.
        {"DTSTART:2024-01-05\r\nDTEND:20241305T080000\r\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<IcalEvent> events = ReadIcal(Calendar("BEGIN:VEVENT\r\n" + c.lines + "END:VEVENT\r\n"));
        ASSERT_EQ(events.size(), 1u) << c.lines;
        EXPECT_EQ(events[0].startDay, c.startDay) << c.lines;
        EXPECT_EQ(events[0].startMinute, c.startMinute) << c.lines;
        EXPECT_EQ(events[0].endDay, c.endDay) << c.lines;
        EXPECT_EQ(events[0].endMinute, c.endMinute) << c.lines;
    }
}

TEST(IcalReader, ZonesToLocalTime) {
    struct Case {
        const char* local;
        const char* property;  // the DTSTART line's name and parameters
        const char* wall;      // YYYYMMDDTHHMM
        const char* from;      // the zone of the wall time for the oracle
    } cases[] = {
        {"Asia/Kolkata", "DTSTART", "20240105T2330Z", "UTC"},
        {"America/New_York", "DTSTART", "20240105T0130Z", "UTC"},
        {"America/New_York", "DTSTART", "20240705T0130Z", "UTC"},
        {"UTC", "DTSTART;TZID=America/New_York", "20240705T0900", "America/New_York"},
        {"UTC", "DTSTART;TZID=America/New_York", "20240105T2130", "America/New_York"},
        {"Europe/Berlin", "DTSTART;TZID=Asia/Kolkata", "20240330T0300", "Asia/Kolkata"},
        {"Australia/Adelaide", "DTSTART;TZID=\"Europe/London\"", "20241027T0030", "Europe/London"},
        // Floating: the local wall time itself.
        {"Asia/Tokyo", "DTSTART", "20240105T0915", "Asia/Tokyo"},
        // A zone id that is no plain name is never looked up: floating.
        {"Europe/Paris", "DTSTART;TZID=../../../etc/localtime", "20240105T0915", "Europe/Paris"},
    };
    for (const Case& c : cases) {
        tavrintest::ZonePin zone;
        zone.Pin(c.local);
        std::string wall = c.wall;
        const bool utc = wall.back() == 'Z';
        if (utc) wall.pop_back();
        const std::string value = wall.substr(0, 13) + "00" + (utc ? "Z" : "");
        const std::vector<IcalEvent> events = ReadIcal(
            Calendar("X-WR-TIMEZONE:Asia/Kathmandu\r\nBEGIN:VEVENT\r\n" + std::string(c.property) + ":" + value +
                     "\r\nEND:VEVENT\r\n"));
        ASSERT_EQ(events.size(), 1u);
        const auto [day, minute] = Oracle(wall, c.from, c.local);
        EXPECT_EQ(events[0].startDay, day) << c.property << ":" << value << " in " << c.local;
        EXPECT_EQ(events[0].startMinute, minute) << c.property << ":" << value << " in " << c.local;
    }
}

TEST(IcalReader, ZoneOffsets) {
    using tavrin::dashboard::ZoneOffsetAt;
    // 2024-07-01 12:00 UTC and 2024-01-01 12:00 UTC.
    EXPECT_EQ(ZoneOffsetAt("America/New_York", 1719835200), -4 * 3600);
    EXPECT_EQ(ZoneOffsetAt("America/New_York", 1704110400), -5 * 3600);
    EXPECT_EQ(ZoneOffsetAt("Asia/Kathmandu", 1704110400), 345 * 60);
    EXPECT_FALSE(ZoneOffsetAt("No/Such_Zone", 0).has_value());
    EXPECT_FALSE(ZoneOffsetAt("../zoneinfo/UTC", 0).has_value());
    EXPECT_FALSE(ZoneOffsetAt("", 0).has_value());
    // A zone group is a folder, not a zone.
    EXPECT_FALSE(ZoneOffsetAt("Asia", 0).has_value());
    EXPECT_FALSE(ZoneOffsetAt("America/", 0).has_value());
}

}  // namespace
