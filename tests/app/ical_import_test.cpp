// Imported feeds: feeds made by python3-icalendar (all-day, UTC, a zone
// across its daylight-saving change, floating, folded, escaped, without an
// end, LF-only) give the rows Python computes for the calendar's zone at
// the planner's fixed table offsets;
// what is no whole calendar is refused, over-long lines and broken events
// are left out.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <optional>
#include <string>
#include <vector>

#include "app/records/time_zones.h"
#include "app/sync/ical_import.h"
#include "tests/support/python_oracle.h"

namespace {

// Binds the program's own zone table to the reader, the same table whose offsets the first test
// hands to Python. Both sides therefore shift times by equal amounts, and a changed table entry
// moves both alike.
std::optional<tavrin::sync::Feed> ReadFeed(const std::string& text) {
    return tavrin::sync::ReadFeed(text, tavrin::TimeZoneOffset);
}

// argv[1]: the calendar's zone, argv[2] and argv[3] the table's offsets of
// that zone and of New York, in minutes. Prints {"feed": text, "rows":
// [[start day, end day, start minute, end minute, summary, description],
// ...]}.
constexpr const char* kFeedMaker = R"(
import sys, json, datetime, icalendar, pytz
calendar_offset, ny_offset = int(sys.argv[2]), int(sys.argv[3])
table = {'UTC': 0, 'America/New_York': ny_offset}
ny = pytz.timezone('America/New_York')
cal = icalendar.Calendar()
cal.add('prodid', '-//tests//feeds//EN'); cal.add('version', '2.0'); cal.add('x-wr-calname', 'School, days; year')
cal.add('x-wr-timezone', sys.argv[1])
D = datetime.date; T = datetime.datetime
cases = [
  ('all day', D(2024, 5, 1), D(2024, 5, 2)),
  ('three days', D(2024, 5, 6), D(2024, 5, 9)),
  ('utc', T(2024, 1, 5, 23, 30, tzinfo=pytz.utc), T(2024, 1, 6, 0, 45, tzinfo=pytz.utc)),
  ('across the change', ny.localize(T(2024, 3, 10, 1, 30)), ny.localize(T(2024, 3, 10, 3, 30))),
  ('back again', ny.localize(T(2024, 11, 3, 0, 30)), ny.localize(T(2024, 11, 3, 2, 30))),
  ('floating', T(2024, 2, 2, 8, 5), T(2024, 2, 2, 9, 55)),
  ('a long title that is folded because it runs past the seventy-five octets of one line, with umlauts \u00fc \u00fc \u00fc',
   T(2024, 2, 3, 8, 0), T(2024, 2, 3, 9, 0)),
  ('escaped, with; all\nof it \\ here', T(2024, 2, 4, 8, 0), T(2024, 2, 4, 9, 0)),
  ('no end, timed', T(2024, 2, 5, 14, 20), None),
  ('no end, all day', D(2024, 2, 6), None),
  ('ends at midnight', T(2024, 2, 7, 22, 0), T(2024, 2, 8, 0, 0)),
]
def day_minute(v):
    if isinstance(v, T):
        if v.tzinfo is not None:
            # From the zone's table offset to the calendar's.
            shift = calendar_offset - table[v.tzinfo.zone]
            v = v.replace(tzinfo=None) + datetime.timedelta(minutes=shift)
        return (v.date() - D(1899, 12, 30)).days, v.hour * 60 + v.minute
    return (v - D(1899, 12, 30)).days, 0
rows = []
for i, (title, start, end) in enumerate(cases):
    e = icalendar.Event()
    e.add('uid', 'e%d@tests' % i); e.add('dtstamp', T(2024, 1, 1, tzinfo=pytz.utc))
    e.add('summary', title); e.add('description', 'about ' + title)
    e.add('dtstart', start)
    if end is not None: e.add('dtend', end)
    cal.add_component(e)
    sd, sm = day_minute(start)
    if end is None:
        ed, em = (sd, sm) if isinstance(start, T) else (sd + 1, 0)
    else:
        ed, em = day_minute(end)
    if em == 0 and ed > sd: ed, em = ed - 1, 1439
    rows.append([sd, ed, sm, em, title, 'about ' + title])
print(json.dumps({'feed': cal.to_ical().decode('utf-8'), 'rows': rows}))
)";

// One event as the planner's table holds it: days counted from 1899-12-30, minutes counted from
// midnight, the end day inclusive. An end at midnight on a later day becomes minute 1439 of the
// day before, so all day on 2024-05-01 (DTEND 2024-05-02) is 45413, 45413, 0, 1439.
struct Row {
    double startDay, endDay, startMinute, endMinute;
    std::string summary, description;
    // Compares the doubles exactly, which works because the expected values are whole days and
    // minutes.
    bool operator==(const Row&) const = default;
};
// Lets gtest print a differing row readably. It has to stay in Row's namespace to be found.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.startDay << "-" << r.endDay << " " << r.startMinute << "-" << r.endMinute << " [" << r.summary
              << "] [" << r.description << "]";
}

// Keeps the feed's order, so comparing two lists also checks the sequence of the events.
std::vector<Row> RowsOf(const tavrin::sync::Feed& feed) {
    std::vector<Row> rows;
    for (const auto& e : feed.events)
        rows.push_back({e.startDay, e.endDay, e.startMinute, e.endMinute, e.summary, e.description});
    return rows;
}

