// The iCal reader: line unfolding, text escapes, the event's own properties
// against a nested alarm's, the calendar name in force, all-day and timed
// bounds, and times shown in the calendar's zone at the fixed offset the
// planner's zone table gives its X-WR-TIMEZONE name, with Python's datetime
// as the oracle of day numbers.
#include "app/dashboard/ical_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/records/time_zones.h"
#include "tests/support/python_oracle.h"

namespace {

using tavrin::dashboard::IcalEvent;

std::vector<IcalEvent> ReadIcal(const std::string& text) {
    return tavrin::dashboard::ReadIcal(text, tavrin::TimeZoneOffset);
}

std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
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
    // a zone id in a calendar without a zone of its own, a folded summary.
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

TEST(IcalReader, TimesAreShownInTheCalendarsZoneAtItsTableOffset) {
    const double jan5 = DayOf(2024, 1, 5);
    struct Case {
        const char* zone;      // the X-WR-TIMEZONE line's name, nullptr for none
        const char* property;  // the DTSTART line's name and parameters
        const char* value;
        double day, minute;
    } cases[] = {
        // UTC moved by the zone's offset, across midnight either way.
        {"Asia/Kolkata", "DTSTART", "20240105T233000Z", jan5 + 1, 300},
        {"America/Chicago", "DTSTART", "20240105T013000Z", jan5 - 1, 1230},
        {"Pacific/Kiritimati", "DTSTART", "20240105T200000Z", jan5 + 1, 600},
        // One offset all year: New York is four hours behind in January too.
        {"America/New_York", "DTSTART", "20240105T140000Z", jan5, 600},
        // No zone line, a name the table does not list, one it lists only
        // without the trailing blank, UTC: times stand as written.
        {nullptr, "DTSTART", "20240105T233000Z", jan5, 1410},
        {"Mars/Olympus_Mons", "DTSTART", "20240105T233000Z", jan5, 1410},
        {"Europe/London ", "DTSTART", "20240105T233000Z", jan5, 1410},
        {"UTC", "DTSTART;TZID=America/New_York", "20240105T090000", jan5, 540},
        // A zone id: from its table offset to the calendar's; the calendar's
        // own zone stands; one the table does not list counts as UTC.
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin", "20240105T090000", jan5, 540},
        {"Europe/Berlin", "DTSTART;TZID=\"America/New_York\"", "20240105T090000", jan5, 900},
        {"Asia/Kolkata", "DTSTART;TZID=Eastern Standard Time", "20240105T090000", jan5, 870},
        // Floating times and dates are not moved.
        {"Asia/Kolkata", "DTSTART", "20240105T091500", jan5, 555},
        {"Asia/Kolkata", "DTSTART;VALUE=DATE", "20240105", jan5, 0},
    };
    for (const Case& c : cases) {
        const std::string zone = c.zone ? "X-WR-TIMEZONE:" + std::string(c.zone) + "\r\n" : "";
        const std::vector<IcalEvent> events =
            ReadIcal(Calendar(zone + "BEGIN:VEVENT\r\n" + c.property + ":" + c.value + "\r\nEND:VEVENT\r\n"));
        ASSERT_EQ(events.size(), 1u);
        const std::string where = std::string(c.zone ? c.zone : "(no zone)") + " " + c.property + ":" + c.value;
        EXPECT_EQ(events[0].startDay, c.day) << where;
        EXPECT_EQ(events[0].startMinute, c.minute) << where;
    }
}

// The zone line names the zone of the events after it; the end is moved as
// the start is, and the lookup is asked for the name exactly as written.
TEST(IcalReader, TheZoneLineCountsFromWhereItStands) {
    std::vector<std::string> asked;
    const auto lookup = [&](const std::string& name) {
        asked.push_back(name);
        return tavrin::TimeZoneOffset(name);
    };
    const std::string event = "BEGIN:VEVENT\r\nDTSTART:20240105T220000Z\r\nDTEND:20240106T000000Z\r\nEND:VEVENT\r\n";
    const std::vector<IcalEvent> events = tavrin::dashboard::ReadIcal(
        Calendar(event + "X-WR-TIMEZONE:Asia/Kathmandu\r\n" + event + "X-WR-TIMEZONE:Etc/GMT+5\r\n" + event), lookup);
    ASSERT_EQ(events.size(), 3u);
    const double jan5 = DayOf(2024, 1, 5);
    const double want[][4] = {{jan5, 1320, jan5, 1439}, {jan5 + 1, 225, jan5 + 1, 345}, {jan5, 1020, jan5, 1140}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].startDay, want[i][0]) << i;
        EXPECT_EQ(events[i].startMinute, want[i][1]) << i;
        EXPECT_EQ(events[i].endDay, want[i][2]) << i;
        EXPECT_EQ(events[i].endMinute, want[i][3]) << i;
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Asia/Kathmandu", "Etc/GMT+5"}));
}

}  // namespace
