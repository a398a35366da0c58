// The public calendar feed's text: CRLF lines of at most 75 octets, folded
// without cutting a UTF-8 character and unfolded back to the content lines;
// text values escaped; all-day events with exclusive ends, timed ones as
// floating local times; removed and undated events left out; a feed read
// back by python3-icalendar gives the table it was made of, and libical's
// restriction check finds no error in it. And two course files compared by
// the categories that differ.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/sync/course_compare.h"
#include "app/sync/ical_export.h"
#include "tests/support/python_oracle.h"

#ifdef KV_HAVE_LIBICAL
#include <libical/ical.h>
#endif

namespace {

using namespace tavrin::sync;

// The content lines of a feed: each physical line checked, folds undone.
std::vector<std::string> ContentLines(const std::string& feed) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < feed.size()) {
        const size_t end = feed.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CRLF";
        if (end == std::string::npos) break;
        const std::string line = feed.substr(at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        if (!line.empty() && line[0] == ' ') {
            EXPECT_FALSE(lines.empty());
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "a fold inside a character";
            if (!lines.empty()) lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end + 2;
    }
    return lines;
}

TEST(IcalExport, LinesAreFoldedAt75OctetsAndUnfoldBack) {
    for (const size_t n : {0u, 1u, 74u, 75u, 76u, 149u, 150u, 400u}) {
        const std::string value(n, 'x');
        const std::string folded = FoldedLine("SUMMARY:" + value);
        EXPECT_EQ(ContentLines(folded), std::vector<std::string>{"SUMMARY:" + value}) << n;
    }
    // Two-, three- and four-octet characters across every fold position.
    for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\x85"})
        for (size_t pad = 0; pad < 5; ++pad) {
            std::string value(pad, 'a');
            for (int i = 0; i < 60; ++i) value += ch;
            EXPECT_EQ(ContentLines(FoldedLine("SUMMARY:" + value)), std::vector<std::string>{"SUMMARY:" + value});
        }
}

TEST(IcalExport, TextValuesAreEscaped) {
    EXPECT_EQ(IcalText("a,b;c\\d\ne\r\nf"), "a\\,b\\;c\\\\d\\ne\\nf");
    EXPECT_EQ(IcalText("plain: text"), "plain: text");
}

TEST(IcalExport, EventsAsAllDayOrFloatingTimes) {
    // 45658 is 2025-01-01; 45657 2024-12-31.
    EXPECT_EQ(IcalDate(45658), "20250101");
    EXPECT_EQ(IcalDate(45657), "20241231");
    EXPECT_EQ(IcalDate(45716), "20250228");
    EXPECT_EQ(IcalDate(45717), "20250301");
    EXPECT_EQ(IcalDate(0), "18991230");
    const std::vector<FeedEvent> events = {
        {45657, 45658, 0, 1439, "New Year, again", "two days; all", ""},
        {45658, 45658, 510, 585, "Latin", "", ""},
        {-1, -1, 0, 1439, "removed", "", ""},
        {45658, 0, 0, 1439, "no end", "", ""},
        {45660, 45659, 600, 540, "end first", "", ""},
    };
    std::vector<std::string> lines = ContentLines(FeedText("QWxpY2U", "Alice; class", events, "20250101T120000Z"));
    // The UIDs are checked apart (UidsStayWithTheirEvents): here their form.
    for (std::string& l : lines)
        if (l.rfind("UID:", 0) == 0) {
            EXPECT_TRUE(std::regex_match(l, std::regex("UID:[0-9a-f]{16}-0-QWxpY2U@tavrin"))) << l;
            l = "UID";
        }
    const std::vector<std::string> expected = {
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Tavrin//Planner//EN", "CALSCALE:GREGORIAN",
        "X-WR-CALNAME:Alice\\; class",
        "BEGIN:VEVENT", "UID", "DTSTAMP:20250101T120000Z", "DTSTART;VALUE=DATE:20241231",
        "DTEND;VALUE=DATE:20250102", "SUMMARY:New Year\\, again", "DESCRIPTION:two days\\; all", "END:VEVENT",
        "BEGIN:VEVENT", "UID", "DTSTAMP:20250101T120000Z", "DTSTART:20250101T083000",
        "DTEND:20250101T094500", "SUMMARY:Latin", "END:VEVENT",
        "BEGIN:VEVENT", "UID", "DTSTAMP:20250101T120000Z", "DTSTART:20250103T100000",
        "DTEND:20250103T100000", "SUMMARY:end first", "END:VEVENT",
        "END:VCALENDAR"};
    EXPECT_EQ(lines, expected);
}

// Only days of the years 1 to 9999 and minutes of the day are written; an
// event with any other is left out, as a removed one is.
TEST(IcalExport, OddDaysAndMinutesAreLeftOut) {
    const double nan = std::nan("");
    EXPECT_EQ(IcalDate(2958465), "99991231");
    EXPECT_EQ(IcalDate(-693593), "00010101");
    for (const double day : {2958466.0, -693594.0, 1e300, -1e300, nan, HUGE_VAL}) EXPECT_EQ(IcalDate(day), "") << day;
    const std::vector<FeedEvent> events = {
        {1e300, 1e300, 0, 1439, "huge day", "", ""},
        {45658, 1e300, 0, 1439, "huge end", "", ""},
        {45658, 45658, nan, 600, "no start minute", "", ""},
        {45658, 45658, 600, nan, "no end minute", "", ""},
        {45658, 45658, 600, 1440, "minute 1440", "", ""},
        {45658, 45658, -1, 600, "minute -1", "", ""},
        {45658, 45658, 1e300, 600, "huge minute", "", ""},
        {nan, 45658, 0, 1439, "no day", "", ""},
        {2958466, 2958466, 600, 700, "year 10000", "", ""},
        {2958465, 2958465, 0, 1439, "all day, ends in year 10000", "", ""},
        {2958465, 2958465, 600, 1439.5, "last day", "", ""},
    };
    const std::vector<std::string> lines = ContentLines(FeedText("QWxpY2U", "Alice", events, "20250101T120000Z"));
    std::vector<std::string> kept;
    for (const std::string& l : lines)
        if (l.rfind("SUMMARY:", 0) == 0 || l.rfind("DT", 0) == 0) kept.push_back(l);
    EXPECT_EQ(kept, (std::vector<std::string>{"DTSTAMP:20250101T120000Z", "DTSTART:99991231T100000",
                                              "DTEND:99991231T235900", "SUMMARY:last day"}));
}

// A school week's feed: all-day over a month's end, timed, escaped and
// long texts with non-ASCII letters, an end before its start.
std::vector<FeedEvent> Week() {
    return {
        {45657, 45658, 0, 1439, "New Year, again", "two days; all", ""},
        {45658, 45658, 510, 585, "Latin", "", ""},
        {45716, 45717, 0, 1439, "Ski week", "", ""},
        {45659, 45659, 0, 60, "Early \\ backslash", "line one\nline two", ""},
        {45660, 45661, 1380, 30, "Overnight", "", ""},
        {45662, 45662, 600, 540, "end first", "", ""},
        {45663, 45663, 480, 1439,
         "Geschichte: Französische Revolution und die Folgen für Europa, Teil zwei von drei", "Lies S. 12–40", ""},
    };
}

// The events of a feed as python3-icalendar reads them: start day, end
// day, start minute, end minute (an all-day end is its last day at 1439),
// summary and description, one tab-separated line each.
std::string PythonRows(const std::string& feed) {
    return kvtest::Python(R"(
import sys, datetime, icalendar
cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
base = datetime.date(1899, 12, 30)
for e in cal.walk('VEVENT'):
    s, t = e.decoded('dtstart'), e.decoded('dtend')
    if isinstance(s, datetime.datetime):
        row = [(s.date() - base).days, (t.date() - base).days, s.hour * 60 + s.minute, t.hour * 60 + t.minute]
    else:
        row = [(s - base).days, (t - base).days - 1, 0, 1439]
    text = [str(e.get('summary', '')), str(e.get('description', ''))]
    print('\t'.join([str(v) for v in row] + [x.replace('\n', '\\n') for x in text]))
)",
                          feed);
}