// Python writes the feed and works out the rows from the same cases. With a calendar offset of 60,
// the UTC event from 23:30 on 5 January to 00:45 on the 6th gives 45297, 45297, 30, 105. A New
// York time is shifted by the difference of two fixed offsets, so 01:30 to 03:30 stays two hours
// long even across the clock change.
TEST(IcalImport, FeedsMadeByAnotherLibraryGiveTheRowsPythonComputes) {
    // Zones east and west of UTC, one of them off the whole hour, so shifts go both ways and
    // minutes change too.
    for (const char* zone : {"Europe/Berlin", "America/Los_Angeles", "Asia/Kolkata"}) {
        // The offsets travel as whole minutes because the script reads them with int().
        const std::string out = kvtest::Python(kFeedMaker, "",
                                               {zone, std::to_string(int(tavrin::TimeZoneOffset(zone))),
                                                std::to_string(int(tavrin::TimeZoneOffset("America/New_York")))});
        json_object* root = json_tokener_parse(out.c_str());
        ASSERT_NE(root, nullptr) << out;
        json_object *feedJson = nullptr, *rowsJson = nullptr;
        // Both lookups give borrowed pointers that live only as long as root.
        ASSERT_TRUE(json_object_object_get_ex(root, "feed", &feedJson));
        ASSERT_TRUE(json_object_object_get_ex(root, "rows", &rowsJson));
        // Copied into a string, since json-c's text goes away with its object.
        const std::string feed = json_object_get_string(feedJson);
        std::vector<Row> want;
        for (size_t i = 0; i < json_object_array_length(rowsJson); ++i) {
            json_object* r = json_object_array_get_idx(rowsJson, i);
            const auto at = [&](size_t k) { return json_object_array_get_idx(r, k); };
            // Follows the order in which the script appends a row: both days, then both minutes,
            // then the texts.
            want.push_back({json_object_get_double(at(0)), json_object_get_double(at(1)), json_object_get_double(at(2)),
                            json_object_get_double(at(3)), json_object_get_string(at(4)),
                            json_object_get_string(at(5))});
        }
        // Frees the whole tree. Everything needed later has been copied into feed and want by now.
        json_object_put(root);
        // Without a folded line in the feed, the comparison below would pass without testing
        // unfolding.
        ASSERT_NE(feed.find("\r\n "), std::string::npos) << "the maker folds long lines";
        // The same feed with bare LF line ends, which has to give identical rows.
        std::string lfOnly;
        for (char c : feed)
            if (c != '\r') lfOnly += c;
        for (const std::string& text : {feed, lfOnly}) {
            const auto read = ReadFeed(text);
            ASSERT_TRUE(read) << zone;
            EXPECT_EQ(read->name, "School, days; year");
            EXPECT_EQ(RowsOf(*read), want) << zone;
        }
    }
}

// The body must be empty or end in a line break, or END:VCALENDAR would join its last line.
std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}
// Passing more replaces the default start, so such an event has a DTSTART only if more brings one.
// It too must end with its line break.
std::string Event(const std::string& summary, const std::string& more = "DTSTART:20240105T090000\r\n") {
    return "BEGIN:VEVENT\r\n" + more + "SUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

TEST(IcalImport, OnlyAWholeCalendarIsAFeedAndBrokenPartsAreLeftOut) {
    // No calendar: an error page, a download cut before its end, nothing, too much.
    const std::string whole = Calendar(Event("a"));
    // END:VCALENDAR with its CRLF is 15 octets, so cutting 16 also takes the LF before it. The
    // last case is a whole calendar that only its trailing spaces push past the size limit.
    for (const std::string& text : {std::string("<html>Not found</html>"), whole.substr(0, whole.size() - 16),
                                    std::string(), Event("a"), whole + std::string(tavrin::sync::kMaxFeedBytes, ' ')})
        EXPECT_FALSE(ReadFeed(text)) << text.substr(0, 60);
    // An empty calendar is a feed (of no events); letter case and a BOM do not matter.
    EXPECT_TRUE(ReadFeed("begin:vcalendar\nend:vcalendar\n"));
    EXPECT_EQ(ReadFeed("\xEF\xBB\xBF" + whole)->events.size(), 1u);

    // An over-long line goes with its continuation lines, wherever it is.
    const std::string longText(tavrin::sync::kMaxFeedLine, 'x');
    // The first long SUMMARY is over the limit by itself. The second starts short and passes it
    // only through its continuation, so neither "cut" nor "tail" may survive.
    const auto read = ReadFeed(
        Calendar(Event("kept") + "BEGIN:VEVENT\r\nDTSTART:20240105T090000\r\nSUMMARY:" + longText +
                 "\r\n more\r\nEND:VEVENT\r\n" + "BEGIN:VEVENT\r\nDTSTART:20240105T090000\r\nSUMMARY:cut\r\n " +
                 longText + "\r\n tail\r\nEND:VEVENT\r\n" + Event("also kept") +
                 // No start, and an end before the start: left out.
                 Event("no start", "DTEND:20240105T090000\r\n") +
                 Event("backwards", "DTSTART:20240105T090000\r\nDTEND:20240105T080000\r\n") +
                 Event("backwards by days", "DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240103\r\n")));
    ASSERT_TRUE(read);
    std::vector<std::string> summaries;
    for (const auto& e : read->events) summaries.push_back(e.summary);
    // The two empty summaries are the events with over-long lines: they lose that property but
    // stay in the feed, while the three with a missing start or an early end are gone.
    EXPECT_EQ(summaries, (std::vector<std::string>{"kept", "", "", "also kept"}));
}

}  // namespace