// PythonRows of a feed of these events.
std::string Rows(const std::vector<FeedEvent>& events) {
    std::string want;
    for (const FeedEvent& e : events) {
        // As the feed puts them: an end before the start is the start.
        double endDay = e.endDate, endTime = e.endTime;
        if (endDay < e.startDate || (endDay == e.startDate && endTime < e.startTime)) {
            endDay = e.startDate;
            endTime = e.startTime;
        }
        std::string description = e.description;
        for (size_t at = 0; (at = description.find('\n', at)) != std::string::npos; at += 2)
            description.replace(at, 1, "\\n");
        if (!want.empty()) want += "\n";
        want += std::to_string(int(e.startDate)) + "\t" + std::to_string(int(endDay)) + "\t" +
                std::to_string(int(e.startTime)) + "\t" + std::to_string(int(endTime)) + "\t" + e.title + "\t" +
                description;
    }
    return want;
}

TEST(IcalExport, AnotherLibraryReadsBackTheTable) {
    EXPECT_EQ(PythonRows(FeedText("QWxpY2U", "Alice; class", Week(), "20250101T120000Z")), Rows(Week()));
}

// The week with rows of days and minutes no calendar holds between its
// events: both readers take the feed whole, with the week's events.
std::vector<FeedEvent> WeekWithOddRows() {
    const double nan = std::nan("");
    const std::vector<FeedEvent> odd = {
        {1e300, 1e300, 0, 1439, "huge", "", ""},          {45658, 45658, nan, 600, "no minute", "", ""},
        {2958466, 2958466, 0, 1439, "year 10000", "", ""}, {45658, 45658, 600, 1e300, "huge minute", "", ""},
        {2958465, 2958465, 0, 1439, "ends in 10000", "", ""},
    };
    std::vector<FeedEvent> events;
    for (size_t i = 0; i < Week().size(); ++i) {
        events.push_back(Week()[i]);
        events.push_back(odd[i % odd.size()]);
    }
    return events;
}

TEST(IcalExport, OddRowsLeaveTheFeedReadable) {
    EXPECT_EQ(PythonRows(FeedText("QWxpY2U", "Alice; class", WeekWithOddRows(), "20250101T120000Z")), Rows(Week()));
}

TEST(IcalExport, LibicalsRestrictionCheckFindsNoError) {
#ifndef KV_HAVE_LIBICAL
    GTEST_SKIP() << "libical-dev is not installed (scripts/install-deps.sh)";
#else
    for (const std::vector<FeedEvent>& events : {Week(), WeekWithOddRows()}) {
        const std::string feed = FeedText("QWxpY2U", "Alice; class", events, "20250101T120000Z");
        icalcomponent* calendar = icalparser_parse_string(feed.c_str());
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
        EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), int(Week().size()));
        EXPECT_NE(icalrestriction_check(calendar), 0);
        // The parser's and the check's findings are X-LIC-ERROR properties.
        std::string errors;
        for (icalcomponent* c = calendar; c != nullptr;) {
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p != nullptr;
                 p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY))
                errors += std::string(icalproperty_get_xlicerror(p)) + "\n";
            c = c == calendar ? icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT)
                              : icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT);
        }
        EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << errors;
        EXPECT_EQ(errors, "");
        icalcomponent_free(calendar);
    }
#endif
}

// A UID names its event whatever comes and goes around it: removing an
// event leaves the others theirs, equal events get one each, and an event
// whose identity is given keeps its UID when it moves.
TEST(IcalExport, UidsStayWithTheirEvents) {
    const auto uids = [](const std::vector<FeedEvent>& events) {
        std::vector<std::string> out;
        for (const std::string& l : ContentLines(FeedText("QWxpY2U", "Alice", events, "20250101T120000Z")))
            if (l.rfind("UID:", 0) == 0) out.push_back(l);
        return out;
    };
    std::vector<FeedEvent> week = Week();
    const std::vector<std::string> all = uids(week);
    ASSERT_EQ(all.size(), week.size());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    week.erase(week.begin() + 1);
    std::vector<std::string> fewer = all;
    fewer.erase(fewer.begin() + 1);
    EXPECT_EQ(uids(week), fewer);

    const std::vector<FeedEvent> twice = {Week()[1], Week()[1]};
    const std::vector<std::string> two = uids(twice);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], all[1]);
    EXPECT_NE(two[1], two[0]);

    FeedEvent item{45658, 45658, 510, 585, "Latin: Read", "", "item\nlatin\nRead"};
    const std::string before = uids({item})[0];
    item.startDate = item.endDate = 45700;
    item.startTime = 600;
    EXPECT_EQ(uids({item})[0], before);
    item.identity = "item\ngreek\nRead";
    EXPECT_NE(uids({item})[0], before);
}


}  // namespace

// ---- Course files compared --------------------------------------------------------

namespace {

TEST(CourseCompare, CategoriesThatDifferAreNamedAndTheStampIsLeftOut) {
    const std::string base = R"({"sync_time":[20251.0],"share":[true],"content":{"0":["Read",1.0]},"main":["Latin"]})";
    struct Case {
        const char* other;
        const char* result;
    };
    const Case cases[] = {
        {R"({"main":["Latin"],"content":{"0":["Read",1.0]},"share":[true],"sync_time":[20269.0]})", ""},
        {R"({"sync_time":[1.0],"share":[true],"content":{"0":["Read",1.0]},"main":["Greek"]})",
         "Differences were found in the following categories: settings"},
        {R"({"sync_time":[1.0],"share":[false],"content":{"0":["Write",1.0]},"main":["Greek"]})",
         "Differences were found in the following categories: settings, sharing, assignments"},
        {R"({"share":[true],"content":{"0":["Read",1.0]},"main":["Latin"],"time":[5.0]})",
         "Differences were found in the following categories: time"},
        {R"({"share":[true],"main":["Latin"]})", "Differences were found in the following categories: assignments"},
        {"not json", "Differences are unknown:"},
        {"[1,2]", "Differences are unknown:"},
        {"", "Differences are unknown:"},
    };
    for (const Case& c : cases) EXPECT_EQ(tavrin::sync::CourseDifferences(base, c.other), c.result) << c.other;
}

// A course file is the same as itself, whatever numbers it holds; a NaN
// differs from any number.
TEST(CourseCompare, AFileIsTheSameAsItself) {
    const std::string nan = R"({"content":{"0":[" 1",10,2.0,NaN,0,-.0,20,0,1]}})";
    for (const std::string& file : {nan, std::string(R"({"main":[NaN,[NaN],{"a":NaN}],"share":[Infinity]})")})
        EXPECT_EQ(tavrin::sync::CourseDifferences(file, file), "") << file;
    EXPECT_EQ(tavrin::sync::CourseDifferences(nan, R"({"content":{"0":[" 1",10,2.0,3.0,0,-.0,20,0,1]}})"),
              "Differences were found in the following categories: assignments");
    EXPECT_EQ(tavrin::sync::CourseDifferences(R"({"main":[1]})", R"({"main":[1.0]})"),
              "Differences were found in the following categories: settings");
}

}  // namespace
